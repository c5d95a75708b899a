/*
 * Hashes a request body with SHA-256 and returns the digest as hex text. A body in memory goes to
 * the digest in one call, while one behind a file descriptor is fed to it through a fixed buffer;
 * both then share the same finishing steps.
 */
#include "cache/body_digest.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace kavelo {
namespace {

struct MdFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

Result<std::string> BodyDigest(BodyView body) {
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    return Fail("cannot start a SHA-256 digest");
  }
  if (body.in_memory()) {
    EVP_DigestUpdate(ctx.get(), body.memory.data(), body.memory.size());
  } else {
    std::vector<char> piece(size_t{1} << 20);
    uint64_t offset = 0;
    while (offset < body.size) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), body.size - offset));
      // Reading at an explicit offset neither uses nor moves the descriptor's own file position.
      const ssize_t n = ::pread(body.fd, piece.data(), want, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before body.size bytes, which is an error rather than the digest
      // of a shorter body.
      if (n <= 0) return Fail("cannot read the request body to hash it");
      EVP_DigestUpdate(ctx.get(), piece.data(), static_cast<size_t>(n));
      offset += static_cast<uint64_t>(n);
    }
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return Fail("cannot finish a SHA-256 digest");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; i++) {
    // High half first: the byte 0x3f becomes "3" and then "f".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

}  // namespace kavelo
