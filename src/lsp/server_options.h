#ifndef KAVELO_LSP_SERVER_OPTIONS_H_
#define KAVELO_LSP_SERVER_OPTIONS_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "project/project_file.h"
#include "scan/scan_settings.h"

namespace kavelo {

// What the shell hands the language server: the values it read from the process's
// surroundings, so that the server reads no variable itself.
struct ServerOptions {
  // Named in the answer to initialize.
  std::string version;
  // Where ".kavelo/config", the stored token, lives.
  std::string home;
  // The service's base URL.
  std::string api_url;
  // KAVELO_TOKEN; "" uses the stored token.
  std::string token;
  // Where the service's answers are kept by default so that an unchanged buffer costs
  // no upload; "" keeps none. A project file's `cache` names another folder.
  std::string cache_dir;
  // The machine's settings (spill folder); a project file adds exclude and disable.
  ScanSettings scan;
  // The flags a project file may set: those of `kavelo scan`, so that a file that
  // configures the command configures the editor too and is never refused here.
  std::vector<ProjectFlag> project_flags;
  // The pause in typing after which a changed buffer is scanned.
  std::chrono::milliseconds typing_pause{500};
  // The largest message taken; a buffer's text travels in one, so this bounds the
  // largest file the editor can have scanned.
  size_t max_message_bytes = size_t{64} << 20;
};

}  // namespace kavelo

#endif  // KAVELO_LSP_SERVER_OPTIONS_H_
