#ifndef KAVELO_CLI_INIT_COMMAND_H_
#define KAVELO_CLI_INIT_COMMAND_H_

#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

// kavelo init: asks for the access token on standard input and stores it.
Status initCommand(const CommandContext& ctx, const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_INIT_COMMAND_H_
