/*
 * Writes one request body in the order head, node map, tail, parsing the file once.
 */
#include "scan/submission.h"

#include "api/scan_request.h"
#include "ast/node_map.h"
#include "ast/parser.h"

namespace kavelo {

Result<Submission> WriteSubmission(const FileData& file, AnalysisScratch& scratch,
                                   const std::string& spill_dir, size_t memory_limit) {
  Submission out{RequestBody(spill_dir, memory_limit), {}};
  // The envelope's head does not depend on the map: it goes first, the map after it.
  const std::string head =
      WriteScanRequestParts(file.Path, file.Language, true, std::nullopt).head;
  // Only a guess for the map's share, taken from the source length.
  out.body.Reserve(head.size() + NodeMapSizeGuess(file.Source.size()));
  out.body.Append(head);
  bool wrote_map = false;
  Result<FileMetrics> metrics =
      ParseInto(file.Source, file.Language, &out.body, &wrote_map, scratch, &out.directives);
  if (!metrics) return Fail(metrics.error());
  out.metrics = *metrics;
  // The tail has to wait for the parse, which sets wrote_map and the metrics; the head built by
  // this second call is dropped.
  out.body.Append(WriteScanRequestParts(file.Path, file.Language, wrote_map, out.metrics).tail);
  // Finish comes after the last Append, and its failure fails the whole submission.
  if (Status done = out.body.Finish(); !done) return Fail(done.error());
  return out;
}

}  // namespace kavelo
