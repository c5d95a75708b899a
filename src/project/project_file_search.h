#ifndef KAVELO_PROJECT_PROJECT_FILE_SEARCH_H_
#define KAVELO_PROJECT_PROJECT_FILE_SEARCH_H_

#include <optional>
#include <string>

namespace kavelo {

// The project file that applies to a command run in the folder `start` (absolute): the
// nearest .kavelo.toml in `start` or a folder above it, up to the top of the git work
// tree `start` is in (the first folder upward holding a ".git"). Outside a work tree only
// `start` itself is looked in, so that a stray file higher up (in /tmp, say) never
// configures unrelated folders. nullopt when there is none.
std::optional<std::string> FindProjectFile(const std::string& start);

}  // namespace kavelo

#endif  // KAVELO_PROJECT_PROJECT_FILE_SEARCH_H_
