#include "ast/coordinates.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kavelo {

CoordinateConverter::CoordinateConverter(std::string_view source) : source_(source) {
  buildLineIndex();
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes of `word` is a CR or an LF (a byte equal to c leaves
// a zero byte after the XOR, which the subtraction turns into a set high bit).
bool HasLineBreak(uint64_t word) {
  const uint64_t lf = word ^ (kOnes * '\n');
  const uint64_t cr = word ^ (kOnes * '\r');
  return (((lf - kOnes) & ~lf) | ((cr - kOnes) & ~cr)) & kHighs;
}

}  // namespace

void CoordinateConverter::buildLineIndex() {
  lineStarts_.assign(1, 0);
  const char* data = source_.data();
  const size_t n = source_.size();
  size_t i = 0;
  // Eight bytes at a time: most words of source hold no line break and are passed over
  // whole; one that does is gone through byte by byte.
  while (i < n) {
    const size_t stop = std::min(n, i + 8);
    if (stop - i == 8) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (!HasLineBreak(word)) {
        i = stop;
        continue;
      }
    }
    for (; i < stop; i++) {
      const char c = data[i];
      if (c == '\n') {
        lineStarts_.push_back(static_cast<int64_t>(i + 1));
      } else if (c == '\r') {
        if (i + 1 < n && data[i + 1] == '\n') i++;
        lineStarts_.push_back(static_cast<int64_t>(i + 1));
      }
    }
  }
}

int64_t CoordinateConverter::calculateVisualColumn(TSPoint point) const {
  ColumnCursor fresh;
  return calculateVisualColumn(point, &fresh);
}

DetectorPosition CoordinateConverter::ToDetectorFormat(TSNode node) const {
  TSPoint start = ts_node_start_point(node);
  TSPoint end = ts_node_end_point(node);
  ColumnCursor cursor;
  DetectorPosition p;
  p.startLine = static_cast<int64_t>(start.row) + 1;
  p.startCol = calculateVisualColumn(start, &cursor);
  p.endLine = static_cast<int64_t>(end.row) + 1;
  p.endCol = calculateVisualColumn(end, &cursor);
  return p;
}

}  // namespace kavelo
