#ifndef KAVELO_API_CLIENT_H_
#define KAVELO_API_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "api/answer_store.h"
#include "api/body_coding.h"
#include "api/http_transport.h"
#include "api/submit_throttle.h"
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
// regardless go where SetOutput says.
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
  // Where a compressed body too large for memory is kept while it is sent.
  void SetSpillDir(std::string dir);
  // Proxies and trusted certificate authorities (the defaults: none, and the system's).
  void SetNetwork(NetworkSettings network);
  // Whether bodies go out compressed; clients that send for one run at once share it,
  // so that what one learns of the service holds for all.
  void ShareBodyCoding(std::shared_ptr<BodyCodingChoice> coding);
  // Answers kept from earlier runs: Submit sends nothing for a body found there, and
  // keeps every answer it gets. None by default.
  void SetAnswerStore(std::shared_ptr<AnswerStore> store);
  // The limit of a run's submissions in flight, which overloaded answers (429, 503)
  // lower and delay; shared by the clients that send at once. None by default.
  void ShareThrottle(std::shared_ptr<SubmitThrottle> throttle);
  // Where the lines the client prints go: handed to `output` while it is set, so that
  // whoever drives the client decides where they are shown (a client sending beside
  // others keeps them to be shown in order later); standard output when null (the
  // default).
  using Output = std::function<void(std::string_view text)>;
  void SetOutput(Output output);
  // A client for another thread of the same run: the same service, token and settings,
  // sharing what the run learns (body coding, throttle, stored answers), with a
  // connection of its own.
  std::unique_ptr<Client> Fork() const;

  // Called with the scan's identifier as soon as the service has accepted a submission
  // for asynchronous processing (202, or a processing notice), before polling starts: the
  // caller can record the scan so that it survives an interruption.
  using AcceptedHook = std::function<void(const std::string& scanID)>;

  // Submits one file, retrying transient failures, and follows an asynchronous answer
  // through polling. The caller fills the result's FilePath.
  Result<ScanResult> Scan(const ASTResult& ast, const std::string& path);
  // The same for a request body written already (the path inside it): the stored
  // answer when there is one; else warns when it is large, then submits it with
  // retries. A stored answer is a finished scan, so `accepted` is called only for an
  // upload.
  Result<ScanResult> Submit(BodyView body, const AcceptedHook& accepted = {});
  // Polls a scan submitted earlier, without submitting anything or retrying.
  Result<ScanResult> ResumeScan(const std::string& scanID);

  const std::string& baseURL() const { return baseURL_; }
  Duration timeout() const { return timeout_; }

  // The steps of Scan and ResumeScan, public so that they can be exercised one by one.

  // One submission exchange of a serialised request.
  Result<ScanResult> performScan(BodyView body, const AcceptedHook& accepted = {});
  // The same, with the body's bytes sent in the zstd form `packed`; a 415 answer sets
  // `refused` (and fails like any other status).
  Result<ScanResult> performScan(BodyView body, BodyView packed, bool* refused,
                                 const AcceptedHook& accepted = {});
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
  void Print(const std::string& text) const;
  void Verbose(const std::string& line) const;
  double RandomUnit();
  // One exchange of `body`, compressed once the service has said it reads zstd (the
  // compressed form is made on first use and kept in `packed` for the retries), and
  // sent again uncompressed when the service refuses it.
  Result<ScanResult> SendOnce(BodyView body, std::optional<RequestBody>& packed,
                              const AcceptedHook& accepted);
  // A 429 or 503: the wait it asks for, and the run's throttle told.
  void NoteOverload(const HttpResponse& response);

  std::string baseURL_;
  std::string token_;
  HttpTransport http_;
  Duration timeout_ = DEFAULT_TIMEOUT;
  bool verbose_ = false;
  bool progress_ = true;
  Timing timing_;
  std::mt19937_64 random_;
  std::shared_ptr<BodyCodingChoice> coding_ = std::make_shared<BodyCodingChoice>();
  BodyCompressor compressor_;
  std::string spill_dir_ = "/tmp";
  NetworkSettings network_;
  std::shared_ptr<AnswerStore> answers_;
  std::shared_ptr<SubmitThrottle> throttle_;
  // The throttle's limit when the current attempt began, and the wait the last
  // overloaded answer asked for.
  int seen_limit_ = 0;
  Duration asked_wait_{0};
  Output output_;
};

}  // namespace kavelo

#endif  // KAVELO_API_CLIENT_H_
