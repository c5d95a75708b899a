#ifndef KAVELO_API_CLIENT_H_
#define KAVELO_API_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include "api/http_transport.h"
#include "api/scan_result.h"
#include "api/scan_status.h"
#include "ast/ast_result.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

inline constexpr Duration DEFAULT_TIMEOUT = std::chrono::seconds(300);

// The service's base URL from the value of KAVELO_API_URL (null when unset): the value
// unchanged when not empty, else the default base URL.
std::string getAPIURL(const char* value);

// The only connection to the scan service: submits parsed files, retries transient
// failures, and polls scans that the service finishes asynchronously. One per command
// run, used from one thread. Diagnostic lines (verbose) and the few lines printed
// regardless go to standard output.
//
// Failures come back as errors of the kinds in client_errors.h (a transport failure,
// an error status, a refused token) or as plain errors.
class Client {
 public:
  using Clock = std::chrono::steady_clock;
  // How the client reads the time and waits, for back-off and polling. The default is
  // the monotonic clock and a real sleep; tests put in a clock that only moves when
  // slept on.
  struct Timing {
    std::function<Clock::time_point()> now;
    std::function<void(Duration)> sleep;
  };

  // Every request goes to baseURL (see getAPIURL), used unchanged.
  Client(std::string token, std::string baseURL);

  // The limit of each HTTP request and of polling. Zero or less leaves requests
  // unlimited, while polling then gives up at once.
  void SetTimeout(Duration timeout);
  void SetVerbose(bool verbose);
  // Whether polling shows its progress line (shown whatever the verbosity) once a scan
  // has run for a while; on by default.
  void SetProgress(bool progress) { progress_ = progress; }
  void SetTiming(Timing timing);

  // Called with the scan's identifier as soon as the service has accepted a submission
  // for asynchronous processing (202, or a processing notice), before polling starts: the
  // caller can record the scan so that it survives an interruption.
  using AcceptedHook = std::function<void(const std::string& scanID)>;

  // Submits one file, retrying transient failures, and follows an asynchronous answer
  // through polling. The caller fills the result's FilePath.
  Result<ScanResult> Scan(const ASTResult& ast, const std::string& path);
  // The same for a request body written already (the path inside it): warns when it is
  // large, then submits it with retries.
  Result<ScanResult> Submit(BodyView body, const AcceptedHook& accepted = {});
  // Polls a scan submitted earlier, without submitting anything or retrying.
  Result<ScanResult> ResumeScan(const std::string& scanID);

  const std::string& baseURL() const { return baseURL_; }
  Duration timeout() const { return timeout_; }

  // The steps of Scan and ResumeScan, public so that they can be exercised one by one.

  // One submission exchange of a serialised request.
  Result<ScanResult> performScan(BodyView body, const AcceptedHook& accepted = {});
  // Up to MAX_RETRIES exchanges of the same body, waiting between them. Once the service
  // has accepted the body, nothing is submitted again: a second submission would start a
  // second scan and lose the first one's identifier, so a failed poll is returned as it
  // is and the accepted scan is left to `resume`.
  Result<ScanResult> scanWithRetry(BodyView body, const AcceptedHook& accepted = {});
  // The wait after attempt number `attempt`, with fresh random jitter.
  Duration calculateBackoffDelay(int attempt);
  // Follows a 202 acceptance to the scan's outcome.
  Result<ScanResult> handleAsyncScan(const HttpResponse& response,
                                     const AcceptedHook& accepted = {});
  // Asks for the scan's status every two seconds until it is done or the limit ends.
  Result<ScanResult> pollScanStatus(const std::string& scanID);
  // One status query.
  Result<ScanStatus> getScanStatus(const std::string& scanID);

 private:
  // Lines printed whatever the verbosity, and those printed only when verbose.
  static void Print(const std::string& text);
  void Verbose(const std::string& line) const;
  double RandomUnit();

  std::string baseURL_;
  std::string token_;
  HttpTransport http_;
  Duration timeout_ = DEFAULT_TIMEOUT;
  bool verbose_ = false;
  bool progress_ = true;
  Timing timing_;
  std::mt19937_64 random_;
};

}  // namespace kavelo

#endif  // KAVELO_API_CLIENT_H_
