#include "cli/notices.h"

#include "base/service_urls.h"
#include "cli/console.h"

namespace kavelo {

Status NoConfigurationNotice() {
  Print("❌ No configuration found\n\n");
  Print("To use Kavelo, you need an access token.\n");
  Print(std::string("Request access at: ") + kRequestAccessURL + "\n\n");
  Print("Once you have a token, run: kavelo init\n");
  return Fail("configuration not found");
}

Result<Duration> ParseTimeoutFlag(const std::string& text) {
  Result<Duration> d = ParseDuration(text);
  if (!d) {
    return Fail("invalid timeout format '" + text + "': " + d.error().message +
                ". Use formats like '5m', '30s', '2h'");
  }
  return d;
}

}  // namespace kavelo
