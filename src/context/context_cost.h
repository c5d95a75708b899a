#ifndef KAVELO_CONTEXT_CONTEXT_COST_H_
#define KAVELO_CONTEXT_CONTEXT_COST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/encoding.h"

namespace kavelo {

// What reading a file costs a model: its size in bytes, lines and tokens.
struct FileCost {
  std::string path;      // as shown: the path named, joined with the path below it
  std::string language;  // as a scan names it; empty for a file of no parsed language
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t tokens = 0;
  // The folder the file was reached from: the directory named, or a named file's own
  // folder. Folders are tallied from there down, never above what was named.
  std::string top_folder;
  // The file and every file of the tree it imports, directly or not, each once; only
  // when import closures were asked for.
  std::optional<uint64_t> closure_files;
  std::optional<uint64_t> closure_tokens;
};

struct CostTotal {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t lines = 0;
  uint64_t tokens = 0;

  void Add(const FileCost& file) {
    ++files;
    bytes += file.bytes;
    lines += file.lines;
    tokens += file.tokens;
  }
};

struct FolderCost {
  std::string path;
  CostTotal total;  // every file below the folder, at any depth
};

struct ContextTally {
  Encoding encoding = Encoding::kO200kBase;
  std::vector<FileCost> files;  // in walk order
  std::vector<FolderCost> folders;  // each before the folders below it, in walk order
  CostTotal total;
};

// The folders and the total of `files`.
ContextTally TallyCosts(Encoding encoding, std::vector<FileCost> files);

// Lines as the scan's metrics count them (ast/file_metrics): line feeds plus one.
uint64_t LineCount(std::string_view text);

// The context windows reports measure against, smallest first, and the smallest that
// holds `tokens` whole: "8k", "32k", "128k", "200k", "1M", or "none".
struct ContextWindow {
  std::string_view name;
  uint64_t tokens;
};
inline constexpr ContextWindow kContextWindows[] = {
    {"8k", 8192}, {"32k", 32768}, {"128k", 128000}, {"200k", 200000}, {"1M", 1000000}};
std::string_view SmallestWindow(uint64_t tokens);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_CONTEXT_COST_H_
