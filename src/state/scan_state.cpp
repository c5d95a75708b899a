/*
 * Turns a scan record into its JSON text and back. Parsing fills a fresh record one field at a
 * time and returns the first error it meets, so a caller gets either a whole record or a failure.
 */
#include "state/scan_state.h"

#include "base/json_read.h"
#include "base/json_writer.h"

namespace kavelo {

std::string SerializeScanState(const ScanState& state) {
  std::string out;
  JsonWriter w(&out, 2);
  w.BeginObject();
  w.Key("scan_id");
  w.String(state.ScanID);
  w.Key("file_path");
  w.String(state.FilePath);
  w.Key("start_time");
  w.String(FormatRfc3339(state.StartTime));
  w.Key("status");
  w.String(state.Status);
  w.EndObject();
  return out;
}

Result<ScanState> ParseScanState(std::string_view text) {
  Result<Json> json = ParseFirstJsonValue(text);
  if (!json) return Fail(json.error());
  ScanState state;
  // A bare null counts as a blank record, while another non-object such as [1] is an error.
  if (json->is_null()) return state;
  if (!json->is_object()) return Fail("cannot read a scan state from " + JsonTypeName(*json));

  if (Status s = ReadStringField(*json, "scan_id", &state.ScanID); !s) return Fail(s.error());
  if (Status s = ReadStringField(*json, "file_path", &state.FilePath); !s) return Fail(s.error());
  // Null is sorted out before the read: it would leave the text empty, and ParseRfc3339 rejects an
  // empty string.
  if (const Json* m = FindMember(*json, "start_time"); m != nullptr && !m->is_null()) {
    std::string text;
    if (Status s = ReadStringField(*json, "start_time", &text); !s) return Fail(s.error());
    Result<Timestamp> t = ParseRfc3339(text);
    if (!t) return Fail(t.error().Wrap("cannot read \"start_time\": "));
    state.StartTime = *t;
  }
  if (Status s = ReadStringField(*json, "status", &state.Status); !s) return Fail(s.error());
  return state;
}

}  // namespace kavelo
