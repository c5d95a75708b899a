#ifndef KAVELO_SERVICE_SCAN_SERVER_H_
#define KAVELO_SERVICE_SCAN_SERVER_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "base/error.h"
#include "service/background_work.h"
#include "service/body_coding.h"
#include "service/connection_server.h"
#include "service/scan_request.h"
#include "service/scan_store.h"
#include "service/service_options.h"
#include "service/stop_signal.h"
#include "service/token_check.h"

namespace kavelo::service {

// The scan service: POST /scan and GET /scan/{id} over HTTP.
//
// Typical use: Bind, then Run on one thread until another thread (a signal watcher,
// a test) calls Stop. Stop is thread-safe and may be called more than once.
class ScanServer {
 public:
  // `allowed` is the token allow-list, or nullopt to let in every well-formed token.
  ScanServer(ServiceOptions options, std::optional<TokenList> allowed);
  ~ScanServer();
  ScanServer(const ScanServer&) = delete;
  ScanServer& operator=(const ScanServer&) = delete;

  // Binds the listening socket and returns the port (the chosen one for port 0).
  Result<int> Bind();
  // Serves until Stop. Fails when Bind has not succeeded.
  Status Run();
  void Stop();

 private:
  void HandleSubmit(const httplib::Request& req, std::string_view body, httplib::Response& res);
  void HandleStatus(const httplib::Request& req, httplib::Response& res);
  bool Authorized(const httplib::Request& req, httplib::Response& res);
  bool TakeInjectedFailure();
  void Log(const httplib::Request& req, const httplib::Response& res);
  // The Accept-Encoding value of the answers, and putting it on one.
  std::string Advertisement() const;
  void Advertise(httplib::Response& res) const;
  // For tests of what clients send: the body as this service read it, in order of
  // arrival, named by its coding.
  void RecordBody(std::string_view body, BodyCoding coding);
  // A submission's body as read: fault injection around HandleSubmit, and the record.
  void Submit(const httplib::Request& req, std::string_view body, BodyCoding coding,
              httplib::Response& res);

  ServiceOptions options_;
  std::optional<TokenList> allowed_;
  StopSignal stop_;
  ScanStore store_;
  std::mutex faults_mu_;
  int failures_left_;
  std::atomic<int> recorded_{0};
  std::atomic<int> submissions_{0};  // being handled now
  ConnectionServer http_;
  bool bound_ = false;
  // Whether Run has been entered and whether it has returned: a Stop that comes
  // before the server listens must wait for it to listen, or the stop would be lost.
  std::atomic<bool> run_entered_{false};
  std::atomic<bool> run_returned_{false};
  // Last, so that its threads are joined before anything they use goes away.
  BackgroundWork work_;
};

// The answer body for a scanned file: the rules' findings and the score.
std::string ScanToBody(const ScanInput& input, std::string_view scan_id);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_SCAN_SERVER_H_
