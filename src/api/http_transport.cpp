#include "api/http_transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "api/http_response_head.h"
#include "api/http_url.h"
#include "api/tls_context.h"
#include "api/transport_failure.h"

namespace kavelo {
namespace {

// How much of a request body is read from its file and sent at a time.
constexpr size_t kUploadPieceBytes = size_t{1} << 20;
// A body this small goes out in the same write as the head.
constexpr size_t kJoinedBodyBytes = size_t{64} << 10;
// The most bytes of one response head (status line and fields).
constexpr size_t kMaxHeadBytes = size_t{64} << 10;
// A redirect's body, read and dropped to keep the connection, up to this size.
constexpr uint64_t kMaxSkippedBody = uint64_t{1} << 20;
// A kept header value is cut to a length no honest header needs.
constexpr size_t kMaxKeptValue = 1024;
constexpr int kMaxRedirects = 10;

std::unexpected<Error> Other(const std::string& detail) {
  return Fail(DescribeTransportFailure(TransportFault::kOther, 0, detail));
}

// An answer body as it arrives. Of a declared length, one block of that size; else blocks
// of 1 MiB, joined at the end. Growing one block by doubling would leave every smaller
// block behind in the heap (the program keeps freed memory for reuse): about twice the
// bound for a body that never ends.
class BodyBuffer {
 public:
  void Expect(size_t length) {
    blocks_.clear();
    size_ = 0;
    blocks_.emplace_back();
    blocks_.back().reserve(length);
  }
  void Append(const char* data, size_t n) {
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(kBlock);
      }
      std::string& block = blocks_.back();
      const size_t take = std::min(n, block.capacity() - block.size());
      block.append(data, take);
      data += take;
      n -= take;
      size_ += take;
    }
  }
  size_t size() const { return size_; }
  std::string Take() {
    std::string out;
    if (blocks_.size() == 1) {
      out = std::move(blocks_[0]);
    } else {
      out.reserve(size_);
      for (std::string& block : blocks_) {
        out += block;
        std::string().swap(block);
      }
    }
    blocks_.clear();
    size_ = 0;
    return out;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  std::vector<std::string> blocks_;
  size_t size_ = 0;
};

// Reads one response from a connection: heads, then the body as its framing says.
class ResponseReader {
 public:
  ResponseReader(HttpConnection& conn, const Deadline& deadline) : conn_(conn), deadline_(deadline) {}

  bool got_bytes() const { return got_bytes_; }
  // Whether the stream stopped exactly at the end of the response read.
  bool at_boundary() const { return pos_ == buf_.size() && !closed_; }

  // The next head, up to its blank line (which is consumed).
  Result<std::string> Head() {
    size_t searched = pos_;
    for (;;) {
      for (size_t i = std::max(searched, pos_); i < buf_.size(); i++) {
        if (buf_[i] != '\n') continue;
        // A blank line: "\n\n" or "\n\r\n".
        if ((i >= pos_ + 1 && buf_[i - 1] == '\n') ||
            (i >= pos_ + 2 && buf_[i - 1] == '\r' && buf_[i - 2] == '\n')) {
          std::string head = buf_.substr(pos_, i + 1 - pos_);
          pos_ = i + 1;
          return head;
        }
      }
      searched = buf_.size();
      if (buf_.size() - pos_ > kMaxHeadBytes) return Other("response head larger than 64 KiB");
      Result<bool> more = Fill();
      if (!more) return Fail(more.error());
      if (!*more) {
        return Other(got_bytes_ ? "the server closed the connection in the middle of its answer"
                                : "empty reply from the server " + conn_.peer());
      }
    }
  }

