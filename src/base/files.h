#ifndef KAVELO_BASE_FILES_H_
#define KAVELO_BASE_FILES_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/error.h"

namespace kavelo {

// The current user's home directory: `home_variable` (the value of HOME, null when
// unset) when not empty, else the password database entry, else "" (callers then work
// relative to the current directory).
std::string HomeDirectory(const char* home_variable);

// Joins path elements with '/', as in JoinPath(home, ".kavelo").
std::string JoinPath(std::string_view a, std::string_view b);

// Reads a whole file. Errors read like "open PATH: No such file or directory".
Result<std::string> ReadWholeFile(const std::string& path);

// Reads the open file `fd` (named `path` in errors) to its end, handing each chunk to
// `consume`, whose error stops the reading and is returned. Interrupted reads resume.
// The reads go through `env`.
Status ReadChunks(int fd, const std::string& path,
                  const std::function<Status(std::string_view)>& consume,
                  Env& env = Env::Default());

// Creates dir and its missing ancestors with the given mode (before umask).
Status MakeDirectories(const std::string& dir, mode_t mode);

// The current folder, absolute. Error: "getcwd .: WHY".
Result<std::string> CurrentDirectory();

// "op PATH: strerror(errno)".
std::string SystemErrorText(std::string_view op, std::string_view path, int err);

}  // namespace kavelo

#endif  // KAVELO_BASE_FILES_H_
