/*
 * Opens a TCP connection, can put TLS over it, and moves bytes through it so that a wait on the
 * socket ends by the request's deadline. The socket is non-blocking: an operation is tried first,
 * and when it would block, Wait polls for the time left and the operation is tried again. Open
 * comes first; StartTls, where TLS is wanted, must come before the bytes it is to protect, because
 * a set ssl_ is what switches Write and Read from the plain socket to OpenSSL. OpenSSL works on
 * the same descriptor through a BIO defined here, and the connection alone closes that descriptor.
 */
#include "api/http_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "api/tls_context.h"
#include "api/transport_failure.h"

namespace kavelo {
namespace {

// The errno value comes in as an argument because building the message could change errno itself.
// The number is passed on beside the text, so the failure is not known by its wording alone.
std::unexpected<Error> SystemFailure(int err, const std::string& what) {
  return Fail(DescribeTransportFailure(TransportFault::kSystem, err,
                                       what + ": " + std::strerror(err)));
}

// ---- name resolution within the deadline ----

struct AddrInfoDeleter {
  // freeaddrinfo releases the whole chain, so owning the first node is enough.
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Shared by the request and the resolver thread, each through a shared_ptr, so whichever lets go
// last frees it along with any addresses found. mu guards the other fields, and rc, err and list
// mean something only once done is true.
struct Resolution {
  std::mutex mu;
  std::condition_variable done_cv;
  bool done = false;
  int rc = 0;
  int err = 0;
  AddrList list;
};

void Resolve(const std::shared_ptr<Resolution>& state, const std::string& host,
             const std::string& port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  // EAI_SYSTEM leaves its reason in errno, which belongs to this thread. It is copied before
  // another call can change it, so that the waiting thread can report it.
  const int err = errno;
  std::lock_guard<std::mutex> lock(state->mu);
  state->rc = rc;
  state->err = err;
  state->list.reset(list);
  state->done = true;
  state->done_cv.notify_all();
}

Result<AddrList> ResolveHost(const std::string& host, int port, const Deadline& deadline) {
  const std::string service = std::to_string(port);
  auto state = std::make_shared<Resolution>();
  addrinfo hints{};
  // With this flag getaddrinfo only parses an address and looks nothing up, so it cannot block and
  // may run on the calling thread. A failure here just means that host is a name.
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* numeric = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &numeric) == 0) return AddrList(numeric);
  // getaddrinfo cannot be interrupted: it runs on a thread of its own, which the
  // request leaves behind when its time is up (the thread ends with the resolver's own
  // time-outs and frees what it found).
  try {
    // The captures are copies: host refers to the caller's string, which may be gone while the
    // detached thread is still running.
    std::thread([state, host, service] { Resolve(state, host, service); }).detach();
  } catch (const std::system_error&) {
    // When no thread can be started the lookup runs here, and the wait below finds done already
    // set.
    Resolve(state, host, service);
  }
  std::unique_lock<std::mutex> lock(state->mu);
  const int wait = deadline.PollMillis();
  if (wait < 0) {
    // The predicate also covers a lookup that finished before this wait began, whose notification
    // nobody heard.
    state->done_cv.wait(lock, [&] { return state->done; });
  } else if (!state->done_cv.wait_for(lock, std::chrono::milliseconds(wait),
                                      [&] { return state->done; })) {
    return Fail(DescribeTransportFailure(
        TransportFault::kTimeout, 0,
        "connection timed out after " + std::to_string(deadline.elapsed_ms()) +
            " ms while resolving " + host));
  }
  if (state->rc == EAI_SYSTEM) return SystemFailure(state->err, "cannot resolve host " + host);
  if (state->rc != 0) {
    return Fail(DescribeTransportFailure(TransportFault::kResolve, 0,
                                         "could not resolve host " + host + ": " +
                                             gai_strerror(state->rc)));
  }
  // The resolver thread set done as its last change to the state, so the list can be moved out
  // under the lock.
  return std::move(state->list);
}

// ---- a socket BIO that never raises SIGPIPE ----
// OpenSSL's own socket BIO writes with write(), which kills a process that has not
// ignored SIGPIPE when the peer has gone; send() with MSG_NOSIGNAL reports EPIPE instead.

int BioFd(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

// The retry flag is what makes SSL_get_error answer WANT_WRITE instead of a system error. It stays
// set from one call to the next, so it is cleared first. An interrupted call is marked for retry
// too and simply goes round through poll.
int BioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  const ssize_t n = ::send(BioFd(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_write(bio);
  }
  return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  const ssize_t n = ::recv(BioFd(bio), data, static_cast<size_t>(size), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    BIO_set_retry_read(bio);
  }
  // A 0 from recv goes back without a retry flag, which OpenSSL takes as the end of the stream.
  return static_cast<int>(n);
}

long BioCtrl(BIO* bio, int cmd, long, void* ptr) {
  switch (cmd) {
    // Nothing is buffered here, but the handshake flushes its BIO and takes a result of 0 or less
    // as a flush that has not succeeded, so this must answer 1.
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_C_GET_FD:
      if (ptr != nullptr) *static_cast<int*>(ptr) = BioFd(bio);
      return BioFd(bio);
    default:
      return 0;
  }
}

int BioCreate(BIO* bio) {
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised. The
  // descriptor itself arrives later, from StartTls, before the first transfer.
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* NoSignalSocket() {
  // Made once and kept for the life of the process.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "kavelo socket");
    // No destroy callback is set, so freeing the BIO leaves the descriptor open for
    // ~HttpConnection to close. A null method is kept as well, and StartTls checks for it.
    if (m != nullptr) {
      BIO_meth_set_write(m, BioWrite);
      BIO_meth_set_read(m, BioRead);
      BIO_meth_set_ctrl(m, BioCtrl);
      BIO_meth_set_create(m, BioCreate);
    }
    return m;
  }();
  return method;
}

}  // namespace

Deadline::Deadline(long limit_ms) : start_(std::chrono::steady_clock::now()), limit_ms_(limit_ms) {}

// The steady clock keeps the limit unaffected by changes to the system's time.
long Deadline::elapsed_ms() const {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start_)
                               .count());
}

