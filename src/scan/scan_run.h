#ifndef KAVELO_SCAN_SCAN_RUN_H_
#define KAVELO_SCAN_SCAN_RUN_H_

#include "scan/seen_files.h"
#include "scan/submission_failures.h"

namespace kavelo {

// What the paths of one scan share: the tally of failed submissions (which may stop the
// whole scan) and the files taken so far (each is scanned once).
struct ScanRun {
  SubmissionFailures failures;
  SeenFiles seen;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_SCAN_RUN_H_
