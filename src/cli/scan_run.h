#ifndef KAVELO_CLI_SCAN_RUN_H_
#define KAVELO_CLI_SCAN_RUN_H_

#include "cli/seen_files.h"
#include "cli/submission_failures.h"

namespace kavelo {

// What the paths of one scan command share: the tally of failed submissions (which may
// stop the whole scan), the files taken so far (each is scanned once), and whether the
// progress line is drawn.
struct ScanRun {
  SubmissionFailures failures;
  SeenFiles seen;
  bool progress = true;
};

}  // namespace kavelo

#endif  // KAVELO_CLI_SCAN_RUN_H_
