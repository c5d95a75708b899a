/*
 * Admits source files by language and size, either with their text or without it. ReadSourceFile
 * fills in the text at once, while CheckSourceFile records the size alone, and ReadSourceInto can
 * fetch the text later by path.
 */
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
  // Taken before content is moved from, because a moved-from string's size can't be relied on.
  const uint64_t size = content->size();
  return FileData{path, std::move(language), std::move(*content), false, size};
}

Result<FileData> CheckSourceFile(const std::string& path) {
  std::string language = DetectLanguage(path);
  if (language.empty()) return Fail("unsupported file type: " + path);
  Result<size_t> size = CheckRegularFile(path, kMaxSourceFileBytes);
  if (!size) return Fail("cannot read file " + path + ": " + size.error().message);
  return FileData{path, std::move(language), std::string(), true, *size};
}

// Applies the size bound again, since a file can change after it was checked.
Status ReadSourceInto(const FileData& file, std::string* room) {
  if (Status read = ReadRegularFileInto(file.Path, kMaxSourceFileBytes, room); !read) {
    return Fail("cannot read file " + file.Path + ": " + read.error().message);
  }
  return {};
}

}  // namespace kavelo
