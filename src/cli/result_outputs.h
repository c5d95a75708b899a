#ifndef KAVELO_CLI_RESULT_OUTPUTS_H_
#define KAVELO_CLI_RESULT_OUTPUTS_H_

#include <optional>
#include <string>
#include <vector>

#include "api/scan_result.h"
#include "base/error.h"
#include "cli/command_line.h"
#include "cli/gates.h"
#include "cli/output_guard.h"
#include "cli/submission_failures.h"
#include "report/html_report.h"
#include "findings/judgement.h"

namespace kavelo {

// What scan and resume are asked to do with their results beyond printing them:
// --output, --sarif, --html, --fail-on and --fail-under.
struct ResultOutputs {
  std::optional<std::string> outputFile;
  std::optional<std::string> sarifFile;
  std::optional<std::string> htmlFile;
  Gates gates;
};

// Reads the five flags. A flag written with an empty value is an error, not "not given".
Result<ResultOutputs> ReadResultOutputs(const CommandContext& ctx);

// The files the flags name, for the checks made before a scan begins.
std::vector<OutputFile> OutputFiles(const ResultOutputs& outputs);

// Writes the JSON results document (the very bytes of --json) to --output, the SARIF
// log to --sarif and the HTML report to --html, each atomically: a reader never sees
// half a file, and a failed write leaves the old file as it was. The SARIF log and the
// report name the files in `failed` as not scanned; the report takes the time and the
// queued count from `run`, and this fills in the rest. With a judgement of the findings
// (src/findings/), the document and the report hold the reported findings only and the
// log every finding with its notes; without one, the log's findings are fingerprinted
// against the current folder.
Status WriteResultFiles(const ResultOutputs& outputs, const std::vector<ScanResult>& results,
                        const std::vector<FailedFile>& failed, ReportFacts run,
                        const FindingsJudgement* judgement = nullptr);

// The current folder, absolute: the root that SARIF locations and fingerprints are
// relative to.
Result<std::string> CurrentDirectory();

}  // namespace kavelo

#endif  // KAVELO_CLI_RESULT_OUTPUTS_H_
