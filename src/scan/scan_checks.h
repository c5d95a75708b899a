#ifndef KAVELO_SCAN_SCAN_CHECKS_H_
#define KAVELO_SCAN_SCAN_CHECKS_H_

#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// What can be told to be wrong with a scan's paths before anything is uploaded, so that
// a mistyped command never sends code. Each check fails with the message the scan
// itself would have ended with later, after uploading the paths before the faulty one.

// Every path can be examined ("failed to process P: cannot access P: WHY"). A flag
// written after the paths is a path too ("kavelo scan src --json").
Status CheckPathsExist(const std::vector<std::string>& paths);

// Every path that is not a directory names a file of a language that is parsed:
// "failed to process P: unsupported file type: P" for an unknown extension, "failed to
// process P: failed to parse P: unsupported language: L" for one recognised and refused.
Status CheckNamedFilesSupported(const std::vector<std::string>& paths);

// A file the results are to be written to: the flag that named it (without "--") and
// the path as given.
struct OutputFile {
  std::string flag;
  std::string path;
};

// Refuses an output file that is one of the files the scan reads: writing the results
// would replace the source that was scanned (`scan --sarif main.py main.py`). An
// output counts as read when it is the same file as a path given (links followed), or
// when it lies inside a directory given and has an extension the directory walk takes.
// An output that does not exist yet, or that is not a regular file (a device, a FIFO),
// replaces nothing and passes.
Status CheckOutputsAreNotScanned(const std::vector<OutputFile>& outputs,
                                 const std::vector<std::string>& scanPaths);

}  // namespace kavelo

#endif  // KAVELO_SCAN_SCAN_CHECKS_H_
