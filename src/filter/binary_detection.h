#ifndef KAVELO_FILTER_BINARY_DETECTION_H_
#define KAVELO_FILTER_BINARY_DETECTION_H_

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace kavelo {

// Extensions (lower case, as PathExtension gives them) of files that are binary
// whatever they hold; such files are not opened.
inline constexpr std::array<std::string_view, 36> binaryExts = {
    ".jpg", ".jpeg", ".png", ".gif",  ".bmp",   ".tiff", ".webp", ".ico", ".pdf",
    ".doc", ".docx", ".xls", ".xlsx", ".ppt",   ".pptx", ".zip",  ".tar", ".gz",
    ".bz2", ".7z",   ".rar", ".exe",  ".dll",   ".so",   ".dylib", ".bin", ".mp3",
    ".mp4", ".avi",  ".mov", ".wav",  ".flv",   ".ttf",  ".otf",  ".woff", ".woff2"};

// True for a binaryExts extension, else what isFileHeaderBinary says.
bool IsBinaryFile(const std::string& path);

// How much of a file's opening the walk reads for the tests that judge a file by its
// content (binary, minified, generated): one read of a small file's whole text, and
// enough of a large one's first lines.
inline constexpr size_t kFileHeadBytes = 8192;

// The opening bytes of `path`, in one read of at most room.size() bytes into `room`;
// empty when the file cannot be opened or read. Opening never blocks, so a FIFO gives
// nothing rather than stalling the walk.
std::string_view ReadFileHead(const std::string& path, std::span<char> room);

// The binary test of isFileHeaderBinary on bytes already read: only their first 512
// are judged, so a longer head answers as the file's own 512-byte read would.
bool IsBinaryHead(std::string_view head);

// Reads up to 512 bytes once: binary when they hold a zero byte or when more than 30%
// of them are control bytes other than tab, line feed and carriage return. A file
// that cannot be opened or read, or is empty, is not binary. Opening never blocks, so
// a FIFO in the tree cannot stall the scan here.
bool isFileHeaderBinary(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_BINARY_DETECTION_H_
