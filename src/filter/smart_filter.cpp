/*
 * Decides for each entry of a directory walk whether it is handed to the caller, and counts the
 * outcome. Directories meet the ignore chain and then the skip rules. Other entries pass path
 * validation, the binary test, the language test, and last the chain and rules; the first test
 * that refuses one settles which counter grows. The counters live in stats_, which FormatStats
 * turns into the printed block.
 */
#include "filter/smart_filter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/path_extension.h"
#include "base/terminal_text.h"
#include "filter/generated_files.h"
#include "filter/tree_walk.h"

namespace kavelo {

Result<SmartFilter> NewSmartFilter(const std::string& rootPath, bool debug) {
  auto chain = buildIgnoreChain(rootPath);
  if (!chain) return Fail(chain.error().Wrap("failed to build ignore chain: "));
  SmartFilter filter(std::move(*chain), debug);
  for (SkipRule& rule : GeneratedCodeRules()) filter.AddSkipRule(std::move(rule));
  return filter;
}

// The pointer leads into skipRules_, so it holds only until another rule is added; null means that
// no rule objects.
const SkipRule* SmartFilter::FirstSkip(const std::string& path, const std::string& rel, bool is_dir,
                                       std::string_view head) const {
  for (const SkipRule& rule : skipRules_) {
    if (rule.skips && rule.skips(path, rel, is_dir)) return &rule;
    if (!is_dir && rule.skips_file && rule.skips_file(path, head)) return &rule;
  }
  return nullptr;
}

bool isSupportedLanguage(const std::string& path) {
  std::string ext = PathExtension(path);
  return std::find(supportedExts.begin(), supportedExts.end(), ext) != supportedExts.end();
}

bool ShouldProcessFile(const std::string& path) {
  // The language test comes first, so a file with another extension is not opened.
  return isSupportedLanguage(path) && !IsBinaryFile(path);
}

void SmartFilter::Decided(const std::string& line) const {
  if (decisions_) {
    decisions_(line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
}

Status SmartFilter::SmartWalk(const std::string& root, const WalkFn& walkFn) {
  const RootedPathValidator paths(root);
  return WalkTree(root, [&](const std::string& path, const std::string& rel,
                            const struct stat& info) -> Result<WalkAction> {
    // Counted before any decision, so the root, directories and skipped entries are all in the
    // total.
    stats_.TotalFiles++;
    // Debug lines show names escaped: a name may hold terminal controls.
    const std::string shown = debug_ ? VisibleText(rel) : std::string();
    // info comes from lstat, so a link to a directory fails this test and is judged below as a
    // file.
    if (S_ISDIR(info.st_mode)) {
      const char* reason = "ignored";
      if (!ignoreChain_.ShouldIgnore(rel)) {
        const SkipRule* rule = FirstSkip(path, rel, true);
        if (rule == nullptr) return WalkAction::kContinue;
        reason = rule->reason.c_str();
      }
      if (debug_) Decided("📁 Directory: Skipping " + shown + " (" + reason + ")\n");
      stats_.DirectoriesSkipped++;
      return WalkAction::kSkipDirectory;
    }
    // From here on a link is judged by its target: the extension, the opening bytes and the path
    // given to walkFn come from *valid. The ignore chain still sees the link's own rel.
    auto valid = paths.ValidateWalked(path, rel, info);
    if (!valid) {
      if (debug_) {
        Decided("🔒 Security: Skipping invalid path " + shown + ": " +
                VisibleText(valid.error().message) + "\n");
      }
      stats_.SymlinksSkipped++;
      return WalkAction::kContinue;
    }
    // One read of the file's opening serves the binary test and every rule that judges
    // a file by what it holds. A binary extension spares the read altogether.
    const std::string ext = PathExtension(*valid);
    const bool binary_name = std::find(binaryExts.begin(), binaryExts.end(), ext) != binaryExts.end();
    // head lies in head_room_, which the next file overwrites, so a rule must not keep the view.
    const std::string_view head = binary_name ? std::string_view() : ReadFileHead(*valid, head_room_);
    if (binary_name || IsBinaryHead(head)) {
      if (debug_) Decided("📄 Binary: Skipping " + shown + " (binary file)\n");
      stats_.BinaryFiles++;
      return WalkAction::kContinue;
    }
    // The file was just found not binary, so of ShouldProcessFile only the language
    // test is left.
    if (!isSupportedLanguage(*valid)) {
      if (debug_) Decided("📄 Language: Skipping " + shown + " (unsupported)\n");
      stats_.FilteredFiles++;
      return WalkAction::kContinue;
    }
    const SkipRule* rule = nullptr;
    // rule stays null when the chain refuses the file, and that is how the debug line tells the
    // chain's skip from a rule's.
    if (ignoreChain_.ShouldIgnore(rel) || (rule = FirstSkip(*valid, rel, false, head)) != nullptr) {
      if (debug_) {
        Decided("📄 Ignore: Skipping " + shown + " (" +
                (rule == nullptr ? std::string("ignored") : rule->reason) + ")\n");
      }
      stats_.IgnoredFiles++;
      return WalkAction::kContinue;
    }
    if (debug_) Decided("✅ Processing: " + shown + "\n");
    if (auto st = walkFn(*valid, info); !st) return Fail(st.error());
    return WalkAction::kContinue;
  });
}

std::string FormatStats(const FilterStats& s) {
  std::string out;
  char line[128];
  // The long long parameter converts int64_t, which is plain long on some platforms, to the type
  // that %lld needs.
  auto add = [&](const char* format, long long value) {
    std::snprintf(line, sizeof line, format, value);
    out.append(line);
  };
  out.append("\n📊 Smart Filtering Statistics:\n");
  add("   Total files discovered: %lld\n", s.TotalFiles);
  add("   Files processed: %lld\n", s.TotalFiles - s.FilteredFiles - s.IgnoredFiles - s.BinaryFiles);
  add("   Files ignored: %lld\n", s.IgnoredFiles);
  add("   Binary files skipped: %lld\n", s.BinaryFiles);
  add("   Unsupported files skipped: %lld\n", s.FilteredFiles);
  add("   Directories skipped: %lld\n", s.DirectoriesSkipped);
  add("   Symlinks skipped: %lld\n", s.SymlinksSkipped);
  // Without entries the division would be 0/0, so the line is left out.
  if (s.TotalFiles > 0) {
    double skipped = static_cast<double>(s.FilteredFiles + s.IgnoredFiles + s.BinaryFiles);
    std::snprintf(line, sizeof line, "   Filtering efficiency: %.1f%%\n",
                  skipped / static_cast<double>(s.TotalFiles) * 100);
    out.append(line);
  }
  return out;
}

void SmartFilter::PrintStats() const {
  std::string text = FormatStats(stats_);
  std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace kavelo
