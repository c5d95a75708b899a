#include "api/http_transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "api/reason_phrase.h"
#include "api/transport_failure.h"

namespace kavelo {
namespace {

// How much of a request body libcurl reads and sends at a time.
constexpr long kUploadPieceBytes = 1L << 20;

void GlobalInit() {
  // Process-wide and never undone: the state is reachable until exit.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An answer body as it arrives. Of a declared length, one block of that size; else blocks
// of 1 MiB, joined at the end. Growing one block by doubling would leave every smaller
// block behind in the heap (the program keeps freed memory for reuse): about twice the
// bound for a body that never ends.
class BodyBuffer {
 public:
  void Expect(size_t length) {
    Clear();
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
  void Clear() {
    blocks_.clear();
    size_ = 0;
  }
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
    Clear();
    return out;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  std::vector<std::string> blocks_;
  size_t size_ = 0;
};

// What the callbacks collect during one transfer, and what they decided about it.
struct Capture {
  CURL* handle = nullptr;
  std::span<const long> body_statuses;
  size_t max_body = 0;
  std::string status_line;  // of the last response: redirects and 1xx come before it
  bool has_location = false;
  std::string accept_encoding;  // of the last response, like the status line
  std::string retry_after;
  bool final_headers = false;       // the headers of the answer that ends the exchange are in
  bool stopped_at_headers = false;  // and its body was not wanted
  bool too_large = false;
  bool out_of_memory = false;
  BodyBuffer body;

  bool Wanted(long code) const {
    if (body_statuses.empty()) return true;
    for (long s : body_statuses) {
      if (s == code) return true;
    }
    return false;
  }
};

// Returning less than it was given makes libcurl end the transfer with a write error.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  const size_t n = size * count;
  if (n > capture->max_body - capture->body.size()) {
    capture->too_large = true;
    return 0;
  }
  try {
    capture->body.Append(data, n);
  } catch (const std::bad_alloc&) {
    // No exception may cross libcurl's C frames.
    capture->out_of_memory = true;
    return 0;
  }
  return n;
}

// The value of a header line ("Name: value\r\n"), trimmed, appended to what an earlier
// line of the same name gave (HTTP joins repeated fields with commas). A value is
// kept to a length no honest header needs. False only when memory ran out.
bool KeepHeaderValue(std::string_view line, std::string* out) {
  constexpr size_t kMaxKept = 1024;
  line.remove_prefix(line.find(':') + 1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.remove_suffix(1);
  }
  try {
    if (!out->empty()) out->append(", ");
    out->append(line.substr(0, kMaxKept - std::min(kMaxKept, out->size())));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
      capture->status_line = line;
    } catch (const std::bad_alloc&) {
      capture->out_of_memory = true;
      return 0;
    }
    capture->body.Clear();
    capture->has_location = false;
    capture->accept_encoding.clear();
    capture->retry_after.clear();
    capture->final_headers = false;
    return n;
  }
  if (StartsWithNoCase(line, "location:")) capture->has_location = true;
  if (StartsWithNoCase(line, "accept-encoding:")) {
    if (!KeepHeaderValue(line, &capture->accept_encoding)) capture->out_of_memory = true;
  }
  if (StartsWithNoCase(line, "retry-after:")) {
    if (!KeepHeaderValue(line, &capture->retry_after)) capture->out_of_memory = true;
  }
  if (line != "\r\n" && line != "\n") return n;

  // The blank line: this response's headers are complete.
  long code = 0;
  curl_easy_getinfo(capture->handle, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return n;  // interim; the real answer follows
  // libcurl follows it (or fails with too many redirects); its body is of no interest.
  if (code >= 300 && code < 400 && capture->has_location) return n;
  capture->final_headers = true;
  if (!capture->Wanted(code)) {
    capture->stopped_at_headers = true;
    return 0;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(capture->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > 0 && static_cast<uint64_t>(length) > capture->max_body) {
    capture->too_large = true;
    return 0;
  }
  if (length > 0) {
    try {
      capture->body.Expect(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
      capture->out_of_memory = true;
      return 0;
    }
  }
  return n;
}

std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A body kept in a file goes out through reads at an offset, so that libcurl can rewind
// it (a redirect that repeats the POST) without the body ever being in memory whole.
struct FileReader {
  const BodyView* body;
  uint64_t offset = 0;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* reader = static_cast<FileReader*>(user);
  const uint64_t left = reader->body->size - reader->offset;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(left, size * count));
  if (want == 0) return 0;
  for (;;) {
    ssize_t n = ::pread(reader->body->fd, buffer, want, static_cast<off_t>(reader->offset));
    if (n < 0 && errno == EINTR) continue;
    // The file is ours and its length known: running short is a failure, not the end.
    if (n <= 0) return CURL_READFUNC_ABORT;
    reader->offset += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
  }
}

int OnSeek(void* user, curl_off_t offset, int origin) {
  auto* reader = static_cast<FileReader*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<uint64_t>(offset) > reader->body->size) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  reader->offset = static_cast<uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// "HTTP/1.1 200 OK" gives "200 OK", as received. HTTP/2 sends no reason phrase; the
// standard one stands in so that every status text reads the same way.
std::string StatusText(const std::string& status_line, long code) {
  std::string_view line = status_line;
  size_t space = line.find(' ');
  bool http1 = line.starts_with("HTTP/1.");
  if (space != std::string_view::npos && http1) {
    line.remove_prefix(space + 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return std::string(line);
  }
  return std::to_string(code) + " " + ReasonPhrase(code);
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

}  // namespace

Status CheckRequestURL(std::string_view url) {
  GlobalInit();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return Fail("out of memory");
  std::string text(url);
  const std::string quoted = "\"" + text + "\"";
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK) {
    return Fail("invalid URL " + quoted + ": " + curl_url_strerror(rc));
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return Fail("invalid URL " + quoted + ": no scheme");
  }
  std::string s(scheme);
  curl_free(scheme);
  if (s != "http" && s != "https") {
    return Fail("invalid URL " + quoted + ": unsupported protocol scheme \"" + s + "\"");
  }
  return {};
}

void HttpTransport::CurlDeleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

HttpTransport::HttpTransport() {
  GlobalInit();
  handle_.reset(curl_easy_init());
  CURL* h = handle_.get();
  if (!h) return;
  // What every request shares is set once. The handle is never reset between requests:
  // libcurl frees its upload buffer whenever the buffer's size is set, and faulting a
  // fresh 1 MiB buffer in for every request was a quarter of a directory scan's page
  // faults.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl's own bearer support, not a hand-made header: it is what withholds the
  // token from another host after a redirect.
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
  // Bodies run to tens of megabytes; in libcurl's default 64 KiB pieces each costs a
  // wait for the socket and a send, which came to a tenth of a directory scan's CPU.
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadPieceBytes);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
}

HttpTransport::~HttpTransport() = default;

void HttpTransport::SetMaxBodyBytes(size_t limit) { max_body_bytes_ = limit; }

void HttpTransport::SetCertificateAuthorities(const std::string& pem_file) {
  if (handle_) curl_easy_setopt(handle_.get(), CURLOPT_CAINFO, pem_file.c_str());
}

void HttpTransport::SetTimeout(Duration limit) {
  if (limit <= Duration::zero()) {
    timeout_ms_ = 0;
    return;
  }
  // Rounded up: a limit under a millisecond must not turn into "no limit".
  timeout_ms_ = static_cast<long>((limit.count() + 999999) / 1000000);
}

Result<HttpResponse> HttpTransport::Send(const HttpRequest& request) {
  if (!handle_) return Fail("cannot create an HTTP handle");
  if (!ValidHeaderValue(request.bearer_token)) {
    return Fail("invalid header field value for \"Authorization\"");
  }
  CURL* h = handle_.get();

  char error_text[CURL_ERROR_SIZE] = {0};
  const std::string url(request.url);
  const std::string token(request.bearer_token);
  Capture capture;
  capture.handle = h;
  capture.body_statuses = request.body_statuses;
  capture.max_body = max_body_bytes_;
  FileReader file_reader{&request.body};
  Slist headers;
  auto add_header = [&headers](const char* line) {
    // Appending returns the same head, or a new one for the first line; NULL leaves the
    // list as it was.
    if (curl_slist* head = curl_slist_append(headers.get(), line); head != headers.get()) {
      if (head != nullptr) headers.reset(head);
    }
  };

  // Every option that differs between requests is set on every request, so that nothing
  // of the previous one carries over.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // A redirect must not take an https exchange to plain http: the body would travel in
  // clear text even though the token is withheld.
  const bool secure = StartsWithNoCase(request.url, "https:");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms_);
  curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, token.c_str());
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size));
    if (request.body.in_memory()) {
      const std::string_view bytes = request.body.memory;
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes.empty() ? "" : bytes.data());
      curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, nullptr);
    } else {
      // No fields: libcurl reads the body through the callback.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &file_reader);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &file_reader);
    }
    add_header("Content-Type: application/json");
    if (!request.content_encoding.empty()) {
      add_header(("Content-Encoding: " + std::string(request.content_encoding)).c_str());
    }
    // An empty value removes the header: waiting for "100 Continue" costs a round trip,
    // or a stall against servers that never send it, on every large upload.
    add_header("Expect:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &capture);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &capture);

  const CURLcode rc = curl_easy_perform(h);
  // Nothing below may outlive this call in the handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  auto failure_text = [&] {
    long os_errno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    return DescribeTransportFailure(rc, os_errno, error_text);
  };
  if (rc != CURLE_OK && !capture.final_headers) return Fail(failure_text());
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status_code);
  response.status_text = StatusText(capture.status_line, response.status_code);
  response.accept_encoding = std::move(capture.accept_encoding);
  response.retry_after = std::move(capture.retry_after);
  if (capture.stopped_at_headers) return response;
  if (capture.too_large) {
    response.body_error = "response body larger than " + SizeText(max_body_bytes_);
  } else if (capture.out_of_memory) {
    response.body_error = "out of memory reading the response body";
  } else if (rc != CURLE_OK) {
    response.body_error = "body cut short: " + failure_text();
  } else {
    response.body = capture.body.Take();
  }
  return response;
}

}  // namespace kavelo
