#include "context/context_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/atomic_write.h"
#include "base/clean_path.h"
#include "base/regular_file.h"
#include "base/terminal_text.h"
#include "context/context_writers.h"
#include "context/import_closure.h"
#include "context/token_counter.h"

namespace kavelo {
namespace {

std::optional<uint64_t> WholeNumber(const std::string& text) {
  uint64_t n = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return CleanPath(path);
  return resolved;
}

// Reads and counts file after file into one buffer; with imports, parses each too.
class Counting {
 public:
  Counting(Encoding encoding, bool imports) : counter_(encoding), imports_(imports) {}

  Status Add(const std::string& real_path, std::string shown, std::string top_folder) {
    if (!seen_.insert(real_path).second) return {};
    if (Status read = ReadRegularFileInto(real_path, kMaxSourceFileBytes, &content_); !read) {
      return read;
    }
    FileCost file;
    file.path = std::move(shown);
    file.language = DetectLanguage(real_path);
    file.bytes = content_.size();
    file.lines = LineCount(content_);
    file.tokens = counter_.Count(content_);
    file.top_folder = std::move(top_folder);
    if (imports_) {
      ImportSource source{real_path, file.tokens, {}};
      if (Result<UniqueTree> tree = ParseSyntaxTree(content_, file.language)) {
        source.imports = FindImports(file.language, ts_tree_root_node(tree->get()), content_);
      }
      sources_.push_back(std::move(source));
    }
    files_.push_back(std::move(file));
    return {};
  }

  std::vector<FileCost> Finish() {
    if (imports_) {
      const std::vector<ImportClosure> closures = ImportClosures(sources_);
      for (size_t i = 0; i < files_.size(); ++i) {
        files_[i].closure_files = closures[i].files;
        files_[i].closure_tokens = closures[i].tokens;
      }
    }
    return std::move(files_);
  }

 private:
  TokenCounter counter_;
  bool imports_;
  std::unordered_set<std::string> seen_;
  std::string content_;
  std::vector<FileCost> files_;
  std::vector<ImportSource> sources_;
};

Status CheckFailOver(const ContextTally& tally, uint64_t limit) {
  std::vector<const FileCost*> over;
  for (const FileCost& f : tally.files) {
    if (f.tokens > limit) over.push_back(&f);
  }
  if (over.empty()) return {};
  std::stable_sort(over.begin(), over.end(),
                   [](const FileCost* a, const FileCost* b) { return a->tokens > b->tokens; });
  constexpr size_t kNamed = 5;
  std::string named;
  for (size_t i = 0; i < over.size() && i < kNamed; ++i) {
    named += (i == 0 ? "" : ", ") + VisibleText(over[i]->path) + " (" + WithThousands(over[i]->tokens) + ")";
  }
  if (over.size() > kNamed) named += " and " + std::to_string(over.size() - kNamed) + " more";
  return Fail("gate failed: --fail-over " + std::to_string(limit) + ": " + std::to_string(over.size()) +
                  (over.size() == 1 ? " file has" : " files have") + " more tokens: " + named,
              ErrorKind::kGate);
}

}  // namespace

Result<ContextOptions> ParseContextOptions(const std::string& encoding, const std::string& top,
                                           const std::optional<std::string>& fail_over,
                                           const std::string& output, bool json, bool imports) {
  ContextOptions options;
  std::optional<Encoding> named = EncodingNamed(encoding);
  if (!named) return Fail("invalid --encoding value '" + encoding + "': use o200k_base or cl100k_base");
  options.encoding = *named;
  std::optional<uint64_t> count = WholeNumber(top);
  if (!count) return Fail("invalid --top value '" + top + "': use a whole number");
  options.top = static_cast<size_t>(*count);
  if (fail_over) {
    options.fail_over = WholeNumber(*fail_over);
    if (!options.fail_over) {
      return Fail("invalid --fail-over value '" + *fail_over + "': use a whole number of tokens");
    }
  }
  options.output = output;
  options.json = json;
  options.imports = imports;
  return options;
}

Result<ContextTally> TallyContext(const std::vector<std::string>& paths, const ContextOptions& options,
                                  const DirectoryWalk& walk) {
  Counting counting(options.encoding, options.imports);
  for (const std::string& path : paths) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
      return Fail("cannot access " + path + ": " + std::strerror(errno));
    }
    const std::string shown_root = CleanPath(path);
    if (!S_ISDIR(info.st_mode)) {
      Status added = counting.Add(ResolvedPath(path), shown_root, ParentFolder(shown_root));
      if (!added) return Fail(added.error().Wrap("cannot read " + path + ": "));
      continue;
    }
    const std::string real_root = ResolvedPath(path);
    Status walked = walk(path, [&](const std::string& found) {
      std::string shown = found;
      if (found.size() > real_root.size() && found.compare(0, real_root.size(), real_root) == 0 &&
          (found[real_root.size()] == '/' || real_root == "/")) {
        shown = CleanPath(shown_root + "/" + found.substr(real_root.size()));
      }
      // A file that went away since the walk saw it is left out, as a scan leaves it.
      (void)counting.Add(found, std::move(shown), shown_root);
    });
    if (!walked) return Fail(walked.error());
  }
  return TallyCosts(options.encoding, counting.Finish());
}

Result<ContextOutcome> RunContext(const std::vector<std::string>& paths, const ContextOptions& options,
                                  const DirectoryWalk& walk) {
  Result<ContextTally> tally = TallyContext(paths, options, walk);
  if (!tally) return Fail(tally.error());
  ContextOutcome outcome;
  const std::string json = options.json || !options.output.empty() ? WriteContextJson(*tally) : "";
  if (!options.output.empty()) {
    AtomicWriteOptions write;
    write.mode = 0644;
    write.follow_link = true;
    write.other_files = AtomicWriteOptions::OtherFiles::kWriteInto;
    Status written = WriteFileAtomic(options.output, json, write);
    if (!written) return Fail(written.error().Wrap("failed to write the --output file: "));
  }
  outcome.printed = options.json ? json : WriteContextTable(*tally, options.top);
  if (options.fail_over) outcome.gate = CheckFailOver(*tally, *options.fail_over);
  return outcome;
}

}  // namespace kavelo
