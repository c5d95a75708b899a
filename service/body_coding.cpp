/*
 * Maps coding names to the enum and the accepted set, and unpacks zstd bodies as a stream. Names
 * from the header and from the flag pass through the same trimming and lowercasing before they are
 * compared. The decoder keeps its zstd context and output buffer between Feed calls, so one
 * instance serves one body, fed in order.
 */
#include "service/body_coding.h"

namespace kavelo::service {
namespace {

constexpr size_t kPieceBytes = size_t{256} << 10;
constexpr int kMaxWindowLog = 24;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<BodyCoding> ReadBodyCoding(std::string_view header) {
  const std::string name = Lower(Trim(header));
  if (name.empty() || name == "identity") return BodyCoding::kIdentity;
  if (name == "gzip" || name == "x-gzip") return BodyCoding::kGzip;
  if (name == "zstd") return BodyCoding::kZstd;
  return std::nullopt;
}

bool AcceptedCodings::Reads(BodyCoding coding) const {
  switch (coding) {
    case BodyCoding::kIdentity: return true;
    case BodyCoding::kGzip: return gzip;
    case BodyCoding::kZstd: return zstd;
  }
  return false;
}

std::string AcceptedCodings::Advertisement() const {
  if (zstd && gzip) return "zstd, gzip";
  if (zstd) return "zstd";
  if (gzip) return "gzip";
  return "";
}

Result<AcceptedCodings> ReadAcceptedCodings(std::string_view list) {
  AcceptedCodings codings{false, false};
  auto invalid = [&] { return Fail("invalid value \"" + std::string(list) + "\" for --encodings"); };
  if (Lower(Trim(list)) == "none") return codings;
  std::string_view rest = list;
  while (true) {
    const size_t comma = rest.find(',');
    // Without a comma, substr takes all that is left. An empty item matches no name, so both ""
    // and "zstd," are refused, as is "none" inside a longer list.
    const std::string name = Lower(Trim(rest.substr(0, comma)));
    if (name == "zstd") codings.zstd = true;
    else if (name == "gzip") codings.gzip = true;
    else return invalid();
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return codings;
}

ZstdBodyDecoder::ZstdBodyDecoder() : ctx_(ZSTD_createDCtx()) {
  // The limit is a power of two: 2^24 bytes is the 16 MiB window.
  if (ctx_) ZSTD_DCtx_setParameter(ctx_.get(), ZSTD_d_windowLogMax, kMaxWindowLog);
}

bool ZstdBodyDecoder::Feed(std::string_view bytes, const Sink& sink) {
  if (!ctx_ || failed_) return false;
  // Allocated on the first Feed and reused by later ones.
  if (out_.empty()) out_.resize(kPieceBytes);
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // Until the input is used up and the decoder holds nothing more back: a full output
  // piece may leave decoded bytes inside it.
  for (bool full = true; in.pos < in.size || full;) {
    ZSTD_outBuffer out{out_.data(), out_.size(), 0};
    const size_t rc = ZSTD_decompressStream(ctx_.get(), &out, &in);
    if (ZSTD_isError(rc)) {
      failed_ = true;
      return false;
    }
    complete_ = rc == 0;
    // The view points into out_, which the next round overwrites, so the sink must copy what it
    // keeps. A refusal is final: failed_ makes every later Feed return false.
    if (out.pos > 0 && !sink(std::string_view(out_.data(), out.pos))) {
      failed_ = true;
      return false;
    }
    full = out.pos == out.size;
    if (!full && in.pos == in.size) break;
  }
  return true;
}

}  // namespace kavelo::service
