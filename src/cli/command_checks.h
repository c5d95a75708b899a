#ifndef KAVELO_CLI_COMMAND_CHECKS_H_
#define KAVELO_CLI_COMMAND_CHECKS_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "cli/result_outputs.h"

namespace kavelo {

// What scan can tell is wrong with its command line before it uploads anything, so that
// a mistyped command never sends code. Each check fails with the message the scan itself
// would have ended with later, after uploading the paths before the faulty one.

// Every path argument can be examined ("failed to process P: cannot access P: WHY"). A
// flag written after the paths is a path too ("kavelo scan src --json").
Status CheckPathsExist(const std::vector<std::string>& paths);

// Every path argument that is not a directory names a file of a language that is parsed:
// "failed to process P: unsupported file type: P" for an unknown extension, "failed to
// process P: failed to parse P: unsupported language: L" for one recognised and refused.
Status CheckNamedFilesSupported(const std::vector<std::string>& paths);

// The folders of --output and --sarif exist and can be written to ("failed to write the
// --output file: open PATH: WHY").
Status CheckOutputFolders(const ResultOutputs& outputs);

// All of the above, in that order.
Status CheckCommandBeforeUpload(const std::vector<std::string>& paths,
                                const ResultOutputs& outputs);

}  // namespace kavelo

#endif  // KAVELO_CLI_COMMAND_CHECKS_H_
