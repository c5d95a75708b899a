#include "cli/result_outputs.h"

#include <unistd.h>

#include <cerrno>

#include "api/results_document.h"
#include "base/atomic_write.h"
#include "base/files.h"
#include "cli/sarif_log.h"
#include "report/html_report.h"
#include "cli/version_command.h"

namespace kavelo {
namespace {

Result<std::optional<std::string>> OptionalText(const CommandContext& ctx, const std::string& flag,
                                                const std::string& what) {
  if (!ctx.Given(flag)) return std::optional<std::string>();
  std::string value = ctx.String(flag);
  if (value.empty()) return Fail("--" + flag + " needs " + what);
  return std::optional<std::string>(std::move(value));
}

// The file system's message names the path already ("open DIR/.kavelo-tmp-...: ...").
// A link is written through to its target; a device, a FIFO or /dev/stdout is written
// into as it stands (`--sarif /dev/stdout`, `--output >(jq .)`).
Status WriteResultFile(const std::string& flag, const std::string& path, const std::string& data) {
  AtomicWriteOptions options;
  options.mode = 0644;
  options.follow_link = true;
  options.other_files = AtomicWriteOptions::OtherFiles::kWriteInto;
  Status written = WriteFileAtomic(path, data, options);
  if (!written) return Fail(written.error().Wrap("failed to write the --" + flag + " file: "));
  return {};
}

}  // namespace

Result<std::string> CurrentDirectory() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Fail(SystemErrorText("getcwd", ".", errno));
    buf.resize(buf.size() * 2);
  }
  buf.resize(buf.find('\0'));
  return buf;
}

Result<ResultOutputs> ReadResultOutputs(const CommandContext& ctx) {
  ResultOutputs outputs;
  auto output = OptionalText(ctx, "output", "a file name");
  if (!output) return Fail(output.error());
  auto sarif = OptionalText(ctx, "sarif", "a file name");
  if (!sarif) return Fail(sarif.error());
  auto html = OptionalText(ctx, "html", "a file name");
  if (!html) return Fail(html.error());
  auto failOn = OptionalText(ctx, "fail-on", "a severity: low, medium or high");
  if (!failOn) return Fail(failOn.error());
  auto failUnder = OptionalText(ctx, "fail-under", "a score from 0 to 100");
  if (!failUnder) return Fail(failUnder.error());
  Result<Gates> gates = ParseGates(*failOn, *failUnder);
  if (!gates) return Fail(gates.error());
  outputs.outputFile = std::move(*output);
  outputs.sarifFile = std::move(*sarif);
  outputs.htmlFile = std::move(*html);
  outputs.gates = *gates;
  return outputs;
}

std::vector<OutputFile> OutputFiles(const ResultOutputs& outputs) {
  std::vector<OutputFile> files;
  if (outputs.outputFile) files.push_back({"output", *outputs.outputFile});
  if (outputs.sarifFile) files.push_back({"sarif", *outputs.sarifFile});
  if (outputs.htmlFile) files.push_back({"html", *outputs.htmlFile});
  return files;
}

Status WriteResultFiles(const ResultOutputs& outputs, const std::vector<ScanResult>& results,
                        const std::vector<FailedFile>& failed, ReportFacts run,
                        const FindingsJudgement* judgement) {
  std::vector<ScanResult> judged;
  if (judgement != nullptr && (outputs.outputFile || outputs.htmlFile)) {
    judged = ReportedResults(results, *judgement);
  }
  const std::vector<ScanResult>& reported = judgement != nullptr ? judged : results;
  if (outputs.outputFile) {
    const std::string document = WriteResultsDocument(reported);
    if (Status s = WriteResultFile("output", *outputs.outputFile, document); !s) return s;
  }
  if (outputs.sarifFile) {
    Result<std::string> cwd = CurrentDirectory();
    if (!cwd) return Fail(cwd.error().Wrap("failed to write the --sarif file: "));
    FindingsJudgement fingerprinted;
    if (judgement == nullptr) {
      fingerprinted = JudgeFindings(results, {true, *cwd, nullptr});
      judgement = &fingerprinted;
    }
    std::string log = WriteSarifLog(results, ProgramVersion(), *cwd, failed, &judgement->notes);
    if (Status s = WriteResultFile("sarif", *outputs.sarifFile, log); !s) return s;
  }
  if (outputs.htmlFile) {
    Result<std::string> cwd = CurrentDirectory();
    if (!cwd) return Fail(cwd.error().Wrap("failed to write the --html file: "));
    run.version = ProgramVersion();
    run.base_dir = *cwd;
    for (const FailedFile& f : failed) run.unscanned.push_back({f.path, f.cause});
    if (Status s = WriteResultFile("html", *outputs.htmlFile, WriteHtmlReport(reported, run)); !s) return s;
  }
  return {};
}

}  // namespace kavelo
