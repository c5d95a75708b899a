/*
 * Builds the version text from macros fixed at build time.
 */
#include "cli/version_command.h"

#include "build_commit.h"
#include "cli/console.h"
#include "versions.h"

namespace kavelo {

std::string ProgramVersion() { return KAVELO_VERSION; }

// Nothing follows the component versions, so the text ends as that macro does.
std::string VersionText() {
  return std::string("kavelo ") + KAVELO_VERSION + "\ncommit " + KAVELO_BUILD_COMMIT + "\n" +
         KAVELO_COMPONENT_VERSIONS;
}

Status versionCommand(const CommandContext&) {
  Print(VersionText());
  return {};
}

}  // namespace kavelo