int Deadline::PollMillis() const {
  if (limit_ms_ <= 0) return -1;
  // With a limit of 5000 and 1200 ms gone, 3800 are left to wait.
  const long left = limit_ms_ - elapsed_ms();
  if (left <= 0) return 0;
  // poll takes an int, so a longer remainder is cut to the largest one.
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

Result<std::unique_ptr<HttpConnection>> HttpConnection::Open(const std::string& host, int port,
                                                             const Deadline& deadline) {
  Result<AddrList> addresses = ResolveHost(host, port, deadline);
  if (!addresses) return Fail(addresses.error());
  const std::string peer = host + " port " + std::to_string(port);
  // Reported only if the list holds no address; otherwise the last address's own failure replaces
  // it.
  int last_errno = ECONNREFUSED;
  for (addrinfo* a = addresses->get(); a != nullptr; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and the deadline governs the wait;
    // close-on-exec, so that programs started by this process do not inherit the socket.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a->ai_protocol);
    if (fd < 0) {
      last_errno = errno;
      continue;
    }
    // From here the connection owns fd, so every continue and return below that does not hand conn
    // over also closes the socket.
    std::unique_ptr<HttpConnection> conn(new HttpConnection(fd, peer));
    // Requests go out as a head and then a body in separate writes: without this the
    // body would wait for the peer's delayed acknowledgement of the head.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return conn;
    if (errno != EINPROGRESS) {
      // Saved before conn is destroyed, since its close could change errno.
      last_errno = errno;
      continue;
    }
    // The socket turns writable when the attempt ends, whether well or badly. Running out of time
    // ends the whole loop, because the addresses share one deadline.
    if (Status waited = conn->Wait(POLLOUT, deadline, true); !waited) return Fail(waited.error());
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the outcome of the attempt: 0 means connected, anything else is the reason to
    // try the next address.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err == 0) return conn;
    last_errno = err;
  }
  return SystemFailure(last_errno, "failed to connect to " + peer);
}

// SSL_free sends no closing alert to the peer. tls_ is a member and so is released after this
// body, once ssl_ is gone.
HttpConnection::~HttpConnection() {
  if (ssl_ != nullptr) SSL_free(ssl_);  // frees the BIO too; the socket is ours
  ::close(fd_);
}

bool HttpConnection::HasInput() const {
  // Bytes that OpenSSL has already decrypted are no longer in the socket, and poll would not see
  // them.
  if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// Success means only that poll reported something, which may be an error or a hang-up; the
// caller's next attempt finds out which.
Status HttpConnection::Wait(short events, const Deadline& deadline, bool connecting) const {
  pollfd p{fd_, events, 0};
  for (;;) {
    // Worked out anew on each round, so that signals cannot stretch the limit. A wait of 0 fails
    // without polling, even if the socket happens to be ready.
    const int wait = deadline.PollMillis();
    const int rc = wait == 0 ? 0 : ::poll(&p, 1, wait);
    if (rc > 0) return {};
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) return SystemFailure(errno, "waiting for " + peer_);
    return Fail(DescribeTransportFailure(
        TransportFault::kTimeout, 0,
        std::string(connecting ? "connection" : "operation") + " timed out after " +
            std::to_string(deadline.elapsed_ms()) + " ms (" + peer_ + ")"));
  }
}

Status HttpConnection::StartTls(std::shared_ptr<TlsContext> tls, const std::string& host,
                                bool ip_address, const Deadline& deadline) {
  // SSL_get_error looks at this thread's error queue, where entries left by earlier work would be
  // taken for failures of this handshake.
  ERR_clear_error();
  BIO_METHOD* method = NoSignalSocket();
  ssl_ = method != nullptr ? SSL_new(tls->get()) : nullptr;
  BIO* bio = ssl_ != nullptr ? BIO_new(method) : nullptr;
  // If only the BIO is missing, ssl_ is already set and the destructor frees it.
  if (bio == nullptr) return Fail("cannot set up TLS: " + TakeTlsErrors("out of memory"));
  tls_ = std::move(tls);
  // The descriptor is stored as the pointer's own value, so there is nothing to free; BioFd turns
  // it back.
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)));
  // ssl_ takes over the BIO. As the same one serves both directions, this uses up just the one
  // reference that BIO_new gave.
  SSL_set_bio(ssl_, bio, bio);
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  // A wildcard must fill a whole label: "*.example.com" can match, "w*.example.com" cannot.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // An address is compared with the certificate's address entries and is not sent as the server
  // name, since that extension carries only host names. A name is both checked and sent.
  const bool named = ip_address ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1
                                : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) == 1 &&
                                      SSL_set_tlsext_host_name(ssl_, host.c_str()) == 1;
  if (!named) return Fail("cannot set up TLS for " + host + ": " + TakeTlsErrors("bad name"));

  for (;;) {
    // Cleared so that an errno still at 0 after SSL_ERROR_SYSCALL means the stream ended without a
    // system error.
    errno = 0;
    const int rc = SSL_connect(ssl_);
    if (rc == 1) return {};
    const int err = SSL_get_error(ssl_, rc);
    const int os_errno = errno;
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (Status waited = Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, true);
          !waited) {
        return waited;
      }
      continue;
    }
    // Looked at before the general errors, so that a rejected certificate is reported as such and
    // not as a failed handshake.
    if (const long verified = SSL_get_verify_result(ssl_); verified != X509_V_OK) {
      ERR_clear_error();
      return Fail(DescribeTransportFailure(TransportFault::kOther, 0,
                                           CertificateProblem(verified, host)));
    }
    const std::string failed = "TLS handshake with " + peer_ + " failed";
    if (err == SSL_ERROR_SYSCALL && os_errno != 0) {
      ERR_clear_error();
      return SystemFailure(os_errno, failed);
    }
    // Peeked at before TakeTlsErrors, so that the check below has the first code whatever that
    // call does to the queue.
    const unsigned long first = ERR_peek_error();
    std::string detail = TakeTlsErrors("the server closed the connection");
    // A plain HTTP answer reads as a TLS record of an unknown version.
    if (ERR_GET_LIB(first) == ERR_LIB_SSL && ERR_GET_REASON(first) == SSL_R_WRONG_VERSION_NUMBER) {
      detail = "the server does not speak TLS on this port (" + detail + ")";
    }
    return Fail(DescribeTransportFailure(TransportFault::kOther, 0, failed + ": " + detail));
  }
}

