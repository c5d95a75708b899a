#include "ast/coordinates.h"

#include <algorithm>

#include "base/utf8.h"

namespace kavelo {

CoordinateConverter::CoordinateConverter(std::string_view source) : source_(source) {
  buildLineIndex();
}

void CoordinateConverter::buildLineIndex() {
  lineStarts_.assign(1, 0);
  const size_t n = source_.size();
  for (size_t i = 0; i < n; i++) {
    char c = source_[i];
    if (c == '\n') {
      lineStarts_.push_back(static_cast<int64_t>(i + 1));
    } else if (c == '\r') {
      if (i + 1 < n && source_[i + 1] == '\n') i++;
      lineStarts_.push_back(static_cast<int64_t>(i + 1));
    }
  }
}

int64_t CoordinateConverter::calculateVisualColumn(TSPoint point) const {
  ColumnCursor fresh;
  return calculateVisualColumn(point, &fresh);
}

int64_t CoordinateConverter::calculateVisualColumn(TSPoint point, ColumnCursor* cursor) const {
  if (point.row >= lineStarts_.size()) return 1;
  const int64_t size = static_cast<int64_t>(source_.size());
  const int64_t line_start = lineStarts_[point.row];
  const int64_t target = std::min(line_start + static_cast<int64_t>(point.column), size);
  // Every character counted so far starts before the target, so the count up to the
  // target extends it. Otherwise start over at the line: a line start always follows a
  // CR or LF byte and so is a character boundary.
  if (cursor->anchor != line_start || cursor->last >= target) {
    cursor->anchor = line_start;
    cursor->pos = line_start;
    cursor->last = line_start - 1;
    cursor->width = 0;
  }
  const char* data = source_.data();
  int64_t pos = cursor->pos;
  int64_t last = cursor->last;
  int64_t width = cursor->width;
  while (pos < target) {
    last = pos;
    unsigned char b = static_cast<unsigned char>(data[pos]);
    if (b == '\t') {
      width += 4;
      pos++;
    } else if (b < 0x80) {
      width++;
      pos++;
    } else {
      // A character that begins before the target counts whole.
      width++;
      pos += static_cast<int64_t>(DecodeUtf8(source_.substr(static_cast<size_t>(pos))).length);
    }
  }
  cursor->pos = pos;
  cursor->last = last;
  cursor->width = width;
  return 1 + width;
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
