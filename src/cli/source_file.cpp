#include "cli/source_file.h"

#include <sys/stat.h>

#include "ast/language_detection.h"
#include "ast/syntax_parse.h"
#include "base/files.h"

namespace kavelo {

Result<FileData> ReadSourceFile(const std::string& path) {
  std::string language = DetectLanguage(path);
  if (language.empty()) return Fail("unsupported file type: " + path);
  // A FIFO or device would block the read or never end; only regular files (links
  // resolved) are read.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return Fail("cannot read file " + path + ": not a regular file");
    // Refused before reading gigabytes for nothing.
    if (Status fits = CheckParserInputSize(static_cast<uint64_t>(st.st_size), language); !fits) {
      return Fail("failed to parse " + path + ": " + fits.error().message);
    }
  }
  Result<std::string> content = ReadWholeFile(path);
  if (!content) return Fail("cannot read file " + path + ": " + content.error().message);
  // The file may have grown since it was looked at.
  if (Status fits = CheckParserInputSize(content->size(), language); !fits) {
    return Fail("failed to parse " + path + ": " + fits.error().message);
  }
  return FileData{path, std::move(language), std::move(*content)};
}

}  // namespace kavelo
