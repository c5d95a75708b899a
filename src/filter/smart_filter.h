#ifndef KAVELO_FILTER_SMART_FILTER_H_
#define KAVELO_FILTER_SMART_FILTER_H_

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "filter/binary_detection.h"
#include "filter/ignore_rules.h"
#include "filter/path_validation.h"
#include "filter/skip_rule.h"

namespace kavelo {

// Extensions of the languages a directory scan analyses.
inline constexpr std::array<std::string_view, 11> supportedExts = {
    ".py", ".js", ".mjs", ".go", ".java", ".ts", ".tsx", ".jsx", ".cjs", ".mts", ".cts"};

// What one walk decided, counted per outcome.
struct FilterStats {
  int64_t TotalFiles = 0;          // every entry reported: files, directories, the root
  int64_t FilteredFiles = 0;       // files of unsupported languages
  int64_t IgnoredFiles = 0;        // files named by the ignore rules
  int64_t BinaryFiles = 0;         // binary files
  int64_t SymlinksSkipped = 0;     // files whose resolved path leaves the root
  int64_t DirectoriesSkipped = 0;  // directories named by the ignore rules
};

// Called for each accepted file with its absolute, clean, link-resolved path and the
// entry's lstat information. An error it returns ends the walk.
using WalkFn = std::function<Status(const std::string& path, const struct stat& info)>;

// Chooses the files of one directory scan. Made once per scan; walks once.
class SmartFilter {
 public:
  SmartFilter(IgnoreChain chain, bool debug) : ignoreChain_(std::move(chain)), debug_(debug) {}

  // Walks root (see WalkTree) and hands walkFn every file that stays inside root, is not
  // binary, is of a supported language and is not ignored, tested in that order.
  // Ignored directories are skipped whole; ignoring the root (".") ends the walk at once
  // without an error. With debug on, each decision is written as it is made (see
  // SetDecisionOutput). Returns the walk's error or walkFn's.
  Status SmartWalk(const std::string& root, const WalkFn& walkFn);

  // Asked after the ignore chain, in the order added, about every directory the chain
  // keeps and every file it keeps; a skip counts as the chain's would, and --debug names
  // the rule's reason in place of "ignored".
  void AddSkipRule(SkipRule rule) { skipRules_.push_back(std::move(rule)); }

  // Where the decision lines of debug go, one line (its line feed included) a call;
  // standard output while none is set.
  using DecisionOutput = std::function<void(std::string_view line)>;
  void SetDecisionOutput(DecisionOutput output) { decisions_ = std::move(output); }

  // Writes FormatStats(stats()) to standard output.
  void PrintStats() const;

  const FilterStats& stats() const { return stats_; }
  const IgnoreChain& ignoreChain() const { return ignoreChain_; }
  bool debug() const { return debug_; }

 private:
  IgnoreChain ignoreChain_;
  bool debug_;
  FilterStats stats_;
  std::vector<SkipRule> skipRules_;
  DecisionOutput decisions_;

  void Decided(const std::string& line) const;
  const SkipRule* FirstSkip(const std::string& path, const std::string& rel, bool is_dir,
                            std::string_view head = {}) const;
  // Where the walk reads each file's opening (ReadFileHead): kept, not on the stack of
  // every call, and reused from file to file.
  std::vector<char> head_room_ = std::vector<char>(kFileHeadBytes);
};

// Builds the ignore chain of rootPath and a filter with zero counters that also skips
// generated code (GeneratedCodeRules).
Result<SmartFilter> NewSmartFilter(const std::string& rootPath, bool debug);

// The statistics block, starting with an empty line; the efficiency line only when
// something was counted.
std::string FormatStats(const FilterStats& stats);

// The path's extension is one of supportedExts.
bool isSupportedLanguage(const std::string& path);

// isSupportedLanguage(path) and not IsBinaryFile(path).
bool ShouldProcessFile(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_SMART_FILTER_H_