Status HttpConnection::Write(std::string_view bytes, const Deadline& deadline) {
  // Each round sends what it can and drops it from the view: if 4 of 10 bytes go out, the next
  // round offers 6. Empty input succeeds without touching the connection.
  while (!bytes.empty()) {
    const size_t piece = std::min<size_t>(bytes.size(), INT_MAX);
    if (ssl_ != nullptr) {
      ERR_clear_error();
      errno = 0;
      const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(piece));
      if (n > 0) {
        bytes.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      const int err = SSL_get_error(ssl_, n);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        if (Status waited = Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, false);
            !waited) {
          return waited;
        }
        // bytes is unchanged here, so the retry passes the same pointer and length, as OpenSSL
        // requires after an unfinished SSL_write.
        continue;
      }
      if (err == SSL_ERROR_SYSCALL && errno != 0) {
        ERR_clear_error();
        return SystemFailure(errno, "send to " + peer_ + " failed");
      }
      return Fail("TLS send to " + peer_ + " failed: " + TakeTlsErrors("connection closed"));
    }
    const ssize_t n = ::send(fd_, bytes.data(), piece, MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Status waited = Wait(POLLOUT, deadline, false); !waited) return waited;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A send that returns 0 sets no errno, so EPIPE stands in for it.
    return SystemFailure(n < 0 ? errno : EPIPE, "send to " + peer_ + " failed");
  }
  return {};
}

