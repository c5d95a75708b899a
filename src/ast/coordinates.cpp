#include "ast/coordinates.h"

#include <algorithm>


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
