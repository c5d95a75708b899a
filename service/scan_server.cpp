#include "service/scan_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "service/answers.h"
#include "service/request_log.h"
#include "service/rules.h"
#include "service/score.h"

namespace kavelo::service {
namespace {

constexpr char kJson[] = "application/json";

// Set by the pre-routing handler, read by the logger: both run on the thread that
// serves the request.
thread_local std::chrono::steady_clock::time_point request_start;

const char* StatusText(int status) {
  switch (status) {
    case 400: return "bad request";
    case 404: return "not found";
    case 405: return "method not allowed";
    case 413: return "request body too large";
    case 414: return "request URI too long";
    default: return status >= 500 ? "internal server error" : "request failed";
  }
}

void Answer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, kJson);
}

// The scan identifier of a status query's head, read as the router reads the path
// (query dropped, escapes decoded by the library's own decoder), or nothing for any
// other request.
std::optional<std::string> StatusQueryID(const RequestHead& head) {
  constexpr std::string_view kPrefix = "/scan/";
  if (head.method != "GET") return std::nullopt;
  const std::string path =
      httplib::detail::decode_url(std::string(head.target.substr(0, head.target.find('?'))), false);
  if (!path.starts_with(kPrefix) || path.find('/', kPrefix.size()) != std::string::npos) {
    return std::nullopt;
  }
  return path.substr(kPrefix.size());
}

}  // namespace

std::string ScanToBody(const ScanInput& input, std::string_view scan_id) {
  std::vector<Finding> findings = FindIssues(input);
  return ResultBody(scan_id, ScoreFindings(findings), findings);
}

ScanServer::ScanServer(ServiceOptions options, std::optional<TokenList> allowed)
    : options_(std::move(options)),
      allowed_(std::move(allowed)),
      store_(ScanStore::Limits{options_.keep_results, options_.keep_for, [] { return ScanStore::Clock::now(); }}),
      failures_left_(options_.fail_next),
      http_(options_.header_limit, GrowingPool::Limits{.max_threads = options_.connection_threads}),
      work_(options_.workers, options_.max_queued, options_.max_queued_bytes) {
  http_.set_payload_max_length(options_.max_body);
  // An idle kept-alive connection is closed after this long.
  http_.set_keep_alive_timeout(1);
  // A status query for a scan still running waits for it off the threads, so that any
  // number of such queries cannot keep others from being answered.
  http_.SetWaitPolicy(
      [this](const RequestHead& head) -> std::optional<ConnectionServer::ReadyTest> {
        std::optional<std::string> id = StatusQueryID(head);
        if (!id) return std::nullopt;
        // Only an accepted caller learns, by waiting, that a scan is running.
        if (!CheckAuthorization(head.authorization, allowed_ ? &*allowed_ : nullptr)) {
          return std::nullopt;
        }
        if (store_.Wait(*id, Duration::zero()).state != ScanStore::State::kRunning) return std::nullopt;
        return [this, id = *id] {
          return stop_.stopped() || store_.Wait(id, Duration::zero()).state != ScanStore::State::kRunning;
        };
      },
      options_.wait_limit);
  http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
    request_start = std::chrono::steady_clock::now();
    // A request refused as it arrived (a malformed head, a body whose end is
    // ambiguous or too far) is answered without its body, and nothing after it on the
    // connection is read.
    if (const RequestFault* fault = ConnectionServer::RequestFaultFound()) {
      Answer(res, fault->status, ErrorBody(fault->message));
      res.set_header("Connection", "close");
      ConnectionServer::CloseAfterAnswer();
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The body is read here rather than by the library, which would parse a body sent
  // as a form (curl's default type) and refuse one above a few kilobytes.
  http_.Post("/scan", [this](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& read) {
    const std::optional<BodyCoding> coding = ReadBodyCoding(req.get_header_value("Content-Encoding"));
    if (!coding || !options_.encodings.Reads(*coding)) {
      // The whole request is in, so nothing of its body can be taken for the next one.
      // RFC 7694: the refusal names the codings that would have been read.
      const std::string accepted = Advertisement();
      Answer(res, 415, ErrorBody("unsupported content encoding: " + req.get_header_value("Content-Encoding")));
      res.set_header("Accept-Encoding", accepted.empty() ? "identity" : accepted);
      return;
    }
    // The whole request arrived before this handler runs: a plain body framed by its
    // length is read where it lies instead of being copied.
    if (coding == BodyCoding::kIdentity) {
      if (std::optional<std::string_view> body = ConnectionServer::LengthBody()) {
        return Submit(req, *body, *coding, res);
      }
    }
    // The library undoes gzip as it reads; zstd is undone here.
    std::string body;
    bool overflow = false;
    auto keep = [&](std::string_view piece) {
      overflow = overflow || piece.size() > options_.max_body - body.size();
      if (!overflow) body.append(piece);
      return !overflow;
    };
    ZstdBodyDecoder zstd;
    bool damaged = false;
    // Decoding stops at the limit: a few megabytes of gzip or zstd can unpack to
    // gigabytes, which would cost minutes of work just to be dropped.
    bool complete = read([&](const char* data, size_t length) {
      if (coding != BodyCoding::kZstd) return keep(std::string_view(data, length));
      damaged = !zstd.Feed(std::string_view(data, length), keep) && !overflow;
      return !damaged && !overflow;
    });
    if (overflow) return Answer(res, 413, ErrorBody(StatusText(413)));
    if (damaged || (complete && coding == BodyCoding::kZstd && !zstd.Complete())) {
      return Answer(res, 400, ErrorBody("the request body is not valid zstd"));
    }
    if (!complete) {
      // Where the next request would begin is unknown.
      ConnectionServer::CloseAfterAnswer();
      return Answer(res, 400, ErrorBody("the request body could not be read"));
    }
    Submit(req, body, *coding, res);
  });
  http_.Get(R"(/scan/([^/]*))",
            [this](const httplib::Request& req, httplib::Response& res) { HandleStatus(req, res); });
  // Failures that never reach a handler (unknown route, 413) still answer in JSON.
  http_.set_error_handler([this](const httplib::Request&, httplib::Response& res) {
    // A head the library could not read either was refused as it arrived too; the
    // reason is more use to the client than the status alone, and the connection is
    // closed after it.
    const RequestFault* fault = ConnectionServer::RequestFaultFound();
    if (res.body.empty() && fault != nullptr && res.status == fault->status) {
      res.set_header("Connection", "close");
      res.set_content(ErrorBody(fault->message), kJson);
    }
    if (res.body.empty()) {
      res.set_content(ErrorBody(StatusText(res.status)), kJson);
    }
    Advertise(res);
  });
  // Every answer tells the client which codings its request bodies may use (RFC 7694),
  // so that it can compress from its next request on.
  http_.set_post_routing_handler([this](const httplib::Request&, httplib::Response& res) {
    Advertise(res);
  });
  http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });
}

