#ifndef KAVELO_CLI_PROJECT_SETTINGS_H_
#define KAVELO_CLI_PROJECT_SETTINGS_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/command_line.h"
#include "scan/scan_settings.h"

namespace kavelo {

// The scan's invocation with its project file applied: the file that --config names, or
// else the nearest .kavelo.toml for the folder `cwd` (see FindProjectFile). Each key
// that names one of the command's flags fills that flag unless the command line gave it;
// `exclude` and `disable` go into `settings`. Without a file the invocation is returned
// as it came. Any fault of the file is an error, so nothing is scanned on settings that
// were misread.
Result<CommandContext> ApplyProjectFile(const CommandContext& ctx, const std::string& cwd,
                                        ScanSettings* settings);

// Only the project file's `exclude`, for a command that walks as scan does but takes
// none of scan's settings (context): the file is the same one, read as scan reads it
// (any key of `scan_flags` may stand in it), so a project's file serves both.
Status ApplyProjectExclude(const CommandContext& ctx, const std::string& cwd,
                           const std::vector<FlagSpec>& scan_flags, ScanSettings* settings);

}  // namespace kavelo

#endif  // KAVELO_CLI_PROJECT_SETTINGS_H_
