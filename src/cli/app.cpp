#include "cli/app.h"

#include "cli/init_command.h"
#include "cli/resume_command.h"
#include "cli/scan_command.h"
#include "cli/status_command.h"

namespace kavelo {
namespace {

// scan and resume each own an identical set of flags.
std::vector<FlagSpec> ScanFlags() {
  return {
      {"json", true, "Output results in JSON format", ""},
      {"verbose", true, "Enable verbose output with detailed HTTP communication", ""},
      {"debug", true, "Enable debug output showing file filtering decisions", ""},
      {"timeout", false, "Set custom timeout (e.g., '10m', '30s', '2h')", "5m"},
  };
}

}  // namespace

AppSpec KaveloApp() {
  AppSpec app;
  app.name = "kavelo";
  app.usage = "Analyze code for AI-readiness patterns";
  app.commands = {
      {"init", "Configure your Kavelo token", initCommand, {}},
      {"scan", "Scan files for patterns that confuse AI", scanCommand, ScanFlags()},
      {"resume", "Resume an interrupted scan", resumeCommand, ScanFlags()},
      {"status", "Show status of active scans", statusCommand, {}},
  };
  return app;
}

}  // namespace kavelo