ScanServer::~ScanServer() { Stop(); }

std::string ScanServer::Advertisement() const {
  return options_.advertise ? *options_.advertise : options_.encodings.Advertisement();
}

void ScanServer::Advertise(httplib::Response& res) const {
  if (res.has_header("Accept-Encoding")) return;
  if (std::string value = Advertisement(); !value.empty()) res.set_header("Accept-Encoding", value);
}

void ScanServer::Submit(const httplib::Request& req, std::string_view body, BodyCoding coding,
                        httplib::Response& res) {
  {
    // Fault injection: a service that takes only so many submissions at once.
    const int at_once = ++submissions_;
    if (options_.overload_above > 0 && at_once > options_.overload_above) {
      Answer(res, 429, ErrorBody("too many submissions at once"));
    } else {
      HandleSubmit(req, body, res);
    }
    --submissions_;
  }
  if ((res.status == 429 || res.status == 503) && options_.retry_after >= 0) {
    res.set_header("Retry-After", std::to_string(options_.retry_after));
  }
  if (!options_.record_bodies.empty() && (res.status == 200 || res.status == 202)) {
    RecordBody(body, coding);
  }
}

void ScanServer::RecordBody(std::string_view body, BodyCoding coding) {
  static constexpr const char* kNames[] = {"identity", "gzip", "zstd"};
  char name[64];
  std::snprintf(name, sizeof name, "/%06d-%s.json", recorded_.fetch_add(1),
                kNames[static_cast<int>(coding)]);
  const std::string path = options_.record_bodies + name;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(body.data(), 1, body.size(), f);
    std::fclose(f);
  }
}

