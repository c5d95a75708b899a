#ifndef KAVELO_CLI_SCAN_SETTINGS_H_
#define KAVELO_CLI_SCAN_SETTINGS_H_

#include <memory>
#include <string>

#include "api/submit_throttle.h"

namespace kavelo {

// How a scan uses the machine; nothing here changes what is sent or printed.
struct ScanSettings {
  // Threads that parse and write bodies during a directory scan; 0 picks one per core.
  int workers = 0;
  // Where request bodies too large for memory are kept while they are sent.
  std::string spill_dir = "/tmp";
  // Submissions in flight at once (--concurrency), and the run's limit of them, which
  // an overloaded service lowers; no throttle sends one at a time.
  int concurrency = 1;
  std::shared_ptr<SubmitThrottle> throttle;
};

// The settings from the values of KAVELO_SCAN_WORKERS (a whole number from 1 to 64;
// anything else picks the default) and TMPDIR (used when not empty); null stands for
// an unset variable.
ScanSettings ScanSettingsFrom(const char* workers, const char* tmpdir);

}  // namespace kavelo

#endif  // KAVELO_CLI_SCAN_SETTINGS_H_
