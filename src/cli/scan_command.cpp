#include "cli/scan_command.h"

namespace kavelo {

Status scanCommand(const CommandContext&) { return Fail("scan is not available yet"); }

}  // namespace kavelo
