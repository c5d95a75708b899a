#ifndef KAVELO_SCAN_SUBMISSION_H_
#define KAVELO_SCAN_SUBMISSION_H_

#include <string>
#include <vector>

#include "ast/analysis_scratch.h"
#include "ast/ast_result.h"
#include "ast/marked_comment.h"
#include "base/error.h"
#include "base/request_body.h"
#include "scan/file_data.h"

namespace kavelo {

// One file ready to be sent: its request body, written by the file's one parse
// straight into the body (the envelope around the node map, no copy), and the metrics
// that the scans print.
struct Submission {
  RequestBody body;
  FileMetrics metrics;
  // The comments that speak to the client (inline suppressions), for its result.
  std::vector<MarkedComment> directives = {};
};

// Parses the file and writes its request body; a body larger than `memory_limit` goes
// to an unlinked file in `spill_dir`. Errors are those of Parse, unprefixed, or of the
// file. Calls with scratches of their own share nothing, so that files can be prepared
// on several threads.
Result<Submission> WriteSubmission(const FileData& file, AnalysisScratch& scratch,
                                   const std::string& spill_dir,
                                   size_t memory_limit = RequestBody::kDefaultMemoryLimit);

}  // namespace kavelo

#endif  // KAVELO_SCAN_SUBMISSION_H_
