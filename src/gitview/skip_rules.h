#ifndef KAVELO_GITVIEW_SKIP_RULES_H_
#define KAVELO_GITVIEW_SKIP_RULES_H_

#include <optional>
#include <string>

#include "base/error.h"
#include "filter/skip_rule.h"
#include "gitview/git_ignores.h"
#include "gitview/git_patterns.h"

namespace kavelo {

// What git ignores, as a rule of the walk of the folder it was read for: "ignored by git".
SkipRule GitIgnoreRule(GitIgnores ignores);

// Patterns written in the folder `base_dir` (a project file's), as a rule of the walk of
// `root` with the reason `reason`: each entry is matched by its path relative to
// base_dir, and a root inside a folder the patterns exclude is skipped whole. nullopt
// when root is not inside base_dir, where the patterns have nothing to say; an error
// when either folder cannot be resolved.
Result<std::optional<SkipRule>> ExcludeRule(GitPatternList patterns, const std::string& base_dir,
                                            const std::string& root, std::string reason);

}  // namespace kavelo

#endif  // KAVELO_GITVIEW_SKIP_RULES_H_
