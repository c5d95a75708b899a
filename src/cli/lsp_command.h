#ifndef KAVELO_CLI_LSP_COMMAND_H_
#define KAVELO_CLI_LSP_COMMAND_H_

#include <vector>

#include "base/error.h"
#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

// kavelo lsp: the language server on standard input and output, configured like
// `kavelo scan`, whose flags (`scan_flags`) a project file may set.
Status lspCommand(const CommandContext& ctx, const Environment& env,
                  const std::vector<FlagSpec>& scan_flags);

}  // namespace kavelo

#endif  // KAVELO_CLI_LSP_COMMAND_H_
