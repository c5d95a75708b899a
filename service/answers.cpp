/*
 * Builds each JSON answer by driving a JsonWriter over a local string that is then returned. Every
 * builder writes a key before its value and closes each object or array it opened before
 * returning. The accepted and processing bodies share one helper, so they differ in the status
 * word alone.
 */
#include "service/answers.h"

#include "base/json_writer.h"

namespace kavelo::service {

std::string ResultBody(std::string_view scan_id, int64_t score, const std::vector<Finding>& findings) {
  std::string out;
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("scan_id");
  w.String(scan_id);
  w.Key("status");
  w.String("completed");
  w.Key("ai_readiness_score");
  w.Int(score);
  w.Key("findings");
  w.BeginArray();
  // Findings keep the vector's order, and an empty vector still yields the "findings" key, with an
  // empty array.
  for (const Finding& f : findings) {
    w.BeginObject();
    w.Key("finding_type");
    w.String(f.type);
    w.Key("severity");
    // The severity goes out as its name, not as the enum's number.
    w.String(SeverityName(f.severity));
    w.Key("message");
    w.String(f.message);
    w.Key("start_line");
    w.Int(f.start_line);
    w.Key("start_column");
    w.Int(f.start_column);
    w.Key("end_line");
    w.Int(f.end_line);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return out;
}

namespace {

std::string StatusBody(std::string_view status, std::string_view scan_id) {
  std::string out;
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("status");
  w.String(status);
  w.Key("scan_id");
  w.String(scan_id);
  w.EndObject();
  return out;
}

}  // namespace

std::string AcceptanceBody(std::string_view scan_id) { return StatusBody("accepted", scan_id); }

std::string ProcessingBody(std::string_view scan_id) { return StatusBody("processing", scan_id); }

std::string ErrorBody(std::string_view message) {
  std::string out;
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("error");
  w.String(message);
  w.EndObject();
  return out;
}

}  // namespace kavelo::service
