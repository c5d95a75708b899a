#ifndef KAVELO_CLI_VERSION_COMMAND_H_
#define KAVELO_CLI_VERSION_COMMAND_H_

#include <string>

#include "base/error.h"
#include "cli/command_line.h"

namespace kavelo {

// The program's version alone, as in "0.1.0" (the SARIF log names its tool with it).
std::string ProgramVersion();

// What the program was built from, one item a line: "kavelo VERSION", "commit HASH"
// (12 hex digits, "-dirty" when built from changed files, or "unknown"), then the
// tree-sitter runtime and each grammar package as "NAME VERSION".
std::string VersionText();

// kavelo version, and kavelo --version: prints VersionText().
Status versionCommand(const CommandContext& ctx);

}  // namespace kavelo

#endif  // KAVELO_CLI_VERSION_COMMAND_H_
