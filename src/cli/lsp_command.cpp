#include "cli/lsp_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/version_command.h"
#include "lsp/language_server.h"

namespace kavelo {

Status lspCommand(const CommandContext& /*ctx*/, const Environment& env,
                  const std::vector<FlagSpec>& scan_flags) {
  ServerOptions options;
  options.version = ProgramVersion();
  options.home = env.home;
  options.api_url = env.api_url;
  options.token = env.token;
  if (!env.cache_home.empty()) options.cache_dir = env.cache_home + "/kavelo/answers";
  options.scan = env.scan;
  for (const FlagSpec& flag : scan_flags) options.project_flags.push_back({flag.name, flag.is_bool});
  // Standard output carries the protocol's frames and nothing else: the server writes
  // them to a copy of it, and anything else printed there by mistake lands on
  // standard error instead of corrupting the stream.
  const int frames = ::dup(STDOUT_FILENO);
  if (frames < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    return Fail(std::string("cannot set up standard output: ") + std::strerror(errno));
  }
  Status served = RunLanguageServer(STDIN_FILENO, frames, options);
  ::close(frames);
  return served;
}

}  // namespace kavelo
