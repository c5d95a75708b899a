#ifndef KAVELO_API_BODY_CODING_H_
#define KAVELO_API_BODY_CODING_H_

#include <zstd.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/request_body.h"

namespace kavelo {

// Whether an Accept-Encoding value (as a service sends it on its answers, RFC 7694)
// names zstd with a weight above zero. A wildcard does not count: a service is trusted
// to read what it names, nothing more.
bool AdvertisesZstd(std::string_view accept_encoding);

// Whether request bodies go out compressed, for the rest of a run. Compressing starts
// only once the service has said it reads zstd, so a service that never says so gets
// exactly the bytes it always got; it stops for good once the service refuses a
// compressed body (415), which a service behind a proxy of other habits might. Shared
// by the clients of one run, which may send from several threads.
class BodyCodingChoice {
 public:
  void Heard(std::string_view accept_encoding);
  void Refused();
  bool Compress() const { return state_.load(std::memory_order_relaxed) == kZstd; }

 private:
  enum : int { kPlain, kZstd, kRefused };
  std::atomic<int> state_{kPlain};
};

// Writes the zstd form of request bodies at the first of zstd's fast (negative) levels:
// a node map is long runs of the same keys and shapes, which that level still shrinks to
// about a tenth (level 1: a twelfth) while compressing a third faster; the client's CPU,
// not the last percent of bytes, is what a scan pays for compression.
// The context is kept from body to body (it holds a megabyte or so of tables); one per
// sending thread.
class BodyCompressor {
 public:
  static constexpr int kLevel = -1;

  BodyCompressor();
  BodyCompressor(const BodyCompressor&) = delete;
  BodyCompressor& operator=(const BodyCompressor&) = delete;

  // The compressed body, kept like any request body: in memory, or in an unlinked file
  // in `spill_dir` once it outgrows `memory_limit`.
  Result<RequestBody> Compress(BodyView body, const std::string& spill_dir,
                               size_t memory_limit = RequestBody::kDefaultMemoryLimit);

 private:
  struct Free {
    void operator()(ZSTD_CCtx* ctx) const { ZSTD_freeCCtx(ctx); }
  };
  std::unique_ptr<ZSTD_CCtx, Free> ctx_;
};

}  // namespace kavelo

#endif  // KAVELO_API_BODY_CODING_H_
