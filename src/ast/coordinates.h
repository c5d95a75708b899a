#ifndef KAVELO_AST_COORDINATES_H_
#define KAVELO_AST_COORDINATES_H_

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/utf8.h"

namespace kavelo {

// One-based lines and visual columns of a node (tab = 4 columns, one column per
// UTF-8 character, an ill-formed byte one character).
struct DetectorPosition {
  int64_t startLine = 0;
  int64_t startCol = 0;
  int64_t endLine = 0;
  int64_t endCol = 0;
};

// Where the last column query stopped, so that the next query at or after it on the
// same line goes on from there instead of walking the line again. A walk that asks in
// source order (start points in pre-order, end points in post-order) thus costs one
// pass over the file however long its lines are. Any query order gives the same answers.
struct ColumnCursor {
  int64_t anchor = -1;  // line start the walk began at
  int64_t pos = 0;      // first byte not yet counted (a character boundary)
  int64_t last = -1;    // start of the last character counted
  int64_t width = 0;    // visual width of [anchor, pos)
};

// Turns parser points (row counted by line feeds, column in bytes) into detector form.
// The line index also breaks at a lone carriage return while parser rows do not; a
// point's row is looked up in the index as it is, as the service expects.
//
// Reads `source` without copying it: the bytes must outlive the converter. Immutable
// after construction; the const queries may run on several threads at once.
class CoordinateConverter {
 public:
  explicit CoordinateConverter(std::string_view source);

  DetectorPosition ToDetectorFormat(TSNode node) const;
  int64_t calculateVisualColumn(TSPoint point) const;
  // The same answer as above; `cursor` belongs to one caller and makes in-order
  // queries amortised O(1).
  int64_t calculateVisualColumn(TSPoint point, ColumnCursor* cursor) const;

  const std::vector<int64_t>& lineStarts() const { return lineStarts_; }

 private:
  void buildLineIndex();

  std::string_view source_;
  std::vector<int64_t> lineStarts_;
};

// Inline: the node map asks twice for every node it writes.
inline int64_t CoordinateConverter::calculateVisualColumn(TSPoint point, ColumnCursor* cursor) const {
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

}  // namespace kavelo

#endif  // KAVELO_AST_COORDINATES_H_
