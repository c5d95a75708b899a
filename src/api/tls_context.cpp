/*
 * Picks the certificate authorities to trust, builds an OpenSSL context from them, and turns
 * OpenSSL's errors into readable text. ChooseTrust fills a TrustSource, either from the caller's
 * paths or from places found on the machine, and Make loads that source into a new context whose
 * shared owner frees it at the end. Failures travel as Result values, worded with the help of
 * TakeTlsErrors, which drains OpenSSL's queue for the calling thread. CertificateProblem stands
 * apart and only words a verify result.
 */
#include "api/tls_context.h"

#include <sys/stat.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace kavelo {
namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const std::vector<std::string>& SystemBundles() {
  static const std::vector<std::string> bundles = {
      "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Alpine, Arch
      "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL 7 and later
      "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL, CentOS
      "/etc/ssl/ca-bundle.pem",                             // openSUSE, SLES
      "/var/lib/ca-certificates/ca-bundle.pem",             // openSUSE, SLES
      "/etc/ssl/cert.pem",                                  // Alpine, Arch, macOS-like layouts
  };
  return bundles;
}

const std::vector<std::string>& SystemCertificateDirs() {
  static const std::vector<std::string> dirs = {
      "/etc/ssl/certs",      // Debian, Ubuntu, SUSE, Alpine
      "/etc/pki/tls/certs",  // Fedora, RHEL
  };
  return dirs;
}

Result<TrustSource> ChooseTrust(const std::string& ca_file, const std::string& ca_dir) {
  TrustSource trust;
  // One given path is enough to switch off the search below: with only ca_dir set, file stays
  // empty and no system bundle is added. The paths are passed on unchecked; Make finds out whether
  // the file exists.
  if (!ca_file.empty() || !ca_dir.empty()) {
    trust.file = ca_file;
    trust.dir = ca_dir;
    return trust;
  }
  for (const std::string& bundle : SystemBundles()) {
    if (IsFile(bundle)) {
      trust.file = bundle;
      break;
    }
  }
  for (const std::string& dir : SystemCertificateDirs()) {
    if (!IsDir(dir)) continue;
    // The colon goes only between entries: with both folders present dir becomes
    // "/etc/ssl/certs:/etc/pki/tls/certs", with one it is that folder alone.
    if (!trust.dir.empty()) trust.dir += ":";
    trust.dir += dir;
  }
  if (trust.file.empty() && trust.dir.empty()) {
    return Fail("no trusted certificate authorities found (looked for " + SystemBundles()[0] +
                " and the other usual places); set SSL_CERT_FILE to a PEM bundle");
  }
  return trust;
}

std::string TakeTlsErrors(const std::string& fallback) {
  std::string text;
  // ERR_get_error removes the oldest entry and gives 0 once the queue is empty, so the text runs
  // from the first error to the last, as in "A; B".
  while (unsigned long code = ERR_get_error()) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    if (!text.empty()) text += "; ";
    text += buffer;
  }
  return text.empty() ? fallback : text;
}

Result<std::shared_ptr<TlsContext>> TlsContext::Make(const TrustSource& trust) {
  // Loading the host's openssl.cnf could pull in providers or settings of another
  // OpenSSL build (the released program carries its own).
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  // Errors left on this thread by earlier OpenSSL calls would otherwise show up in the messages
  // below.
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) return Fail("cannot set up TLS: " + TakeTlsErrors("out of memory"));
  // From here each early return frees ctx through the destructor. The private constructor rules
  // out std::make_shared.
  std::shared_ptr<TlsContext> owner(new TlsContext(ctx));
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // Writes go out in pieces as the socket takes them, from a buffer that may move
  // between tries; an end of the connection without close_notify is judged by the
  // HTTP framing, as a plain connection's end is.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                            SSL_MODE_AUTO_RETRY);
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // OpenSSL takes a null pointer as "not given", whereas an empty string would be tried as a path.
  const char* file = trust.file.empty() ? nullptr : trust.file.c_str();
  const char* dir = trust.dir.empty() ? nullptr : trust.dir.c_str();
  if (file != nullptr && !IsFile(trust.file)) {
    return Fail("cannot read the trusted certificate authorities: no file " + trust.file);
  }
  if (SSL_CTX_load_verify_locations(ctx, file, dir) != 1) {
    return Fail("cannot load the trusted certificate authorities from " +
                (file != nullptr ? trust.file : trust.dir) + ": " + TakeTlsErrors("no certificate"));
  }
  return owner;
}

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::string CertificateProblem(long verify_result, const std::string& host) {
  std::string what;
  switch (verify_result) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      what = "issued by an unknown authority (" +
             std::string(X509_verify_cert_error_string(verify_result)) +
             "); to trust it, set SSL_CERT_FILE to a PEM bundle that holds its authority";
      break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      what = "expired";
      break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      what = "not valid yet";
      break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      what = "not valid for the name " + host;
      break;
    // Other results keep OpenSSL's own wording. A result of X509_V_OK would land here too, so call
    // this only after a failed check.
    default:
      what = "refused: " + std::string(X509_verify_cert_error_string(verify_result));
      break;
  }
  return "TLS certificate problem: the server's certificate for " + host + " is " + what;
}

}  // namespace kavelo
