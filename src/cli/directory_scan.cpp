#include "cli/directory_scan.h"

#include <sys/stat.h>

#include <cstdio>

#include "ast/language_detection.h"
#include "ast/parser.h"
#include "ast/syntax_parse.h"
#include "base/regular_file.h"
#include "cli/console.h"
#include "filter/smart_filter.h"

namespace kavelo {

Result<FileData> generateAST(const std::string& filePath) {
  std::string language = DetectLanguage(filePath);
  if (language.empty()) return Fail("unsupported file type: " + filePath);
  Result<std::string> content = ReadRegularFile(filePath, kMaxSourceFileBytes);
  if (!content) return Fail("cannot read file " + filePath + ": " + content.error().message);
  if (Result<UniqueTree> tree = ParseSyntaxTree(*content, language); !tree) {
    return Fail("failed to parse " + filePath + ": " + tree.error().message);
  }
  return FileData{filePath, std::move(language), std::move(*content)};
}

std::string ProgressLine(int64_t i, int64_t n) {
  double percent = static_cast<double>(i) / static_cast<double>(n) * 100;
  int filled = static_cast<int>(percent / 100 * 20);
  std::string bar;
  for (int j = 0; j < 20; j++) bar += j < filled ? "█" : "░";
  char tail[96];
  std::snprintf(tail, sizeof tail, "] %.0f%% (%lld/%lld)", percent, static_cast<long long>(i),
                static_cast<long long>(n));
  return "\r🔍 Progress: [" + bar + tail;
}

Result<std::pair<std::vector<ScanResult>, int64_t>> processDirectoryWithAPI(
    const std::string& dirPath, Client& client, bool verbose, bool debug, bool jsonOutput,
    SubmissionFailures& failures) {
  Result<SmartFilter> filter = NewSmartFilter(dirPath, debug);
  if (!filter) return Fail(filter.error().Wrap("failed to create smart filter: "));

  std::vector<FileData> queue;
  Status walked = filter->SmartWalk(dirPath, [&](const std::string& path, const struct stat&) {
    Result<FileData> file = generateAST(path);
    if (!file) {
      if (verbose && !jsonOutput) {
        Print("⚠️  Failed to generate AST for " + path + ": " + file.error().message + "\n");
      }
      return Status{};
    }
    queue.push_back(std::move(*file));
    return Status{};
  });
  if (!walked) return Fail(walked.error());

  if (debug && !jsonOutput) filter->PrintStats();
  const int64_t n = static_cast<int64_t>(queue.size());
  std::vector<ScanResult> results;
  if (n == 0) return std::make_pair(std::move(results), n);

  if (debug && !jsonOutput) {
    Print("🚀 Starting processing for " + std::to_string(n) + " files (smart filtering enabled)\n");
  }
  if (!jsonOutput) Print("🔍 Scanning " + std::to_string(n) + " files...\n");
  const bool progress = !verbose && !jsonOutput;
  for (int64_t i = 1; i <= n; i++) {
    FileData& file = queue[static_cast<size_t>(i - 1)];
    if (progress) {
      Print(ProgressLine(i, n));
      std::fflush(stdout);
    }
    Result<ScanResult> result = [&]() -> Result<ScanResult> {
      Result<ASTResult> ast = Parse(file.Source, file.Language);
      if (!ast) return Fail(ast.error());
      return client.Scan(*ast, file.Path);
    }();
    // The bytes are not needed again; give them back before the next file.
    std::string().swap(file.Source);
    if (!result) {
      failures.Record(result.error());
      if (verbose && !jsonOutput) {
        Print("⚠️  Failed to scan " + file.Path + ": " + result.error().message + "\n");
      }
      continue;
    }
    result->FilePath = file.Path;
    results.push_back(std::move(*result));
  }
  if (progress) Print("\n");
  return std::make_pair(std::move(results), n);
}

}  // namespace kavelo
