#ifndef KAVELO_SCAN_SCAN_SETTINGS_H_
#define KAVELO_SCAN_SCAN_SETTINGS_H_

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/submit_throttle.h"

namespace kavelo {

// How a scan uses the machine, what a project file asks of it, which of the files it
// finds it takes, and what it tells its observer. Everything the engine needs comes in
// here or as an argument: it reads no variable of the process and no flag.
struct ScanSettings {
  // Threads that parse and write bodies during a directory scan; 0 picks one per core.
  int workers = 0;
  // Where request bodies too large for memory are kept while they are sent.
  std::string spill_dir = "/tmp";
  // A project file's `exclude`: patterns with git's meaning, written in the folder
  // exclude_base; directory scans below that folder leave out what they match.
  // exclude_source names the file for --debug.
  std::vector<std::string> exclude;
  std::string exclude_base;
  std::string exclude_source;
  // A project file's `disable`: rules whose findings are dropped from every result.
  std::set<std::string> disabled_rules;
  // When set, a scan takes only the files it accepts (by absolute, link-resolved path)
  // of those the walk selects: a diff-aware scan's changed files.
  std::function<bool(const std::string& path)> select;
  // Submissions in flight at once (--concurrency), and the run's limit of them, which
  // an overloaded service lowers; no throttle sends one at a time.
  int concurrency = 1;
  std::shared_ptr<SubmitThrottle> throttle;
  // Where the state store lives (".kavelo" below it), which keeps the records of scans
  // the service runs asynchronously for `resume`; "" is the current folder.
  std::string home;
  // Whether each decision of a folder's walk is told to the observer (WalkDecision).
  bool debug = false;
};

// The settings from the values of KAVELO_SCAN_WORKERS (a whole number from 1 to 64;
// anything else picks the default) and TMPDIR (used when not empty); null stands for
// an unset variable.
ScanSettings ScanSettingsFrom(const char* workers, const char* tmpdir);

}  // namespace kavelo

#endif  // KAVELO_SCAN_SCAN_SETTINGS_H_
