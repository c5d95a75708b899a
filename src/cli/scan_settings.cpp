/*
 * Takes the worker count and the spill directory from the environment, leaving a field at its
 * default when its variable is unset.
 */
#include "cli/scan_settings.h"

#include <cstdlib>
#include <string_view>

namespace kavelo {

ScanSettings ScanSettingsFromEnvironment() {
  ScanSettings settings;
  if (const char* workers = std::getenv("KAVELO_SCAN_WORKERS")) {
    std::string_view text(workers);
    int n = 0;
    bool digits = !text.empty() && text.size() <= 2;
    for (char c : text) {
      if (c < '0' || c > '9') digits = false;
      n = n * 10 + (c - '0');
    }
    if (digits && n >= 1 && n <= 64) settings.workers = n;
  }
  // An empty TMPDIR counts as unset, so spill_dir stays "/tmp".
  if (const char* dir = std::getenv("TMPDIR"); dir != nullptr && *dir != '\0') {
    settings.spill_dir = dir;
  }
  return settings;
}

}  // namespace kavelo
