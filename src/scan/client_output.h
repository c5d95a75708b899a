#ifndef KAVELO_SCAN_CLIENT_OUTPUT_H_
#define KAVELO_SCAN_CLIENT_OUTPUT_H_

#include "api/client.h"
#include "scan/scan_observer.h"

namespace kavelo {

// While it lives, what `client` prints goes to `observer` as ClientText instead of
// standard output, so that nothing the engine drives writes to the console itself.
class ClientOutput {
 public:
  ClientOutput(Client& client, ScanObserver& observer) : client_(client) {
    client_.SetOutput([&observer](std::string_view text) { observer.ClientText(text); });
  }
  ~ClientOutput() { client_.SetOutput(nullptr); }
  ClientOutput(const ClientOutput&) = delete;
  ClientOutput& operator=(const ClientOutput&) = delete;

 private:
  Client& client_;
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_CLIENT_OUTPUT_H_
