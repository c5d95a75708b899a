/*
 * Turns answer bodies into results in two steps: the text is parsed and must be an object, then
 * the fields are copied out one after another, and the first failure ends the read with its error.
 * The two steps are separate calls for a submission answer, so that one parsed object can be
 * tested for a processing notice before it is read as a result. Acceptance and status bodies go
 * through both steps in one call.
 */
#include "api/scan_response.h"

#include <vector>

#include "api/answer_json.h"

namespace kavelo {
namespace {

Result<Json> ReadObject(std::string_view body) {
  Result<Json> value = ReadAnswerJson(body);
  if (!value) return value;
  if (!value->is_object()) {
    return Fail("expected a JSON object, got " + JsonTypeName(*value));
  }
  return value;
}

Status ReadFinding(const Json& object, IntegerForm form, Finding* f) {
  if (auto s = ReadStringField(object, "finding_type", &f->Type); !s) return s;
  if (auto s = ReadStringField(object, "severity", &f->Severity); !s) return s;
  if (auto s = ReadStringField(object, "message", &f->Message); !s) return s;
  if (auto s = ReadIntField(object, "start_line", form, &f->Line); !s) return s;
  if (auto s = ReadIntField(object, "start_column", form, &f->Column); !s) return s;
  return ReadIntField(object, "end_line", form, &f->EndLine);
}

Status ReadFindings(const Json& object, IntegerForm form, ScanResult* r) {
  const Json* list = FindMember(object, "findings");
  if (list == nullptr || list->is_null()) return {};
  if (!list->is_array()) {
    return Fail("cannot read \"findings\": expected array, got " + JsonTypeName(*list));
  }
  // Elements go into a local list, so `r->Findings` is set only once all of them have been read.
  // An absent or null list has returned by now and leaves it without a value, while `[]` comes
  // through here and gives a present, empty list.
  std::vector<Finding> findings(list->size());
  for (size_t i = 0; i < list->size(); i++) {
    const Json& item = (*list)[i];
    if (item.is_null()) continue;  // a null element stays a zero finding
    if (!item.is_object()) {
      return Fail("cannot read \"findings\": expected object elements, got " +
                  JsonTypeName(item));
    }
    if (auto s = ReadFinding(item, form, &findings[i]); !s) return s;
  }
  r->Findings = std::move(findings);
  return {};
}

}  // namespace

Result<Json> ReadResponseObject(std::string_view body) { return ReadObject(body); }

bool IsProcessingNotice(const Json& object) {
  auto it = object.find("status");
  // The type is tested before the string is taken, so `{"status":1}` is simply no notice and goes
  // on to be read as a result.
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == "processing";
}

Result<ScanResult> ReadScanResult(const Json& object, IntegerForm form) {
  ScanResult r;
  // Carries the same error over into the other result type.
  if (auto s = ReadStringField(object, "scan_id", &r.ScanID); !s) return Fail(s.error());
  if (auto s = ReadIntField(object, "ai_readiness_score", form, &r.Score); !s) {
    return Fail(s.error());
  }
  if (auto s = ReadFindings(object, form, &r); !s) return Fail(s.error());
  if (auto s = ReadStringField(object, "file_path", &r.FilePath); !s) return Fail(s.error());
  return r;
}

Result<std::string> ReadAcceptance(std::string_view body) {
  Result<Json> object = ReadObject(body);
  if (!object) return Fail(object.error());
  std::string id;
  if (auto s = ReadStringField(*object, "scan_id", &id); !s) return Fail(s.error());
  return id;
}

Result<ScanResult> ReadStatusAnswer(std::string_view body) {
  Result<Json> object = ReadObject(body);
  if (!object) return Fail(object.error());
  return ReadScanResult(*object, IntegerForm::kLiteralOnly);
}

}  // namespace kavelo
