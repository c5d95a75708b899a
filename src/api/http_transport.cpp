#include "api/http_transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "api/reason_phrase.h"
#include "api/transport_failure.h"

namespace kavelo {
namespace {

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

// What the callbacks collect during one transfer.
struct Capture {
  std::string status_line;  // of the last response: redirects and 1xx come before it
  std::string body;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  static_cast<Capture*>(user)->body.append(data, size * count);
  return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* capture = static_cast<Capture*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    capture->status_line = line;
    capture->body.clear();
  }
  return size * count;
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
}

HttpTransport::~HttpTransport() = default;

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
  // Options start afresh; the connection cache survives the reset.
  curl_easy_reset(h);

  char error_text[CURL_ERROR_SIZE] = {0};
  const std::string url(request.url);
  const std::string token(request.bearer_token);
  Capture capture;
  FileReader file_reader{&request.body};
  Slist headers;
  auto add_header = [&headers](const char* line) {
    // Appending returns the same head, or a new one for the first line; NULL leaves the
    // list as it was.
    if (curl_slist* head = curl_slist_append(headers.get(), line); head != headers.get()) {
      if (head != nullptr) headers.reset(head);
    }
  };

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeout_ms_);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl's own bearer support, not a hand-made header: it is what withholds the
  // token from another host after a redirect.
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BEARER));
  curl_easy_setopt(h, CURLOPT_XOAUTH2_BEARER, token.c_str());
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size));
    if (request.body.in_memory()) {
      const std::string_view bytes = request.body.memory;
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, bytes.empty() ? "" : bytes.data());
    } else {
      curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
      curl_easy_setopt(h, CURLOPT_READDATA, &file_reader);
      curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, OnSeek);
      curl_easy_setopt(h, CURLOPT_SEEKDATA, &file_reader);
    }
    add_header("Content-Type: application/json");
    // An empty value removes the header: waiting for "100 Continue" costs a round trip,
    // or a stall against servers that never send it, on every large upload.
    add_header("Expect:");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &capture);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &capture);

  const CURLcode rc = curl_easy_perform(h);
  // Nothing below may outlive this call in the handle.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_SEEKDATA, nullptr);
  if (rc != CURLE_OK) {
    long os_errno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    return Fail(DescribeTransportFailure(rc, os_errno, error_text));
  }
  HttpResponse response;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status_code);
  response.status_text = StatusText(capture.status_line, response.status_code);
  response.body = std::move(capture.body);
  return response;
}

}  // namespace kavelo