Result<int> ScanServer::Bind() {
  int port = options_.port;
  if (port == 0) {
    port = http_.bind_to_any_port(options_.host);
    if (port < 0) return Fail("cannot listen on " + options_.host + ": no free port");
  } else if (!http_.bind_to_port(options_.host, port)) {
    return Fail("cannot listen on " + options_.host + ":" + std::to_string(port));
  }
  bound_ = true;
  return port;
}

Status ScanServer::Run() {
  if (!bound_) return Fail("the service is not bound to a port");
  run_entered_ = true;
  if (!stop_.stopped()) http_.listen_after_bind();
  run_returned_ = true;
  return {};
}

void ScanServer::Stop() {
  stop_.Stop();
  store_.Shutdown();
  while (run_entered_ && !run_returned_ && !http_.is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  http_.stop();
  work_.Stop();
}

bool ScanServer::Authorized(const httplib::Request& req, httplib::Response& res) {
  Status auth = CheckAuthorization(req.get_header_value("Authorization"),
                                   allowed_ ? &*allowed_ : nullptr);
  if (auth) return true;
  res.set_header("WWW-Authenticate", "Bearer");
  Answer(res, 401, ErrorBody(auth.error().message));
  return false;
}

bool ScanServer::TakeInjectedFailure() {
  std::lock_guard lock(faults_mu_);
  if (failures_left_ <= 0) return false;
  failures_left_--;
  return true;
}

void ScanServer::HandleSubmit(const httplib::Request& req, std::string_view body, httplib::Response& res) {
  if (!Authorized(req, res)) return;
  if (!stop_.WaitFor(options_.delay)) return Answer(res, 503, ErrorBody("the service is stopping"));
  if (TakeInjectedFailure()) return Answer(res, options_.fail_status, ErrorBody("injected failure"));

  Result<ScanInput> input = ReadScanRequest(body);
  if (!input) return Answer(res, 400, ErrorBody("invalid scan request: " + input.error().message));

  bool large = body.size() > options_.async_threshold;
  if (!large && !options_.processing_notice) {
    std::string id = store_.Start();
    std::string body = ScanToBody(*input, id);
    store_.Finish(id, body);
    return Answer(res, 200, body);
  }

  std::string id = store_.Start();
  auto shared = std::make_shared<ScanInput>(std::move(*input));
  bool queued = work_.Submit(
      [this, id, shared] {
        if (!stop_.WaitFor(options_.scan_delay)) return;
        store_.Finish(id, ScanToBody(*shared, id));
      },
      body.size());
  if (!queued) {
    store_.Drop(id);
    return Answer(res, 503, ErrorBody("too many scans in progress: try again later"));
  }
  if (large) return Answer(res, 202, AcceptanceBody(id));
  Answer(res, 200, ProcessingBody(id));
}

void ScanServer::HandleStatus(const httplib::Request& req, httplib::Response& res) {
  if (!Authorized(req, res)) return;
  if (!stop_.WaitFor(options_.delay)) return Answer(res, 503, ErrorBody("the service is stopping"));
  std::string id = req.matches[1];
  // A query that already waited its limit off the threads does not wait again.
  ScanStore::Lookup found =
      store_.Wait(id, ConnectionServer::WaitedOut() ? Duration::zero() : options_.wait_limit);
  switch (found.state) {
    case ScanStore::State::kFinished: return Answer(res, 200, found.body);
    case ScanStore::State::kUnknown: return Answer(res, 404, ErrorBody("unknown scan id: " + id));
    case ScanStore::State::kRunning:
      if (stop_.stopped()) return Answer(res, 503, ErrorBody("the service is stopping"));
      return Answer(res, 504, ErrorBody("scan " + id + " still running after " +
                                        FormatDuration(options_.wait_limit)));
  }
}

void ScanServer::Log(const httplib::Request& req, const httplib::Response& res) {
  if (options_.log == nullptr) return;
  Duration took{0};
  if (request_start != std::chrono::steady_clock::time_point{}) {
    took = std::chrono::steady_clock::now() - request_start;
    request_start = {};
  }
  size_t bytes_in = req.body.size();
  if (bytes_in == 0 && req.has_header("Content-Length")) {
    bytes_in = static_cast<size_t>(req.get_header_value<uint64_t>("Content-Length"));
  }
  std::string line = RequestLogLine(std::chrono::system_clock::now(), req.method, req.path, res.status,
                                    bytes_in, res.body.size(), took);
  std::fwrite(line.data(), 1, line.size(), options_.log);
  std::fflush(options_.log);
}

}  // namespace kavelo::service
