#ifndef KAVELO_CLI_OUTPUT_GUARD_H_
#define KAVELO_CLI_OUTPUT_GUARD_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// A file the command is asked to write its results to: the flag that named it (without
// "--") and the path as given.
struct OutputFile {
  std::string flag;
  std::string path;
};

// Refuses, before anything is read or sent, an output file that is one of the files the
// scan reads: writing the results would replace the source that was scanned
// (`scan --sarif main.py main.py`). An output counts as read when it is the same file as
// a path given (links followed), or when it lies inside a directory given and has an
// extension the directory walk takes. An output that does not exist yet, or that is not
// a regular file (a device, a FIFO), replaces nothing and passes.
Status CheckOutputsAreNotScanned(const std::vector<OutputFile>& outputs,
                                 const std::vector<std::string>& scanPaths);

}  // namespace kavelo

#endif  // KAVELO_CLI_OUTPUT_GUARD_H_
