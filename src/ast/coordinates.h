#ifndef KAVELO_AST_COORDINATES_H_
#define KAVELO_AST_COORDINATES_H_

#include <tree_sitter/api.h>

#include <cstdint>
#include <string_view>
#include <vector>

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

}  // namespace kavelo

#endif  // KAVELO_AST_COORDINATES_H_
