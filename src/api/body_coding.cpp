/*
 * Decides whether a service reads zstd request bodies, and produces those bodies. The parsed
 * advertisement feeds an atomic state that only moves forward, so a refusal outlasts later
 * advertisements. The compressor reuses one context from body to body, so two threads must not
 * call it at once. Either of its two paths, one call or streaming, writes into room lent by the
 * output body through Next, then ends with Close and Finish in that order.
 */
#include "api/body_coding.h"

#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

namespace kavelo {
namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only `a` is lowered, so `b` must already be in lower case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// A weight of zero ("q=0", "q=0.000") refuses the coding; anything else accepts it.
bool ZeroWeight(std::string_view params) {
  while (!params.empty()) {
    const size_t semi = params.find(';');
    std::string_view param = Trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') continue;
    std::string_view value = param.substr(2);
    // The first q parameter decides. For "0.05" the loop below passes '.' and '0' and stops at
    // '5', so the weight is not zero; an empty value counts as not zero too.
    if (value.empty() || value[0] != '0') return false;
    for (char c : value.substr(1)) {
      if (c != '.' && c != '0') return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool AdvertisesZstd(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view()
                                                      : accept_encoding.substr(comma + 1);
    const size_t semi = item.find(';');
    const std::string_view name = Trim(item.substr(0, semi));
    // The first item named zstd settles the answer: "gzip, zstd;q=0, zstd" gives false, because
    // the third item is not reached.
    if (!EqualsNoCase(name, "zstd")) continue;
    return semi == std::string_view::npos || !ZeroWeight(item.substr(semi + 1));
  }
  return false;
}

void BodyCodingChoice::Heard(std::string_view accept_encoding) {
  if (!AdvertisesZstd(accept_encoding)) return;
  int expected = kPlain;
  // The exchange succeeds only from kPlain, so an answer heard after a refusal, even from another
  // thread, cannot turn compression on again. Relaxed order is enough because no other data is
  // published through this state.
  state_.compare_exchange_strong(expected, kZstd, std::memory_order_relaxed);
}

void BodyCodingChoice::Refused() { state_.store(kRefused, std::memory_order_relaxed); }

BodyCompressor::BodyCompressor() : ctx_(ZSTD_createCCtx()) {}

Result<RequestBody> BodyCompressor::Compress(BodyView body, const std::string& spill_dir,
                                             size_t memory_limit) {
  if (!ctx_) return Fail("cannot create a zstd context");
  ZSTD_CCtx* ctx = ctx_.get();
  // Drops a frame that an earlier failed call may have left half written. It also clears the
  // parameters, which is why the level is set again for each body.
  ZSTD_CCtx_reset(ctx, ZSTD_reset_session_and_parameters);
  ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, kLevel);

  RequestBody out(spill_dir, memory_limit);
  // A body in memory whose worst case fits in memory too is compressed in one call, into
  // room for that worst case: the streaming form below copies the input into zstd's own
  // window first, which costs a pass over every body. Pages of the room never written
  // are never touched.
  const size_t bound = ZSTD_compressBound(body.size);
  if (body.in_memory() && !ZSTD_isError(bound) && bound <= memory_limit) {
    std::span<char> room = out.Next(0, bound);
    const size_t written = ZSTD_compress2(ctx, room.data(), room.size(), body.memory.data(), body.memory.size());
    if (ZSTD_isError(written)) return Fail(std::string("zstd: ") + ZSTD_getErrorName(written));
    out.Close(written);
    if (Status finished = out.Finish(); !finished) return Fail(finished.error());
    return out;
  }
  // The size goes into the frame, and lets zstd size its tables to the body.
  ZSTD_CCtx_setPledgedSrcSize(ctx, body.size);
  std::span<char> window = out.Next(0, kPieceBytes);
  // Bytes filled in the current window. It lives outside the lambda because a window is carried
  // over from one piece to the next until it is full.
  size_t used = 0;
  // Feeds one piece of input; `last` ends the frame.
  auto feed = [&](std::string_view piece, bool last) -> Status {
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      ZSTD_outBuffer o{window.data(), window.size(), used};
      const size_t rc = ZSTD_compressStream2(ctx, &o, &in, mode);
      if (ZSTD_isError(rc)) return Fail(std::string("zstd: ") + ZSTD_getErrorName(rc));
      used = o.pos;
      if (used == window.size()) {
        window = out.Next(used, kPieceBytes);
        used = 0;
      }
      // Mid-body, a piece is done once zstd has taken all of it, though output may still be held
      // inside the context. For the last piece only a return of 0 means that the frame is
      // completely flushed.
      if (last ? rc == 0 : in.pos == in.size) return {};
    }
  };

  Status fed;
  if (body.in_memory()) {
    fed = feed(body.memory, true);
  } else {
    std::vector<char> piece(kPieceBytes);
    uint64_t offset = 0;
    // Short reads are fine, since the offset advances by what arrived. A body of 2.5 MiB read in
    // full pieces is fed as 1, 1 and 0.5 MiB, and only the third ends the frame. A file that ends
    // before body.size is an error, as the pledged size could not be met.
    while (fed && offset < body.size) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), body.size - offset));
      const ssize_t n = ::pread(body.fd, piece.data(), want, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot read the request body to compress it");
      offset += static_cast<uint64_t>(n);
      fed = feed(std::string_view(piece.data(), static_cast<size_t>(n)), offset == body.size);
    }
    // The loop above never runs for an empty file, yet an empty body still needs a frame.
    if (fed && body.size == 0) fed = feed({}, true);
  }
  out.Close(used);
  if (!fed) return Fail(fed.error());
  if (Status finished = out.Finish(); !finished) return Fail(finished.error());
  return out;
}

}  // namespace kavelo
