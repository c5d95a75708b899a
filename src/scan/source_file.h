#ifndef KAVELO_SCAN_SOURCE_FILE_H_
#define KAVELO_SCAN_SOURCE_FILE_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "scan/file_data.h"

namespace kavelo {

// The first steps of every scan of a file: detect its language and read it whole.
// Errors: "unsupported file type: PATH" and "cannot read file PATH: WHY" (anything that
// is not a regular file, or is longer than the parser takes, is refused rather than
// read). Apart from the runtime giving no tree, a longer input is the only way a parse
// can fail, so what this reads will parse: a directory scan judges its files here,
// without parsing them.
Result<FileData> ReadSourceFile(const std::string& path);

// The same judgement without reading the bytes: the file is opened and checked as
// ReadSourceFile would, with the same errors, and comes back `Unread`. Holding every
// source of a tree from the walk until its turn costs a page fault for every 4 KiB
// read (a fifth of the scan's system time); read just before its parse by
// ReadSourceInto, it lands in room already in use.
Result<FileData> CheckSourceFile(const std::string& path);

// Text held in memory taken as the file at `path` (an editor's buffer), judged as
// ReadSourceFile judges a file: "unsupported file type: PATH", and "cannot read file
// PATH: file too large (over N bytes)" beyond what the parser takes.
Result<FileData> SourceFromBuffer(const std::string& path, std::string_view bytes);

// Reads an `Unread` file's bytes into `room` (whose capacity is reused), failing as
// ReadSourceFile would: the file may have changed since it was checked.
Status ReadSourceInto(const FileData& file, std::string* room);

}  // namespace kavelo

#endif  // KAVELO_SCAN_SOURCE_FILE_H_
