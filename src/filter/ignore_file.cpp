#include "filter/ignore_file.h"

#include <fcntl.h>

#include <cerrno>

#include "base/files.h"
#include "base/regular_file.h"
#include "base/text.h"

namespace kavelo {
namespace {

void AddPattern(std::string_view line, std::vector<std::string>* patterns) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = TrimSpace(line);
  if (line.empty() || line.front() == '#') return;
  patterns->emplace_back(line);
}

}  // namespace

Result<std::vector<std::string>> ReadIgnorePatterns(const std::string& path) {
  std::vector<std::string> patterns;
  std::string line;  // the bytes of the current line read so far, without its line feed
  Status read = ReadRegularFileChunks(path, kMaxIgnoreFileBytes, [&](std::string_view chunk) -> Status {
    while (!chunk.empty()) {
      size_t lf = chunk.find('\n');
      line.append(chunk.substr(0, lf));
      // Past this many bytes neither a line feed nor the end of the file can make the
      // line fit any more.
      if (line.size() >= kMaxIgnoreLineBytes) {
        return Fail("read " + path + ": line too long");
      }
      if (lf == std::string_view::npos) break;
      AddPattern(line, &patterns);
      line.clear();
      chunk.remove_prefix(lf + 1);
    }
    return {};
  });
  if (!read) return Fail(read.error());
  if (!line.empty()) AddPattern(line, &patterns);
  return patterns;
}

}  // namespace kavelo
