#include "cli/environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "api/client.h"
#include "base/files.h"

namespace kavelo {
namespace {

// NO_COLOR set and not empty turns styling off even on a terminal (no-color.org), for
// users whose terminal or screen reader copes badly with escape sequences.
bool WantsStyles(const char* no_color) {
  if (no_color != nullptr && no_color[0] != '\0') return false;
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

}  // namespace

Environment ReadEnvironment() {
  Environment env;
  env.home = HomeDirectory(std::getenv("HOME"));
  env.api_url = getAPIURL(std::getenv("KAVELO_API_URL"));
  env.styled_output = WantsStyles(std::getenv("NO_COLOR"));
  if (const char* token = std::getenv("KAVELO_TOKEN")) env.token = token;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') {
    env.cache_home = cache;
  } else if (!env.home.empty()) {
    env.cache_home = env.home + "/.cache";
  }
  env.scan = ScanSettingsFrom(std::getenv("KAVELO_SCAN_WORKERS"), std::getenv("TMPDIR"));
  env.network = NetworkSettingsFrom([](const char* name) { return std::getenv(name); });
  env.now = LocalNow;
  return env;
}

}  // namespace kavelo
