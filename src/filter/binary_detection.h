#ifndef KAVELO_FILTER_BINARY_DETECTION_H_
#define KAVELO_FILTER_BINARY_DETECTION_H_

#include <array>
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

// Reads up to 512 bytes once: binary when they hold a zero byte or when more than 30%
// of them are control bytes other than tab, line feed and carriage return. A file
// that cannot be opened or read, or is empty, is not binary. Opening never blocks, so
// a FIFO in the tree cannot stall the scan here.
bool isFileHeaderBinary(const std::string& path);

}  // namespace kavelo

#endif  // KAVELO_FILTER_BINARY_DETECTION_H_
