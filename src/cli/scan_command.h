#ifndef KAVELO_CLI_SCAN_COMMAND_H_
#define KAVELO_CLI_SCAN_COMMAND_H_

#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

// kavelo scan PATH...: scans files and directories and reports the outcome.
Status scanCommand(const CommandContext& ctx, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_SCAN_COMMAND_H_
