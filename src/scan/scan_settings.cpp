/*
 * Starts from the default settings and replaces a field only when its string passes the checks.
 */
#include "scan/scan_settings.h"

#include <string_view>

namespace kavelo {

ScanSettings ScanSettingsFrom(const char* workers, const char* tmpdir) {
  ScanSettings settings;
  if (workers != nullptr) {
    std::string_view text(workers);
    int n = 0;
    bool digits = !text.empty() && text.size() <= 2;
    for (char c : text) {
      if (c < '0' || c > '9') digits = false;
      n = n * 10 + (c - '0');
    }
    // "08" gives 8, while "0", "65" and "4x" leave workers at 0.
    if (digits && n >= 1 && n <= 64) settings.workers = n;
  }
  if (tmpdir != nullptr && *tmpdir != '\0') settings.spill_dir = tmpdir;
  return settings;
}

}  // namespace kavelo
