#include "lsp/frame_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>

namespace kavelo {
namespace {

// Real clients send one or two short headers; these bounds leave a wide margin while
// keeping a stream of junk from growing the buffer.
constexpr size_t kMaxHeaderLine = 4096;
constexpr size_t kMaxHeaderLines = 32;
constexpr size_t kReadChunk = 64 * 1024;
constexpr std::string_view kLengthHeader = "content-length";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A length of digits alone, which fits in 64 bits; nullopt-like false otherwise.
bool ParseLength(std::string_view text, uint64_t* out) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = n;
  return true;
}

Frame Malformed(std::string problem) {
  return Frame{Frame::Kind::kMalformed, "", std::move(problem)};
}

}  // namespace

FrameReader::FrameReader(int fd, size_t max_body) : fd_(fd), max_body_(max_body) {}

bool FrameReader::Fill(size_t n) {
  while (buffer_.size() - pos_ < n) {
    if (ended_) return false;
    // What has been taken is dropped before reading more, so the buffer holds at most
    // one frame and a chunk.
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t had = buffer_.size();
    buffer_.resize(had + kReadChunk);
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data() + had, kReadChunk);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<size_t>(got > 0 ? got : 0));
    if (got <= 0) ended_ = true;
  }
  return true;
}

bool FrameReader::ReadLine(std::string* line, bool* too_long) {
  *too_long = false;
  size_t scanned = 0;
  for (;;) {
    const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    const size_t lf = rest.find('\n', scanned);
    if (lf != std::string_view::npos) {
      if (lf > kMaxHeaderLine) return TooLong(too_long);
      std::string_view text = rest.substr(0, lf);
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      line->assign(text);
      pos_ += lf + 1;
      return true;
    }
    if (rest.size() > kMaxHeaderLine) return TooLong(too_long);
    scanned = rest.size();
    if (!Fill(rest.size() + 1)) return false;
  }
}

bool FrameReader::TooLong(bool* too_long) {
  // Only the bound's worth is dropped: what follows may hold the next frame's header,
  // which the skip that comes next must still find.
  *too_long = true;
  pos_ += kMaxHeaderLine;
  return false;
}

bool FrameReader::SkipToNextHeader() {
  for (;;) {
    const std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
    for (size_t i = 0; i + kLengthHeader.size() <= rest.size(); i++) {
      if (EqualsIgnoringCase(rest.substr(i, kLengthHeader.size()), kLengthHeader)) {
        pos_ += i;
        return true;
      }
    }
    // Keep the tail that may be the start of the name, and read on.
    const size_t keep = std::min(rest.size(), kLengthHeader.size() - 1);
    pos_ += rest.size() - keep;
    if (!Fill(keep + 1)) {
      pos_ = buffer_.size();
      return false;
    }
  }
}

Frame FrameReader::Next() {
  if (lost_) {
    lost_ = false;
    if (!SkipToNextHeader()) return Frame{};
  }
  std::string line;
  bool too_long = false;
  bool have_length = false;
  uint64_t length = 0;
  size_t lines = 0;
  for (;;) {
    if (!ReadLine(&line, &too_long)) {
      if (too_long) {
        lost_ = true;
        return Malformed("a header line is longer than " + std::to_string(kMaxHeaderLine) +
                         " bytes");
      }
      // Ending between frames is the normal end; inside a header block it is not.
      const bool clean = lines == 0 && buffer_.size() == pos_;
      return Frame{Frame::Kind::kEnd, "", clean ? "" : "the input ended inside a header"};
    }
    if (line.empty()) {
      // Blank lines between frames carry nothing.
      if (lines == 0) continue;
      break;
    }
    if (++lines > kMaxHeaderLines) {
      lost_ = true;
      return Malformed("more than " + std::to_string(kMaxHeaderLines) + " header lines");
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      lost_ = true;
      return Malformed("a header line without a colon");
    }
    if (!EqualsIgnoringCase(TrimBlanks(std::string_view(line).substr(0, colon)), kLengthHeader)) {
      continue;
    }
    uint64_t value = 0;
    if (!ParseLength(TrimBlanks(std::string_view(line).substr(colon + 1)), &value) ||
        (have_length && value != length)) {
      lost_ = true;
      return Malformed("Content-Length is not one whole number");
    }
    have_length = true;
    length = value;
  }
  if (!have_length) {
    lost_ = true;
    return Malformed("no Content-Length header");
  }
  if (length > max_body_) {
    // The body is not read: whatever follows is skipped up to the next header.
    lost_ = true;
    return Frame{Frame::Kind::kTooLarge, "",
                 "Content-Length " + std::to_string(length) + " is over the limit of " +
                     std::to_string(max_body_) + " bytes"};
  }
  if (!Fill(length)) {
    pos_ = buffer_.size();
    return Frame{Frame::Kind::kEnd, "", "the input ended inside a message"};
  }
  Frame frame{Frame::Kind::kMessage, buffer_.substr(pos_, length), ""};
  pos_ += length;
  return frame;
}

}  // namespace kavelo
