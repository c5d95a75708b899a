#include "cli/dry_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "api/client.h"
#include "api/scan_request.h"
#include "ast/parser.h"
#include "cli/console.h"
#include "cli/directory_scan.h"
#include "cli/source_file.h"
#include "filter/smart_filter.h"

namespace kavelo {
namespace {

struct Totals {
  int64_t files = 0;
  uint64_t bytes = 0;
};

// Builds the body the scan would send for one file and lists it.
Status ListUpload(const FileData& file, Totals& totals) {
  Result<ASTResult> ast = Parse(file.Source, file.Language);
  if (!ast) return Fail("failed to parse " + file.Path + ": " + ast.error().message);
  const uint64_t size = WriteScanRequest(*ast, file.Path).size();
  Print("📁 " + file.Path + " " + colorize("(" + file.Language + ")", style::kDim) + " " +
        std::to_string(size) + " bytes\n");
  totals.files++;
  totals.bytes += size;
  return {};
}

// The directory scan's walk: the same filter, the same per-file checks and lines.
Status ListDirectory(const std::string& dirPath, bool verbose, bool debug, Totals& totals) {
  Result<SmartFilter> filter = NewSmartFilter(dirPath, debug);
  if (!filter) return Fail(filter.error().Wrap("failed to create smart filter: "));
  std::vector<FileData> queue;
  Status walked = filter->SmartWalk(dirPath, [&](const std::string& path, const struct stat&) {
    Result<FileData> file = ReadSourceFile(path);
    if (!file) {
      if (verbose) {
        Print("⚠️  Failed to generate AST for " + path + ": " + file.error().message + "\n");
      }
      return Status{};
    }
    queue.push_back(std::move(*file));
    return Status{};
  });
  if (!walked) return Fail(walked.error());
  if (debug) filter->PrintStats();
  for (FileData& file : queue) {
    if (Status listed = ListUpload(file, totals); !listed) return listed;
    std::string().swap(file.Source);
  }
  return {};
}

}  // namespace

Status DryRun(const std::vector<std::string>& paths, bool verbose, bool debug) {
  Print(colorize("🔍 Kavelo CLI", style::kCyanBold) + " " +
        colorize("Dry run: nothing is sent", style::kBlue) + "\n");
  Print(SeparatorLine());
  Totals totals;
  for (const std::string& path : paths) {
    Status done = [&]() -> Status {
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) {
        return Fail("cannot access " + path + ": " + std::strerror(errno));
      }
      if (S_ISDIR(st.st_mode)) return ListDirectory(path, verbose, debug, totals);
      Result<FileData> file = ReadSourceFile(path);
      if (!file) return Fail(file.error());
      return ListUpload(*file, totals);
    }();
    if (!done) return Fail("failed to process " + path + ": " + done.error().message);
  }
  Print(SeparatorLine());
  Print("📊 " + colorize("Would upload:", style::kBold) + " " + std::to_string(totals.files) +
        " files, " + std::to_string(totals.bytes) + " bytes to " + getAPIURL() + "\n");
  return {};
}

}  // namespace kavelo
