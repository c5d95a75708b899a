#include "context/context_cost.h"

#include <algorithm>
#include <unordered_map>

namespace kavelo {

ContextTally TallyCosts(Encoding encoding, std::vector<FileCost> files) {
  ContextTally tally;
  tally.encoding = encoding;
  std::unordered_map<std::string, size_t> folder_at;
  auto folder = [&](const std::string& path) -> FolderCost& {
    auto [it, added] = folder_at.try_emplace(path, tally.folders.size());
    if (added) tally.folders.push_back({path, {}});
    return tally.folders[it->second];
  };
  for (const FileCost& file : files) {
    tally.total.Add(file);
    // The top folder, then each folder below it on the way to the file.
    folder(file.top_folder).total.Add(file);
    const std::string& top = file.top_folder;
    size_t from = 0;
    if (top != "." && file.path.size() > top.size() && file.path.compare(0, top.size(), top) == 0) {
      from = top.size() + (top.back() == '/' ? 0 : 1);
    } else if (top != ".") {
      continue;  // a named file in a folder given as it is: only the folder counts
    }
    for (size_t slash = file.path.find('/', from); slash != std::string::npos;
         slash = file.path.find('/', slash + 1)) {
      if (slash == 0) continue;
      folder(file.path.substr(0, slash)).total.Add(file);
    }
  }
  tally.files = std::move(files);
  return tally;
}

uint64_t LineCount(std::string_view text) {
  return static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

std::string_view SmallestWindow(uint64_t tokens) {
  for (const ContextWindow& window : kContextWindows) {
    if (tokens <= window.tokens) return window.name;
  }
  return "none";
}

}  // namespace kavelo