// Returns as soon as some bytes have come, often fewer than asked for. size should be above zero,
// as 0 is the answer for a closed peer.
Result<size_t> HttpConnection::Read(char* into, size_t size, const Deadline& deadline) {
  const int piece = static_cast<int>(std::min<size_t>(size, INT_MAX));
  for (;;) {
    if (ssl_ != nullptr) {
      ERR_clear_error();
      errno = 0;
      const int n = SSL_read(ssl_, into, piece);
      if (n > 0) return static_cast<size_t>(n);
      const int err = SSL_get_error(ssl_, n);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
        // TLS may have to write before it can read, so the direction to wait for comes from
        // OpenSSL and not from the operation.
        if (Status waited = Wait(err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline, false);
            !waited) {
          return Fail(waited.error());
        }
        continue;
      }
      if (err == SSL_ERROR_ZERO_RETURN) return 0;
      if (err == SSL_ERROR_SYSCALL) {
        ERR_clear_error();
        // A connection that ends without TLS's closing alert can show up here with no errno set.
        // It gives 0 like an orderly end, so a cut body shows only by its declared length or
        // chunks.
        if (errno == 0) return 0;
        return SystemFailure(errno, "receive from " + peer_ + " failed");
      }
      return Fail("TLS receive from " + peer_ + " failed: " + TakeTlsErrors("connection closed"));
    }
    const ssize_t n = ::recv(fd_, into, static_cast<size_t>(piece), 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (Status waited = Wait(POLLIN, deadline, false); !waited) return Fail(waited.error());
      continue;
    }
    if (errno == EINTR) continue;
    return SystemFailure(errno, "receive from " + peer_ + " failed");
  }
}

}  // namespace kavelo
