#include "api/results_document.h"

#include "base/json_writer.h"

namespace kavelo {
namespace {

void WriteFinding(JsonWriter& w, const Finding& f) {
  w.BeginObject();
  w.Key("finding_type");
  w.String(f.Type);
  w.Key("severity");
  w.String(f.Severity);
  w.Key("message");
  w.String(f.Message);
  w.Key("start_line");
  w.Int(f.Line);
  w.Key("start_column");
  w.Int(f.Column);
  w.Key("end_line");
  w.Int(f.EndLine);
  w.EndObject();
}

void WriteResult(JsonWriter& w, const ScanResult& r) {
  w.BeginObject();
  w.Key("scan_id");
  w.String(r.ScanID);
  w.Key("ai_readiness_score");
  w.Int(r.Score);
  w.Key("findings");
  if (r.Findings) {
    w.BeginArray();
    for (const Finding& f : *r.Findings) WriteFinding(w, f);
    w.EndArray();
  } else {
    w.Null();
  }
  if (!r.FilePath.empty()) {
    w.Key("file_path");
    w.String(r.FilePath);
  }
  w.EndObject();
}

}  // namespace

std::string WriteResultsDocument(const std::vector<ScanResult>& results) {
  std::string out;
  JsonWriter w(&out);
  w.BeginArray();
  for (const ScanResult& r : results) WriteResult(w, r);
  w.EndArray();
  out.push_back('\n');
  return out;
}

}  // namespace kavelo
