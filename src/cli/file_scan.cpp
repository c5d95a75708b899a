#include "cli/file_scan.h"

#include <optional>

#include "ast/language_detection.h"
#include "ast/parser.h"
#include "base/regular_file.h"
#include "cli/console.h"
#include "state/state_manager.h"

namespace kavelo {

Result<ScanResult> processFileWithAPI(const std::string& filePath, Client& client, bool verbose,
                                      bool /*debug*/, bool jsonOutput) {
  // The scan goes on without a store; losing the record only costs `resume`.
  std::optional<StateManager> store;
  if (Result<StateManager> opened = StateManager::NewStateManager()) {
    store.emplace(std::move(*opened));
  } else if (verbose) {
    Print("⚠️  Warning: Failed to initialize state manager: " + opened.error().message + "\n");
  }

  std::string language = DetectLanguage(filePath);
  if (language.empty()) return Fail("unsupported file type: " + filePath);

  Result<std::string> content = ReadRegularFile(filePath, kMaxSourceFileBytes);
  if (!content) return Fail("cannot read file " + filePath + ": " + content.error().message);

  Result<ASTResult> ast = Parse(*content, language);
  if (!ast) return Fail("failed to parse " + filePath + ": " + ast.error().message);
  content->clear();
  content->shrink_to_fit();

  if (!jsonOutput) {
    if (verbose) {
      const FileMetrics& m = *ast->Metrics;
      Print("🔍 Scanning " + filePath + " (" + language + ") - " + std::to_string(m.Lines) +
            " lines, " + std::to_string(m.Functions) + " functions, " +
            std::to_string(m.Classes) + " classes\n");
    } else {
      Print("🔍 " + colorize("Scanning", style::kCyan) + " " + colorize(filePath, style::kWhiteBold) +
            " " + colorize("(" + language + ")", style::kDim) + "\n");
    }
  }

  Result<ScanResult> result = client.Scan(*ast, filePath);
  if (!result) return Fail("scan failed for " + filePath + ": " + result.error().message);

  const bool record = store.has_value() && !result->ScanID.empty();
  if (record) {
    Status saved = store->SaveScanState(result->ScanID, filePath);
    if (!saved && verbose) {
      Print("⚠️  Warning: Failed to save scan state: " + saved.error().message + "\n");
    }
  }
  result->FilePath = filePath;
  if (record) {
    Status removed = store->CleanupScanState(result->ScanID);
    if (!removed && verbose) {
      Print("⚠️  Warning: Failed to cleanup scan state: " + removed.error().message + "\n");
    }
  }
  return result;
}

}  // namespace kavelo