  // Passes the body's bytes to `sink`, which returns false to stop reading.
  using Sink = std::function<bool(const char*, size_t)>;
  Status Body(const BodyFraming& framing, const Sink& sink) {
    switch (framing.kind) {
      case BodyFraming::kNone:
        return {};
      case BodyFraming::kLength:
        return Exactly(framing.length, sink);
      case BodyFraming::kUntilClose:
        for (;;) {
          if (pos_ == buf_.size()) {
            Result<bool> more = Fill();
            if (!more) return Fail(more.error());
            if (!*more) return {};
          }
          if (!Deliver(buf_.size() - pos_, sink)) return {};
        }
      case BodyFraming::kChunked:
        for (;;) {
          Result<std::string> line = Line();
          if (!line) return Fail(line.error());
          Result<uint64_t> size = ChunkSize(*line);
          if (!size) return Other(size.error().message);
          if (*size == 0) break;
          if (Status read = Exactly(*size, sink); !read || stopped_) return read;
          Result<std::string> end = Line();
          if (!end) return Fail(end.error());
          if (*end != "\r\n" && *end != "\n") return Other("malformed chunk from the server");
        }
        // Trailer fields, up to the blank line.
        for (;;) {
          Result<std::string> line = Line();
          if (!line) return Fail(line.error());
          if (*line == "\r\n" || *line == "\n") return {};
        }
    }
    return {};
  }
  bool stopped() const { return stopped_; }

 private:
  // Reads more into the buffer; false at the end of the stream.
  Result<bool> Fill() {
    if (pos_ == buf_.size()) {
      buf_.clear();
      pos_ = 0;
    } else if (pos_ > kPiece) {
      buf_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t old = buf_.size();
    buf_.resize(old + kPiece);
    Result<size_t> n = conn_.Read(buf_.data() + old, kPiece, deadline_);
    buf_.resize(old + (n ? *n : 0));
    if (!n) return Fail(n.error());
    if (*n == 0) {
      closed_ = true;
      return false;
    }
    got_bytes_ = true;
    return true;
  }

  bool Deliver(size_t n, const Sink& sink) {
    const bool more = sink(buf_.data() + pos_, n);
    pos_ += n;
    if (!more) stopped_ = true;
    return more;
  }

  Status Exactly(uint64_t length, const Sink& sink) {
    while (length > 0) {
      if (pos_ == buf_.size()) {
        Result<bool> more = Fill();
        if (!more) return Fail(more.error());
        if (!*more) return Other("the server closed the connection before the body's end");
      }
      const size_t take = static_cast<size_t>(std::min<uint64_t>(length, buf_.size() - pos_));
      length -= take;
      if (!Deliver(take, sink)) return {};
    }
    return {};
  }

  Result<std::string> Line() {
    for (;;) {
      if (size_t eol = buf_.find('\n', pos_); eol != std::string::npos) {
        std::string line = buf_.substr(pos_, eol + 1 - pos_);
        pos_ = eol + 1;
        return line;
      }
      if (buf_.size() - pos_ > 4096) return Other("malformed chunk from the server");
      Result<bool> more = Fill();
      if (!more) return Fail(more.error());
      if (!*more) return Other("the server closed the connection before the body's end");
    }
  }

  static constexpr size_t kPiece = size_t{64} << 10;
  HttpConnection& conn_;
  const Deadline& deadline_;
  std::string buf_;
  size_t pos_ = 0;
  bool got_bytes_ = false;
  bool closed_ = false;
  bool stopped_ = false;
};

std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// The header values HTTP forbids (line breaks above all) would let a token inject
// headers of its own.
bool ValidHeaderValue(std::string_view value) {
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

std::string Kept(const ResponseHead& head, std::string_view name) {
  std::string value = head.Field(name).value_or("");
  if (value.size() > kMaxKeptValue) value.resize(kMaxKeptValue);
  return value;
}

bool IsRedirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

}  // namespace

struct HttpTransport::Hop {
  HttpUrl url;
  std::optional<ProxyRoute> proxy;
  std::string method;
  const BodyView* body = nullptr;  // null for a request without one
  std::string_view token;          // empty: no Authorization
  std::string_view content_encoding;
  std::span<const long> body_statuses;
  size_t max_body = 0;
  char* upload = nullptr;  // kUploadPieceBytes of room for a file's body

