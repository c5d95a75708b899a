#include "cli/status_command.h"

namespace kavelo {

Status statusCommand(const CommandContext&) { return Fail("status is not available yet"); }

}  // namespace kavelo
