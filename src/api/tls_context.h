#ifndef KAVELO_API_TLS_CONTEXT_H_
#define KAVELO_API_TLS_CONTEXT_H_

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace kavelo {

// Where the trusted certificate authorities come from: the files and folders named by
// SSL_CERT_FILE and SSL_CERT_DIR when either is set, else the first system bundle that
// exists among the places the major distributions keep one (see SystemBundles).
struct TrustSource {
  std::string file;  // a PEM bundle
  std::string dir;   // folders of hashed certificates, separated by ':'
};

// The bundles and folders looked for, in order, when neither variable is set: the
// first file that exists is loaded, and the folders that exist are searched for what
// it lacks.
const std::vector<std::string>& SystemBundles();
const std::vector<std::string>& SystemCertificateDirs();

// Chooses the source: the variables when set, else the system's places that exist on
// this machine. Fails when there is nothing to trust at all.
Result<TrustSource> ChooseTrust(const std::string& ca_file, const std::string& ca_dir);

// The settings every TLS connection of the client shares: TLS 1.2 or later, the peer's
// certificate verified against the trusted authorities, and (per connection) its name
// checked against the host. The host's OpenSSL configuration file is not read, so the
// program behaves alike on every machine.
class TlsContext {
 public:
  static Result<std::shared_ptr<TlsContext>> Make(const TrustSource& trust);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  SSL_CTX* get() const { return ctx_; }

 private:
  explicit TlsContext(SSL_CTX* ctx) : ctx_(ctx) {}
  SSL_CTX* ctx_;
};

// The text of a failed certificate check (OpenSSL's verify result), saying what is
// wrong in words a user can act on, e.g. "certificate has expired".
std::string CertificateProblem(long verify_result, const std::string& host);

// OpenSSL's queued errors as one line, emptied: "error:0A00010B:SSL routines::wrong
// version number"; `fallback` when none is queued.
std::string TakeTlsErrors(const std::string& fallback);

}  // namespace kavelo

#endif  // KAVELO_API_TLS_CONTEXT_H_
