#ifndef KAVELO_PROJECT_PROJECT_FILE_H_
#define KAVELO_PROJECT_PROJECT_FILE_H_

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kavelo {

// The name of a project's settings file, kept in the repository beside the code.
inline constexpr char kProjectFileName[] = ".kavelo.toml";

// A flag of the command that a project file configures: a key of the file is one of
// these names (as on the command line, without dashes), so that every flag the command
// declares can be written there without this code knowing it.
struct ProjectFlag {
  std::string name;
  bool is_bool = false;
};

// What a project file asks for.
struct ProjectSettings {
  std::string path;  // the file read
  // Flag names and their values as the command line would carry them ("true" or
  // "false" for a boolean), in the file's order.
  std::vector<std::pair<std::string, std::string>> flags;
  // Patterns with git's meaning, relative to the file's folder; checked to compile.
  std::vector<std::string> exclude;
  // Rule names whose findings the project does not want.
  std::vector<std::string> disable;
  // What a person should know about the file: exclude patterns left in part unapplied.
  std::vector<std::string> warnings;
};

// Reads the TOML file at `path`. Its top level holds only `exclude` and `disable`
// (arrays of strings) and the names of `flags`: a boolean for a boolean flag, a string
// or a whole number for any other. A syntax error, an unknown key, a value of the wrong
// type or a malformed exclude pattern fails with "PATH:LINE:COLUMN: what is wrong".
Result<ProjectSettings> ReadProjectFile(const std::string& path, std::span<const ProjectFlag> flags);

}  // namespace kavelo

#endif  // KAVELO_PROJECT_PROJECT_FILE_H_
