#ifndef KAVELO_SERVICE_BODY_CODING_H_
#define KAVELO_SERVICE_BODY_CODING_H_

#include <zstd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kavelo::service {

// The content codings a request body may come in. gzip is undone by the HTTP library
// as the body arrives; zstd by ZstdBodyDecoder.
enum class BodyCoding { kIdentity, kGzip, kZstd };

// The coding a Content-Encoding value names: absent, empty or "identity" is the body as
// it is; "gzip" (or its old alias "x-gzip") and "zstd", in any letter case. Anything
// else, a list of several codings included, is nothing this service reads.
std::optional<BodyCoding> ReadBodyCoding(std::string_view header);

// The codings the service reads, as --encodings names them: a comma-separated list of
// "zstd" and "gzip", or "none". The error names the flag's value.
struct AcceptedCodings {
  bool zstd = true;
  bool gzip = true;
  bool Reads(BodyCoding coding) const;
  // The Accept-Encoding value that advertises them (RFC 7694), or empty for none.
  std::string Advertisement() const;
};
Result<AcceptedCodings> ReadAcceptedCodings(std::string_view list);

// Undoes zstd as the body arrives, in pieces of at most 256 KiB, so that a small body
// that unpacks to gigabytes costs no more memory than what its reader keeps. The
// window is bounded too: a frame that asks for more than 16 MiB of history is refused
// rather than allocated (a fast level needs well under 2 MiB).
class ZstdBodyDecoder {
 public:
  using Sink = std::function<bool(std::string_view)>;

  ZstdBodyDecoder();
  ZstdBodyDecoder(const ZstdBodyDecoder&) = delete;
  ZstdBodyDecoder& operator=(const ZstdBodyDecoder&) = delete;

  // Decodes the next bytes of the body; false when they are not zstd, or `sink`
  // returned false.
  bool Feed(std::string_view bytes, const Sink& sink);
  // Whether the bytes fed so far end with a whole frame: a body cut short is damaged.
  bool Complete() const { return complete_; }

 private:
  struct Free {
    void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> ctx_;
  std::string out_;
  bool complete_ = false;
  bool failed_ = false;
};

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_BODY_CODING_H_