  // Where the connection of this hop leads: requests with the same key share one.
  std::string Key() const {
    if (!proxy) return url.scheme + "://" + url.authority(true);
    std::string key = "proxy " + proxy->url.authority(true) + " " + proxy->authorization;
    if (url.secure()) key += " tunnel " + url.authority(true);
    return key;
  }
  bool Wanted(long code) const {
    if (body_statuses.empty()) return true;
    return std::find(body_statuses.begin(), body_statuses.end(), code) != body_statuses.end();
  }
};

Status CheckRequestURL(std::string_view url) {
  if (Result<HttpUrl> parsed = ParseHttpUrl(url); !parsed) {
    return Fail("invalid URL \"" + std::string(url) + "\": " + parsed.error().message);
  }
  return {};
}

HttpTransport::HttpTransport() = default;
HttpTransport::~HttpTransport() = default;

void HttpTransport::SetMaxBodyBytes(size_t limit) { max_body_bytes_ = limit; }

void HttpTransport::SetNetwork(NetworkSettings settings) {
  network_ = std::move(settings);
  tls_.reset();
  conn_.reset();
}

void HttpTransport::SetTimeout(Duration limit) {
  if (limit <= Duration::zero()) {
    timeout_ms_ = 0;
    return;
  }
  // Rounded up: a limit under a millisecond must not turn into "no limit".
  timeout_ms_ = static_cast<long>((limit.count() + 999999) / 1000000);
}

Result<std::unique_ptr<HttpConnection>> HttpTransport::Open(const Hop& hop, const Deadline& deadline) {
  const HttpUrl& to = hop.proxy ? hop.proxy->url : hop.url;
  Result<std::unique_ptr<HttpConnection>> conn = HttpConnection::Open(to.host, to.port, deadline);
  if (!conn || !hop.url.secure()) return conn;
  if (!tls_) {
    Result<TrustSource> trust = ChooseTrust(network_.ca_file, network_.ca_dir);
    if (!trust) return Fail(trust.error());
    Result<std::shared_ptr<TlsContext>> made = TlsContext::Make(*trust);
    if (!made) return Fail(made.error());
    tls_ = std::move(*made);
  }
  if (hop.proxy) {
    // A tunnel through the proxy: CONNECT, then TLS with the service inside it.
    const std::string target = hop.url.authority(true);
    std::string connect = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!hop.proxy->authorization.empty()) {
      connect += "Proxy-Authorization: " + hop.proxy->authorization + "\r\n";
    }
    connect += "\r\n";
    if (Status sent = (*conn)->Write(connect, deadline); !sent) return Fail(sent.error());
    ResponseReader reader(**conn, deadline);
    Result<std::string> text = reader.Head();
    if (!text) return Fail(text.error());
    Result<ResponseHead> head = ParseResponseHead(*text);
    if (!head) return Other(head.error().message);
    if (head->code < 200 || head->code > 299 || !reader.at_boundary()) {
      return Other("the proxy " + hop.proxy->url.authority(true) + " refused a tunnel to " + target +
                   ": " + head->status_text);
    }
  }
  if (Status tls = (*conn)->StartTls(tls_, hop.url.host, hop.url.ip_literal(), deadline); !tls) {
    return Fail(tls.error());
  }
  return conn;
}

Result<HttpResponse> HttpTransport::Exchange(const Hop& hop, const Deadline& deadline,
                                             std::string* location) {
  const bool absolute_form = hop.proxy && !hop.url.secure();
  std::string head = hop.method + " " + (absolute_form ? hop.url.text() : hop.url.target) +
                     " HTTP/1.1\r\nHost: " + hop.url.authority() + "\r\n";
  if (absolute_form && !hop.proxy->authorization.empty()) {
    head += "Proxy-Authorization: " + hop.proxy->authorization + "\r\n";
  }
  if (!hop.token.empty()) head += "Authorization: Bearer " + std::string(hop.token) + "\r\n";
  head += "Accept: */*\r\n";
  if (hop.body != nullptr) {
    head += "Content-Type: application/json\r\n";
    if (!hop.content_encoding.empty()) {
      head += "Content-Encoding: " + std::string(hop.content_encoding) + "\r\n";
    }
    head += "Content-Length: " + std::to_string(hop.body->size) + "\r\n";
  }
  head += "\r\n";
  const bool joined = hop.body != nullptr && hop.body->in_memory() && hop.body->size <= kJoinedBodyBytes;
  if (joined) head += hop.body->memory;

  const std::string key = hop.Key();
  // A kept connection that the server has since closed fails at once or gives no
  // answer at all: the request then goes again, once, over a new connection.
  for (int attempt = 0;; attempt++) {
    const bool reused = conn_ != nullptr && conn_key_ == key && !conn_->HasInput();
    if (!reused) {
      conn_.reset();
      Result<std::unique_ptr<HttpConnection>> opened = Open(hop, deadline);
      if (!opened) return Fail(opened.error());
      conn_ = std::move(*opened);
      conn_key_ = key;
    }
    HttpConnection& conn = *conn_;
    bool whole_request = true;
    Status sent = conn.Write(head, deadline);
    if (sent && hop.body != nullptr && !joined) {
      // In pieces: between them, an early answer (a refusal of the body) ends the upload.
      uint64_t offset = 0;
      while (sent && offset < hop.body->size) {
        if (conn.HasInput()) {
          whole_request = false;
          break;
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kUploadPieceBytes, hop.body->size - offset));
        if (hop.body->in_memory()) {
          sent = conn.Write(hop.body->memory.substr(offset, want), deadline);
        } else {
          const ssize_t n = ::pread(hop.body->fd, hop.upload, want, static_cast<off_t>(offset));
          if (n < 0 && errno == EINTR) continue;
          // The file is ours and its length known: running short is a failure, not the end.
          if (n <= 0) {
            conn_.reset();
            return Other("cannot read the request body from its file: " +
                         std::string(n < 0 ? std::strerror(errno) : "the file is shorter than its length"));
          }
          sent = conn.Write(std::string_view(hop.upload, static_cast<size_t>(n)), deadline);
          if (sent) offset += static_cast<uint64_t>(n);
          continue;
        }
        if (sent) offset += want;
      }
    }
    if (!sent) whole_request = false;

    // A server may answer before the body is in (and close the connection): its answer
    // counts more than the failed upload.
    ResponseReader reader(conn, deadline);
    std::optional<ResponseHead> parsed;
    bool again = false;
    while (!parsed && !again) {
      Result<std::string> text = reader.Head();
      if (!text) {
        conn_.reset();
        if (reused && attempt == 0 && !reader.got_bytes()) {
          again = true;
          break;
        }
        return Fail(!sent ? sent.error() : text.error());
      }
      Result<ResponseHead> one = ParseResponseHead(*text);
      if (!one) {
        conn_.reset();
        return Other(one.error().message);
      }
      if (one->code == 101) {
        conn_.reset();
        return Other("the server switched protocols unasked");
      }
      // Interim answers (100 Continue, 103 Early Hints) come before the real one.
      if (one->code >= 200) parsed = std::move(*one);
    }
    if (again) continue;
    const ResponseHead& answer = *parsed;

    HttpResponse response;
    response.status_code = answer.code;
    response.status_text = answer.status_text;
    response.accept_encoding = Kept(answer, "accept-encoding");
    response.retry_after = Kept(answer, "retry-after");
    Result<BodyFraming> framing = FramingOf(answer, hop.method);
    if (!framing) {
      conn_.reset();
      return Other(framing.error().message);
    }
    bool keep = whole_request && (answer.minor_version >= 1 ? !answer.FieldHas("connection", "close")
                                                            : answer.FieldHas("connection", "keep-alive"));
    auto finish = [&](Status read) {
      if (!read || reader.stopped() || !reader.at_boundary() || framing->kind == BodyFraming::kUntilClose) {
        keep = false;
      }
      if (!keep) conn_.reset();
    };

    std::optional<std::string> where = answer.Field("location");
    if (IsRedirect(answer.code) && where) {
      *location = *where;
      const bool small = framing->kind == BodyFraming::kNone ||
                         (framing->kind == BodyFraming::kLength && framing->length <= kMaxSkippedBody);
      if (!small) {
        conn_.reset();
        return response;
      }
      finish(reader.Body(*framing, [](const char*, size_t) { return true; }));
      return response;
    }
    if (!hop.Wanted(answer.code)) {
      // The caller judges this answer by its status alone; a body that stalls or never
      // ends must not delay it.
      if (framing->kind != BodyFraming::kNone && !(framing->kind == BodyFraming::kLength && framing->length == 0)) {
        keep = false;
      }
      finish({});
      return response;
    }
    if (framing->kind == BodyFraming::kLength && framing->length > hop.max_body) {
      conn_.reset();
      response.body_error = "response body larger than " + SizeText(hop.max_body);
      return response;
    }
    BodyBuffer body;
    bool too_large = false;
    bool out_of_memory = false;
    try {
      if (framing->kind == BodyFraming::kLength) body.Expect(static_cast<size_t>(framing->length));
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
    Status read = out_of_memory ? Status() : reader.Body(*framing, [&](const char* data, size_t n) {
      if (n > hop.max_body - body.size()) {
        too_large = true;
        return false;
      }
      try {
        body.Append(data, n);
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
        return false;
      }
      return true;
    });
    finish(read);
    if (out_of_memory) conn_.reset();
    if (too_large) {
      response.body_error = "response body larger than " + SizeText(hop.max_body);
    } else if (out_of_memory) {
      response.body_error = "out of memory reading the response body";
    } else if (!read) {
      response.body_error = "body cut short: " + read.error().message;
    } else {
      response.body = body.Take();
    }
    return response;
  }
}

Result<HttpResponse> HttpTransport::Send(const HttpRequest& request) {
  if (!ValidHeaderValue(request.bearer_token)) {
    return Fail("invalid header field value for \"Authorization\"");
  }
  Result<HttpUrl> first = ParseHttpUrl(request.url);
  if (!first) return Fail("invalid URL \"" + std::string(request.url) + "\": " + first.error().message);
  const Deadline deadline(timeout_ms_);
  if (request.method == "POST" && !request.body.in_memory() && !upload_) {
    upload_ = std::make_unique<char[]>(kUploadPieceBytes);
  }

  Hop hop;
  hop.url = *first;
  hop.method = std::string(request.method);
  hop.body = request.method == "POST" ? &request.body : nullptr;
  hop.content_encoding = request.content_encoding;
  hop.body_statuses = request.body_statuses;
  hop.max_body = max_body_bytes_;
  hop.upload = upload_.get();
  for (int redirects = 0;; redirects++) {
    Result<std::optional<ProxyRoute>> proxy = ProxyFor(network_, hop.url);
    if (!proxy) return Fail(proxy.error());
    hop.proxy = std::move(*proxy);
    // The token is for the service that was asked: another scheme, host or port does
    // not get it.
    hop.token = hop.url.same_origin(*first) ? request.bearer_token : std::string_view();
    std::string location;
    Result<HttpResponse> got = Exchange(hop, deadline, &location);
    if (!got || location.empty()) return got;

    if (redirects == kMaxRedirects) {
      return Other("stopped after " + std::to_string(kMaxRedirects) + " redirects");
    }
    Result<HttpUrl> next = ResolveLocation(hop.url, location);
    if (!next) {
      return Other("cannot follow the redirect to \"" + location + "\": " + next.error().message);
    }
    // From https, a redirect to plain http would send the body out in clear text.
    if (first->secure() && !next->secure()) {
      return Other("refused to follow a redirect from https to " + next->text());
    }
    const long code = got->status_code;
    if (code == 303 || ((code == 301 || code == 302) && hop.method == "POST")) {
      hop.method = "GET";
      hop.body = nullptr;
      hop.content_encoding = {};
    }
    hop.url = std::move(*next);
  }
}

}  // namespace kavelo
