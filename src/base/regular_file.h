#ifndef KAVELO_BASE_REGULAR_FILE_H_
#define KAVELO_BASE_REGULAR_FILE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"

namespace kavelo {

// How much of each kind of file the program is prepared to read. Anything longer is
// not what it claims to be (or is growing without end) and is refused.
inline constexpr size_t kMaxConfigFileBytes = 1 << 20;
inline constexpr size_t kMaxStateFileBytes = 1 << 20;
inline constexpr size_t kMaxIgnoreFileBytes = size_t{64} << 20;
// The parser takes at most 2^32 - 1 bytes.
inline constexpr size_t kMaxSourceFileBytes = 0xFFFFFFFFu;

// Reads the file at `path` whole, refusing anything that could block or never end:
// it is opened without blocking (a FIFO with no writer, a device), must be a regular
// file once links are followed ("not a regular file"; a folder gives "read PATH: Is a
// directory", as reading it would), and may hold at most
// `max_bytes` bytes, checked before and while reading ("file too large (over N
// bytes)"). Errors of the system read like "open PATH: No such file or directory".
Result<std::string> ReadRegularFile(const std::string& path, size_t max_bytes,
                                    Env& env = Env::Default());

// The same, into `out`, whose room is reused: a caller that reads file after file into
// one string touches fresh memory only when a file is larger than any before it. On an
// error `out` holds nothing that may be used.
Status ReadRegularFileInto(const std::string& path, size_t max_bytes, std::string* out,
                           Env& env = Env::Default());

// The checks alone, without reading: the size the file system reports. A file that
// passes may still fail when read (it can change, or the device can fail).
Result<size_t> CheckRegularFile(const std::string& path, size_t max_bytes,
                                Env& env = Env::Default());

// The same checks, handing the bytes to `consume` chunk by chunk; its error stops the
// reading and is returned.
Status ReadRegularFileChunks(const std::string& path, size_t max_bytes,
                             const std::function<Status(std::string_view)>& consume,
                             Env& env = Env::Default());

}  // namespace kavelo

#endif  // KAVELO_BASE_REGULAR_FILE_H_
