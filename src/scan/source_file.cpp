/*
 * Builds a FileData from a full read, from a check alone, or from bytes in memory. Each way goes
 * through NamedSourceFile first, so an unsupported type is the error reported even when the file
 * is missing or too large, and each applies the same kMaxSourceFileBytes limit. ReadSourceInto
 * does the reading both for ReadSourceFile and for a file that was only checked earlier.
 */
#include "scan/source_file.h"

#include "ast/language_detection.h"
#include "base/regular_file.h"

namespace kavelo {
namespace {

// A supported file named by its path, nothing read or checked yet.
Result<FileData> NamedSourceFile(const std::string& path) {
  std::string language = DetectLanguage(path);
  if (language.empty()) return Fail("unsupported file type: " + path);
  return FileData{path, std::move(language), std::string(), true, 0};
}

std::unexpected<Error> CannotRead(const std::string& path, const Error& why) {
  return Fail("cannot read file " + path + ": " + why.message);
}

}  // namespace

Result<FileData> ReadSourceFile(const std::string& path) {
  Result<FileData> file = NamedSourceFile(path);
  if (!file) return file;
  // The bound is the parser's own limit, so whatever is read here will parse.
  if (Status read = ReadSourceInto(*file, &file->Source); !read) return Fail(read.error());
  // Cleared only once the bytes are in Source.
  file->Unread = false;
  file->Size = file->Source.size();
  return file;
}

Result<FileData> CheckSourceFile(const std::string& path) {
  Result<FileData> file = NamedSourceFile(path);
  if (!file) return file;
  Result<size_t> size = CheckRegularFile(path, kMaxSourceFileBytes);
  if (!size) return CannotRead(path, size.error());
  // Size is what the check found; Source stays empty until a later ReadSourceInto, which applies
  // the limit again.
  file->Size = *size;
  return file;
}

Result<FileData> SourceFromBuffer(const std::string& path, std::string_view bytes) {
  Result<FileData> file = NamedSourceFile(path);
  if (!file) return file;
  if (bytes.size() > kMaxSourceFileBytes) {
    // Worded like the refusal of an oversized file on disk.
    return CannotRead(path, Error("file too large (over " + std::to_string(kMaxSourceFileBytes) +
                                  " bytes)"));
  }
  file->Source.assign(bytes);
  file->Unread = false;
  file->Size = bytes.size();
  return file;
}

Status ReadSourceInto(const FileData& file, std::string* room) {
  if (Status read = ReadRegularFileInto(file.Path, kMaxSourceFileBytes, room); !read) {
    return CannotRead(file.Path, read.error());
  }
  return {};
}

}  // namespace kavelo
