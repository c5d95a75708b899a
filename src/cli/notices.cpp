/*
 * Prints guidance for a command that lacks its configuration or its paths, then returns a short
 * error. A caller can return that Status directly, so the guidance and the failure stay together.
 */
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

Status NoFilesNotice() {
  Print("❌ No files specified\n\n");
  Print("Usage: kavelo scan <file-or-directory>\n");
  Print("Examples:\n");
  Print("  kavelo scan main.py\n");
  Print("  kavelo scan src/\n");
  Print("  kavelo scan *.go\n");
  return Fail("no files specified");
}

}  // namespace kavelo
