#ifndef KAVELO_CLI_CONTEXT_COMMAND_H_
#define KAVELO_CLI_CONTEXT_COMMAND_H_

#include <vector>

#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

// kavelo context [flags] PATH...: what the files cost an AI to read (src/context),
// walked as a scan walks them. Needs no token and no service. The project file is the
// scan's (any of `scan_flags` may be set in it); only its `exclude` applies here.
Status contextCommand(const CommandContext& ctx, const Environment& env,
                      const std::vector<FlagSpec>& scan_flags);

}  // namespace kavelo

#endif  // KAVELO_CLI_CONTEXT_COMMAND_H_
