#include "cli/source_file.h"

#include "ast/language_detection.h"
#include "base/regular_file.h"

namespace kavelo {

Result<FileData> ReadSourceFile(const std::string& path) {
  std::string language = DetectLanguage(path);
  if (language.empty()) return Fail("unsupported file type: " + path);
  // The bound is the parser's own limit, so whatever is read here will parse.
  Result<std::string> content = ReadRegularFile(path, kMaxSourceFileBytes);
  if (!content) return Fail("cannot read file " + path + ": " + content.error().message);
  return FileData{path, std::move(language), std::move(*content)};
}

}  // namespace kavelo
