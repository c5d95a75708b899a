#include "service/chunked_body.h"

#include <algorithm>

namespace kavelo::service {
namespace {

// Longer size lines are not sent by any client; the bound keeps a line that never
// ends from being searched again and again.
constexpr size_t kMaxSizeLine = 1024;
// Fifteen digits hold sizes up to 2^60, far beyond any body the service takes.
constexpr size_t kMaxSizeDigits = 15;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads "HEX[;extensions]" (the line without its CRLF) into `size`.
bool ReadSizeLine(std::string_view line, uint64_t& size) {
  size_t digits = 0;
  size = 0;
  while (digits < line.size() && HexValue(line[digits]) >= 0) {
    size = size * 16 + static_cast<uint64_t>(HexValue(line[digits]));
    if (++digits > kMaxSizeDigits) return false;
  }
  if (digits == 0) return false;
  std::string_view rest = line.substr(digits);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  if (rest.empty()) return digits == line.size();  // white space after the size needs an extension
  if (rest.front() != ';') return false;
  for (char c : rest) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

Result<std::optional<size_t>> ChunkedBodyEnd::Scan(std::string_view body) {
  while (true) {
    switch (state_) {
      case State::kSize:
      case State::kLastLine: {
        const size_t lf = body.find('\n', pos_);
        if (lf == std::string_view::npos) {
          if (body.size() - pos_ > kMaxSizeLine) return Fail("chunk size line too long");
          return std::nullopt;
        }
        if (lf == pos_ || body[lf - 1] != '\r') return Fail("chunk line not ended by CRLF");
        std::string_view line = body.substr(pos_, lf - 1 - pos_);
        pos_ = lf + 1;
        if (state_ == State::kLastLine) {
          if (!line.empty()) return Fail("chunked body trailers are not supported");
          return pos_;
        }
        if (!ReadSizeLine(line, left_)) return Fail("malformed chunk size");
        state_ = left_ == 0 ? State::kLastLine : State::kData;
        break;
      }
      case State::kData: {
        const uint64_t here = std::min<uint64_t>(left_, body.size() - pos_);
        pos_ += static_cast<size_t>(here);
        left_ -= here;
        if (left_ > 0) return std::nullopt;
        state_ = State::kDataEnd;
        break;
      }
      case State::kDataEnd: {
        if (body.size() - pos_ < 2) {
          if (body.size() > pos_ && body[pos_] != '\r') return Fail("chunk data not followed by CRLF");
          return std::nullopt;
        }
        if (body[pos_] != '\r' || body[pos_ + 1] != '\n') return Fail("chunk data not followed by CRLF");
        pos_ += 2;
        state_ = State::kSize;
        break;
      }
    }
  }
}

}  // namespace kavelo::service
