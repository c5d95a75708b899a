// kavelo-service: the local scan service. Prints "listening on http://HOST:PORT" as
// its first line once it accepts connections, logs one line per request on stderr,
// and stops cleanly on SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/memory_policy.h"
#include "build_commit.h"
#include "service/rule_catalog.h"
#include "service/scan_server.h"
#include "service/service_options.h"
#include "service/token_check.h"
#include "versions.h"

namespace {

int Die(const std::string& message) {
  std::fprintf(stderr, "kavelo-service: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kavelo;
  using namespace kavelo::service;
  // Bodies and their node trees run to hundreds of megabytes: reusing the pages of the
  // last request spares the kernel's zeroing of fresh ones for every body.
  KeepLargeBuffersForReuse();
  std::vector<std::string> args(argv + 1, argv + argc);
  Result<ParsedFlags> flags = ParseServiceFlags(args);
  if (!flags) return Die(flags.error().message + "\n\n" + ServiceUsage());
  if (flags->help || flags->version || flags->list_rules) {
    // Like the client: help and version go to standard output and succeed.
    std::string text = flags->help      ? ServiceUsage()
                       : flags->version ? std::string("kavelo-service ") + KAVELO_VERSION + "\ncommit " +
                                              KAVELO_BUILD_COMMIT + "\n"
                                        : RuleCatalogJson();
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && written ? 0 : Die("failed to write to standard output");
  }
  ServiceOptions options = flags->options;
  std::optional<TokenList> allowed;
  if (!options.tokens_file.empty()) {
    Result<TokenList> tokens = LoadTokenList(options.tokens_file);
    if (!tokens) return Die(tokens.error().message);
    allowed = std::move(*tokens);
  }

  // Signals are blocked in every thread and taken by one watcher, so that no server
  // thread is interrupted half-way through an answer.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  ScanServer server(options, std::move(allowed));
  Result<int> port = server.Bind();
  if (!port) return Die(port.error().message);
  bool ipv6 = options.host.find(':') != std::string::npos;
  std::printf("listening on http://%s%s%s:%d\n", ipv6 ? "[" : "", options.host.c_str(), ipv6 ? "]" : "", *port);
  std::fflush(stdout);

  std::jthread watcher([&server, signals](std::stop_token stop) {
    timespec tick{0, 100 * 1000 * 1000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&signals, nullptr, &tick) > 0) {
        server.Stop();
        return;
      }
    }
  });
  Status ran = server.Run();
  watcher.request_stop();
  watcher.join();
  server.Stop();
  if (!ran) return Die(ran.error().message);
  return 0;
}
