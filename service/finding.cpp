/*
 * Maps a severity to a string literal; a value outside the enum reads as "low".
 */
#include "service/finding.h"

namespace kavelo::service {

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kHigh: return "high";
    case Severity::kMedium: return "medium";
    case Severity::kLow: return "low";
  }
  return "low";
}

}  // namespace kavelo::service
