/*
 * Turns one run's ResultSet into the files its flags ask for. The table kFormats ties each flag to
 * a function that builds the file's bytes, and the public functions work through that table
 * without knowing the forms. CheckResultFolders is meant to run before the upload, so that a bad
 * folder is found early; WriteResultFiles then builds and writes one file after another and stops
 * at the first failure.
 */
#include "output/result_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "api/results_document.h"
#include "base/atomic_write.h"
#include "base/files.h"
#include "output/sarif_log.h"
#include "report/html_report.h"

namespace kavelo {
namespace {

Result<std::string> JsonDocumentFile(const ResultSet& set) {
  return WriteResultsDocument(set.reported);
}

// Locations and fingerprints are relative to the current folder.
Result<std::string> SarifLogFile(const ResultSet& set) {
  Result<std::string> cwd = CurrentDirectory();
  if (!cwd) return Fail(cwd.error());
  const FindingsJudgement* judgement = set.judgement;
  // Declared outside the branch because judgement may point at it until the log is written.
  FindingsJudgement fingerprinted;
  if (judgement == nullptr) {
    fingerprinted = JudgeFindings(set.results, {true, *cwd, nullptr});
    judgement = &fingerprinted;
  }
  // The log looks up notes by the index of the result and of the finding, so it has to get the
  // list that was judged. The shorter set.reported would pair findings with the wrong notes.
  return WriteSarifLog(set.results, set.version, *cwd, set.failed, &judgement->notes);
}

Result<std::string> HtmlReportFile(const ResultSet& set) {
  Result<std::string> cwd = CurrentDirectory();
  if (!cwd) return Fail(cwd.error());
  ReportFacts facts;
  facts.time = set.time;
  facts.version = set.version;
  facts.base_dir = *cwd;
  facts.files_queued = set.files_queued;
  for (const FailedFile& f : set.failed) facts.unscanned.push_back({f.path, f.cause});
  return WriteHtmlReport(set.reported, facts);
}

constexpr std::array<ResultFileFormat, 3> kFormats = {{
    {"output", "Also write the JSON results document to this file", true, false, JsonDocumentFile},
    {"sarif", "Also write the findings to this file as a SARIF 2.1.0 log", true, true, SarifLogFile},
    {"html", "Also write a self-contained HTML report to this file", false, false, HtmlReportFile},
}};

// The folder a result file is written into: the atomic write puts its temporary file
// beside the destination, so that folder must exist and take new files.
Status CheckFolder(std::string_view flag, const std::string& path) {
  const size_t slash = path.rfind('/');
  // "out/a.json" gives "out", "a.json" gives "." and "/a.json" gives "/", where cutting at the
  // slash would leave an empty name.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    // stat succeeded here, so errno holds nothing useful and the reason is set by hand.
    error = ENOTDIR;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    // Adding an entry to a folder takes both write and search permission on it.
    error = errno;
  }
  if (error == 0) return {};
  return Fail("failed to write the --" + std::string(flag) + " file: " +
              SystemErrorText("open", path, error));
}

}  // namespace

std::span<const ResultFileFormat> ResultFileFormats() { return kFormats; }

bool NeedFingerprints(const std::vector<ResultFile>& files) {
  for (const ResultFile& file : files) {
    if (file.format->needs_fingerprints) return true;
  }
  return false;
}

Status CheckResultFolders(const std::vector<ResultFile>& files) {
  for (const ResultFile& file : files) {
    if (!file.format->folder_checked_first) continue;
    if (Status ok = CheckFolder(file.format->flag, file.path); !ok) return ok;
  }
  return {};
}

Status WriteResultFiles(const std::vector<ResultFile>& files, const ResultSet& set) {
  AtomicWriteOptions options;
  options.mode = 0644;
  options.follow_link = true;
  options.other_files = AtomicWriteOptions::OtherFiles::kWriteInto;
  for (const ResultFile& file : files) {
    const std::string failed = "failed to write the --" + std::string(file.format->flag) + " file: ";
    // The bytes are complete before the destination is touched, so a failure to build them leaves
    // the old file alone. Files written earlier in the loop stay written.
    Result<std::string> bytes = file.format->write(set);
    if (!bytes) return Fail(bytes.error().Wrap(failed));
    // The file system's message names the path already ("open DIR/.kavelo-tmp-...: ...").
    if (Status written = WriteFileAtomic(file.path, *bytes, options); !written) {
      return Fail(written.error().Wrap(failed));
    }
  }
  return {};
}

}  // namespace kavelo
