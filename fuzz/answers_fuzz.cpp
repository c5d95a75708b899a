// Any bytes as an answer of the service. Beyond not crashing, the answer reader (which
// keeps only what the client reads) must agree with a reading of the whole value: the
// same records and the same errors, except where only the whole reading fails, on a
// number too large for a double.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/answer_json.h"
#include "api/scan_response.h"
#include "base/json_read.h"

namespace kavelo {
namespace {

bool SameFinding(const Finding& a, const Finding& b) {
  return a.Type == b.Type && a.Severity == b.Severity && a.Message == b.Message &&
         a.Line == b.Line && a.Column == b.Column && a.EndLine == b.EndLine;
}

bool SameOutcome(const Result<ScanResult>& a, const Result<ScanResult>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return a.error().message == b.error().message;
  if (a->ScanID != b->ScanID || a->Score != b->Score || a->FilePath != b->FilePath) return false;
  if (a->Findings.has_value() != b->Findings.has_value()) return false;
  if (!a->Findings) return true;
  if (a->Findings->size() != b->Findings->size()) return false;
  for (size_t i = 0; i < a->Findings->size(); i++) {
    if (!SameFinding((*a->Findings)[i], (*b->Findings)[i])) return false;
  }
  return true;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace
}  // namespace kavelo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelo;
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  Result<Json> kept = ReadAnswerJson(body);
  Result<Json> whole = ParseFirstJsonValue(body);
  (void)ReadAcceptance(body);
  (void)ReadStatusAnswer(body);
  if (!whole) {
    if (whole.error().message.find("number overflow") == std::string::npos) Check(!kept);
    return 0;
  }
  Check(kept.has_value());
  Check(kept->type() == whole->type());
  if (!whole->is_object()) return 0;
  Check(IsProcessingNotice(*kept) == IsProcessingNotice(*whole));
  for (IntegerForm form : {IntegerForm::kViaDouble, IntegerForm::kLiteralOnly}) {
    Check(SameOutcome(ReadScanResult(*kept, form), ReadScanResult(*whole, form)));
  }
  return 0;
}
