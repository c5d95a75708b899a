#ifndef KAVELO_CLI_RESULT_OUTPUTS_H_
#define KAVELO_CLI_RESULT_OUTPUTS_H_

#include <vector>

#include "base/error.h"
#include "cli/command_line.h"
#include "output/gates.h"
#include "output/result_files.h"
#include "scan/scan_checks.h"

namespace kavelo {

// What scan and resume are asked to do with their results beyond printing them: the
// files of each result file format (--output, --sarif, --html) and the gates
// (--fail-on, --fail-under).
struct ResultOutputs {
  std::vector<ResultFile> files;
  Gates gates;
};

// The flags of the result files, one for each format, for the commands to declare.
std::vector<FlagSpec> ResultFileFlags();

// Reads the flags. A flag written with an empty value is an error, not "not given".
Result<ResultOutputs> ReadResultOutputs(const CommandContext& ctx);

// The files the flags name, for the checks made before a scan begins.
std::vector<OutputFile> OutputFiles(const ResultOutputs& outputs);

}  // namespace kavelo

#endif  // KAVELO_CLI_RESULT_OUTPUTS_H_
