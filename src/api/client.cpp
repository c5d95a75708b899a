#include "api/client.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

#include "api/client_errors.h"
#include "api/retry_policy.h"
#include "api/scan_request.h"
#include "api/scan_response.h"
#include "api/scan_urls.h"
#include "base/service_urls.h"
#include "base/terminal_text.h"

namespace kavelo {
namespace {

// Differently on every run: back-off jitter exists to spread clients that failed at the
// same moment, which a fixed seed would undo.
std::mt19937_64 SeededEngine() {
  const auto now = static_cast<uint64_t>(
      std::chrono::system_clock::now().time_since_epoch().count());
  std::vector<uint32_t> seed = {static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                                static_cast<uint32_t>(getpid())};
  try {
    std::random_device device;
    for (int i = 0; i < 4; i++) seed.push_back(device());
  } catch (const std::exception&) {
    // The clock and the process id still differ between runs.
  }
  std::seed_seq seq(seed.begin(), seed.end());
  return std::mt19937_64(seq);
}

Client::Timing RealTiming() {
  return {[] { return Client::Clock::now(); },
          [](Duration d) {
            if (d > Duration::zero()) std::this_thread::sleep_for(d);
          }};
}

}  // namespace

std::string getAPIURL(const char* value) {
  if (value == nullptr || *value == '\0') return kDefaultAPIURL;
  return value;
}

Client::Client(std::string token, std::string baseURL)
    : baseURL_(std::move(baseURL)), token_(std::move(token)), timing_(RealTiming()),
      random_(SeededEngine()) {
  http_.SetTimeout(timeout_);
}

void Client::SetTimeout(Duration timeout) {
  timeout_ = timeout;
  http_.SetTimeout(timeout);
}

void Client::SetVerbose(bool verbose) { verbose_ = verbose; }

void Client::SetTiming(Timing timing) { timing_ = std::move(timing); }

void Client::SetSpillDir(std::string dir) { spill_dir_ = std::move(dir); }

void Client::SetNetwork(NetworkSettings network) {
  network_ = network;
  http_.SetNetwork(std::move(network));
}

void Client::ShareBodyCoding(std::shared_ptr<BodyCodingChoice> coding) {
  coding_ = std::move(coding);
}

void Client::Print(const std::string& text) const {
  if (output_) {
    output_(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void Client::SetOutput(Output output) { output_ = std::move(output); }

void Client::ShareThrottle(std::shared_ptr<SubmitThrottle> throttle) {
  throttle_ = std::move(throttle);
}

std::unique_ptr<Client> Client::Fork() const {
  auto fork = std::make_unique<Client>(token_, baseURL_);
  fork->SetTimeout(timeout_);
  fork->SetVerbose(verbose_);
  fork->SetProgress(progress_);
  fork->SetTiming(timing_);
  fork->SetSpillDir(spill_dir_);
  fork->SetNetwork(network_);
  fork->ShareBodyCoding(coding_);
  fork->SetAnswerStore(answers_);
  fork->ShareThrottle(throttle_);
  return fork;
}

void Client::Verbose(const std::string& line) const {
  if (verbose_) Print(line);
}

double Client::RandomUnit() {
  // The top 53 bits as a fraction: uniform in [0, 1), never 1.
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

Duration Client::calculateBackoffDelay(int attempt) {
  const double u1 = RandomUnit();
  const double u2 = RandomUnit();
  return BackoffDelay(attempt, u1, u2);
}

Result<ScanResult> Client::Scan(const ASTResult& ast, const std::string& path) {
  const std::string body = WriteScanRequest(ast, path);
  return Submit(body);
}

void Client::SetAnswerStore(std::shared_ptr<AnswerStore> store) { answers_ = std::move(store); }

Result<ScanResult> Client::Submit(BodyView body, const AcceptedHook& accepted) {
  std::string key;
  if (answers_) {
    if (std::optional<ScanResult> kept = answers_->Find(body, &key)) {
      const size_t findings = kept->Findings ? kept->Findings->size() : 0;
      Verbose("✅ Cached result: ID=" + VisibleText(kept->ScanID) + ", Score=" +
              std::to_string(kept->Score) + ", Findings=" + std::to_string(findings) + "\n");
      return std::move(*kept);
    }
  }
  if (std::string warning = LargeBodyWarning(body.size); !warning.empty()) {
    Print(warning);
  }
  Result<ScanResult> result = scanWithRetry(body, accepted);
  if (result && throttle_) throttle_->GotThrough();
  if (result && !key.empty()) {
    // A lost entry costs only an upload next time.
    if (Status kept = answers_->Keep(key, *result); !kept) {
      Verbose("⚠️  Warning: " + kept.error().message + "\n");
    }
  }
  return result;
}

void Client::NoteOverload(const HttpResponse& response) {
  std::optional<Duration> asked =
      ReadRetryAfter(response.retry_after, std::chrono::system_clock::now());
  // Honoured up to the client's own time limit: a service cannot park a run for good.
  const Duration cap = timeout_ > Duration::zero() ? timeout_ : DEFAULT_TIMEOUT;
  asked_wait_ = std::min(asked.value_or(Duration::zero()), cap);
  if (throttle_) throttle_->Overloaded(seen_limit_, asked_wait_, SubmitThrottle::Clock::now());
}

Result<ScanResult> Client::SendOnce(BodyView body, std::optional<RequestBody>& packed,
                                    const AcceptedHook& accepted) {
  if (coding_->Compress()) {
    if (!packed) {
      Result<RequestBody> made = compressor_.Compress(body, spill_dir_);
      // Compression is only a saving: a body that cannot be compressed goes as it is.
      if (made) packed.emplace(std::move(*made));
    }
    if (packed) {
      bool refused = false;
      Result<ScanResult> result = performScan(body, packed->View(), &refused, accepted);
      if (!refused) return result;
      coding_->Refused();
    }
  }
  return performScan(body, accepted);
}

Result<ScanResult> Client::scanWithRetry(BodyView body, const AcceptedHook& accepted) {
  std::optional<RequestBody> packed;
  bool was_accepted = false;
  const AcceptedHook note_acceptance = [&](const std::string& scanID) {
    was_accepted = true;
    if (accepted) accepted(scanID);
  };
  Error last;
  for (int attempt = 0; attempt < MAX_RETRIES; attempt++) {
    if (attempt > 0) {
      Verbose("🔄 Retry attempt " + std::to_string(attempt + 1) + "/" +
              std::to_string(MAX_RETRIES) + "\n");
    }
    asked_wait_ = Duration::zero();
    Result<ScanResult> result = [&] {
      // A retry waits for its turn like a new submission: an overloaded service that
      // lowered the run's limit is not sent more at once by the attempts it refused.
      SubmitThrottle::Slot slot = throttle_ ? throttle_->Acquire() : SubmitThrottle::Slot();
      seen_limit_ = slot.seen();
      return SendOnce(body, packed, note_acceptance);
    }();
    if (result) return result;
    last = std::move(result.error());
    if (was_accepted || !isRetryableError(last)) return Fail(std::move(last));
    if (attempt < MAX_RETRIES - 1) {
      // An overloaded service's own word on when to come back counts when it is longer.
      const Duration delay = std::max(calculateBackoffDelay(attempt), asked_wait_);
      Verbose("⏳ Waiting " + FormatDuration(delay) + " before retry...\n");
      timing_.sleep(delay);
    }
  }
  return Fail("scan failed after " + std::to_string(MAX_RETRIES) + " attempts: " + last.message);
}

Result<ScanResult> Client::performScan(BodyView body, const AcceptedHook& accepted) {
  return performScan(body, {}, nullptr, accepted);
}

Result<ScanResult> Client::performScan(BodyView body, BodyView packed, bool* refused,
                                       const AcceptedHook& accepted) {
  const std::string url = SubmissionURL(baseURL_);
  if (Status built = CheckRequestURL(url); !built) {
    return Fail(built.error().Wrap("failed to create request: "));
  }
  Verbose("🌐 POST " + url + " (payload: " + std::to_string(body.size) + " bytes)\n");

  const Clock::time_point start = timing_.now();
  static constexpr long kReadBodyOf[] = {200, 202};
  // The payload line gives the body's own length, compressed or not, so that it reads
  // the same whatever the service accepts.
  const bool compressed = refused != nullptr;
  HttpRequest request{"POST", url, compressed ? packed : body, token_, kReadBodyOf,
                      compressed ? "zstd" : ""};
  Result<HttpResponse> sent = http_.Send(request);
  const Duration elapsed = timing_.now() - start;
  if (!sent) {
    const Error& failure = sent.error();
    if (isTimeoutError(failure)) {
      // The transport's text tells a connection that never came from a slow answer;
      // only the first says that the service cannot be reached.
      const bool connecting = failure.message.find("onnection timed out") != std::string::npos;
      return Fail(NetworkError("timeout", "request timeout after " + FormatDuration(elapsed) +
                                              " (configured: " + FormatDuration(timeout_) + ")" +
                                              (connecting ? std::string(" ") + kConnectTimeoutPhrase
                                                          : std::string())));
    }
    if (isNetworkError(failure)) {
      return Fail(NetworkError("network", "network error: " + failure.message));
    }
    return Fail(failure.Wrap("request failed: "));
  }
  const HttpResponse& response = *sent;
  const long code = response.status_code;
  coding_->Heard(response.accept_encoding);
  if (code == 429 || code == 503) NoteOverload(response);
  // Refused for its coding: the caller sends the same body again as it is.
  if (code == 415 && compressed) *refused = true;
  Verbose("📡 Response: " + std::to_string(code) + " " + VisibleText(response.status_text) +
          " (took " + FormatDuration(elapsed) + ")\n");

  switch (code) {
    case 200:
      break;
    case 202:
      return handleAsyncScan(response, accepted);
    case 400:
      return Fail("invalid request: AST format may be corrupted. Try scanning a different file");
    case 401:
      return Fail(AuthError("authentication failed: invalid token. Run 'kavelo init' to reconfigure"));
    case 500:
      return Fail(ServiceError(
          "internal", "scanner service error: internal server error. Contact support if this persists",
          true));
    case 502:
    case 503:
    case 504:
      return Fail(ServiceError("unavailable",
                               "scanner service unavailable (HTTP " + std::to_string(code) +
                                   "). Service may be temporarily down",
                               true));
    case 403:
      // The same text as any other status, but a kind of its own: a token that may not
      // scan is refused for every file alike (see isRefusedTokenError).
      return Fail(ServiceError("forbidden", "scanner service error: unexpected status 403", false));
    default:
      // 429 asks to come back later, like a 503.
      return Fail(ServiceError("unknown",
                               "scanner service error: unexpected status " + std::to_string(code),
                               code >= 500 || code == 429));
  }

  Result<Json> object = response.body_error.empty()
                            ? ReadResponseObject(response.body)
                            : Result<Json>(Fail(response.body_error));
  if (!object) {
    return Fail("invalid response format: " + object.error().message +
                ". The scanner service may be experiencing issues");
  }
  if (IsProcessingNotice(*object)) {
    auto id = object->find("scan_id");
    if (id == object->end() || !id->is_string()) {
      return Fail("invalid response format: async scan response without a scan_id text");
    }
    const std::string scan_id = id->get<std::string>();
    Verbose("🔄 Async scan initiated: " + VisibleText(scan_id) + "\n");
    if (accepted) accepted(scan_id);
    return pollScanStatus(scan_id);
  }
  Result<ScanResult> result = ReadScanResult(*object, IntegerForm::kViaDouble);
  if (!result) return Fail(result.error().Wrap("invalid response format: "));
  const size_t findings = result->Findings ? result->Findings->size() : 0;
  Verbose("✅ Scan complete: ID=" + VisibleText(result->ScanID) +
          ", Score=" + std::to_string(result->Score) + ", Findings=" + std::to_string(findings) +
          "\n");
  return result;
}

}  // namespace kavelo
