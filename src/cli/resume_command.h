/*
 * Declares the command that picks up a recorded scan and reports its result.
 */
#ifndef KAVELO_CLI_RESUME_COMMAND_H_
#define KAVELO_CLI_RESUME_COMMAND_H_

#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

Status resumeCommand(const CommandContext& ctx, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_RESUME_COMMAND_H_
