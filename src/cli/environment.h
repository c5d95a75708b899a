#ifndef KAVELO_CLI_ENVIRONMENT_H_
#define KAVELO_CLI_ENVIRONMENT_H_

#include <functional>
#include <string>

#include "api/network_settings.h"
#include "scan/scan_settings.h"
#include "state/timestamp.h"

namespace kavelo {

// Everything the program takes from its surroundings besides its arguments and files,
// read once by the shell. Code below the shell gets these values passed down and never
// reads a variable itself, so that tests build an Environment instead of changing the
// process's own.
struct Environment {
  // Where ".kavelo" lives: HOME when set and not empty, else the user database's entry,
  // else "" (the current directory).
  std::string home;
  // The service's base URL: KAVELO_API_URL when set and not empty, else the default.
  std::string api_url;
  // Whether styles are written: standard output is a character device and NO_COLOR is
  // unset or empty.
  bool styled_output = false;
  // KAVELO_TOKEN, the token of scan and resume when not empty ("" when unset).
  std::string token;
  // The user's cache folder: XDG_CACHE_HOME when it is an absolute path, else
  // HOME/.cache, else "" (none).
  std::string cache_home;
  // KAVELO_SCAN_WORKERS and TMPDIR.
  ScanSettings scan;
  // Proxies (http_proxy, HTTPS_PROXY, NO_PROXY, ...) and trusted certificate
  // authorities (SSL_CERT_FILE, SSL_CERT_DIR).
  NetworkSettings network;
  // The wall clock, for the age of stored scans.
  std::function<Timestamp()> now;
};

// Reads the process's environment and standard output as they are at the call.
Environment ReadEnvironment();

}  // namespace kavelo

#endif  // KAVELO_CLI_ENVIRONMENT_H_
