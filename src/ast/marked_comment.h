#ifndef KAVELO_AST_MARKED_COMMENT_H_
#define KAVELO_AST_MARKED_COMMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace kavelo {

// Comments never reach the service, yet a comment can address the client itself
// ("kavelo-ignore", src/findings/). The walk that writes the node map already meets
// every comment, so it keeps the few that hold this marker instead of anyone parsing
// the file a second time to find them.
inline constexpr std::string_view kClientCommentMarker = "kavelo-ignore";

// One comment that holds kClientCommentMarker: its text as written and where it is.
struct MarkedComment {
  int64_t Line = 0;     // one-based line of its first byte
  int64_t EndLine = 0;  // one-based line of its last byte
  // Nothing but blanks before it on its line: it speaks of the line after it.
  bool AloneOnLine = false;
  std::string Text;
};

}  // namespace kavelo

#endif  // KAVELO_AST_MARKED_COMMENT_H_
