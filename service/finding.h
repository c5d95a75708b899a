#ifndef KAVELO_SERVICE_FINDING_H_
#define KAVELO_SERVICE_FINDING_H_

#include <cstdint>
#include <string>

namespace kavelo::service {

enum class Severity { kLow, kMedium, kHigh };

// "low", "medium" or "high", as the protocol names them.
const char* SeverityName(Severity severity);

// One pattern that confuses AI, at the position of the node that shows it.
struct Finding {
  std::string type;  // finding_type
  Severity severity = Severity::kLow;
  std::string message;
  int64_t start_line = 0;
  int64_t start_column = 0;
  int64_t end_line = 0;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_FINDING_H_
