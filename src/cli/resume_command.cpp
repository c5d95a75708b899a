#include "cli/resume_command.h"

namespace kavelo {

Status resumeCommand(const CommandContext&) { return Fail("resume is not available yet"); }

}  // namespace kavelo
