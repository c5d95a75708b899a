#ifndef KAVELO_OUTPUT_RESULT_SET_H_
#define KAVELO_OUTPUT_RESULT_SET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "api/scan_result.h"
#include "findings/judgement.h"

namespace kavelo {

// One run's results as every writer of results takes them: what the scan gathered, and
// what the run knows around it. Whoever gathers results (a scan, a resumed scan, or
// logs merged from several runs) fills one in; the writers only read it. The referenced
// values must outlive it.
struct ResultSet {
  // Every result, each finding as the service gave it (a project's disabled rules
  // already dropped).
  const std::vector<ScanResult>& results;
  // The results as they are reported: without the suppressed findings and, against a
  // baseline, with only the new ones (ReportedResults); the results themselves when
  // the findings were not judged.
  const std::vector<ScanResult>& reported;
  // The judgement of the findings, or null when they were not judged (a resumed scan).
  const FindingsJudgement* judgement = nullptr;
  // The files taken that got no result.
  const std::vector<FailedFile>& failed;
  std::string version;  // the program's
  std::string time;     // when the run finished, RFC 3339
  int64_t files_queued = 0;
};

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_RESULT_SET_H_
