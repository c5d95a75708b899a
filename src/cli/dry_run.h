#ifndef KAVELO_CLI_DRY_RUN_H_
#define KAVELO_CLI_DRY_RUN_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/environment.h"

namespace kavelo {

// kavelo scan --dry-run PATH...: selects, reads and parses the files exactly as a scan
// would (directories through the same filter and walk, with --debug's decision lines and
// statistics, and --verbose's lines for files that cannot be parsed), builds each
// request body, and lists every file that would be uploaded with its language and the
// size of its body, then the totals. Needs no token and opens no connection. A path that
// a scan would fail on fails the same way.
Status DryRun(const std::vector<std::string>& paths, bool verbose, bool debug,
              const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_DRY_RUN_H_
