#ifndef KAVELO_OUTPUT_RESULT_FILES_H_
#define KAVELO_OUTPUT_RESULT_FILES_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "output/result_set.h"

namespace kavelo {

// A form the results can be written to a file in, each named by a flag of its own
// (--output FILE, --sarif FILE, --html FILE). A new form is one more entry in
// ResultFileFormats: the commands that write results declare and read its flag from
// there.
struct ResultFileFormat {
  std::string_view flag;   // without "--"
  std::string_view usage;  // the flag's help
  // Whether the file's folder is checked before anything is uploaded (see
  // CheckResultFolders); a folder that is not is found out when the file is written.
  bool folder_checked_first = false;
  // Whether it carries each finding's fingerprint, which the findings' judgement must
  // then work out.
  bool needs_fingerprints = false;
  // The file's bytes, or why they cannot be written (prefixed by WriteResultFiles).
  Result<std::string> (*write)(const ResultSet& set) = nullptr;
};

// Every form, in the order their files are written and their flags listed: the JSON
// results document (the very bytes of --json), the SARIF log and the HTML report.
std::span<const ResultFileFormat> ResultFileFormats();

// One file a run is asked to write.
struct ResultFile {
  const ResultFileFormat* format;
  std::string path;
};

// Whether any of the files carries fingerprints.
bool NeedFingerprints(const std::vector<ResultFile>& files);

// The folders of the files whose format says so exist and can be written to ("failed
// to write the --output file: open PATH: WHY").
Status CheckResultFolders(const std::vector<ResultFile>& files);

// Writes each file in turn, atomically: a reader never sees half a file, and a failed
// write leaves the old file as it was ("failed to write the --FLAG file: ..."). A link
// is written through to its target; a device, a FIFO or /dev/stdout is written into as
// it stands (`--sarif /dev/stdout`, `--output >(jq .)`).
//
// The JSON document and the report hold the reported results; the SARIF log holds
// every finding with the client's notes on it (fingerprinted against the current
// folder when the findings were not judged) and names the failed files as not scanned,
// as the report does.
Status WriteResultFiles(const std::vector<ResultFile>& files, const ResultSet& set);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_RESULT_FILES_H_
