#ifndef KAVELO_LSP_FRAME_READER_H_
#define KAVELO_LSP_FRAME_READER_H_

#include <cstddef>
#include <string>

namespace kavelo {

// One step of reading the client's stream.
struct Frame {
  enum class Kind {
    kMessage,    // `body` holds one message's bytes
    kMalformed,  // the header block could not be read; `problem` says why
    kTooLarge,   // the header announced a body over the bound; `problem` says how large
    kEnd,        // the input ended (or failed); `problem` is empty at a frame boundary
  };
  Kind kind = Kind::kEnd;
  std::string body;
  std::string problem;
};

// Reads messages framed as the language server protocol frames them: header lines
// ended by CRLF ("Content-Length: N" required, other headers ignored), an empty line,
// then exactly N bytes. Bare LF line ends are taken too, as some clients write them.
//
// Nothing the client sends can make the reader hold more than the bound: a header line
// or block that runs long is malformed, and a Content-Length over `max_body` is refused
// before a byte of its body is kept. After a malformed or refused frame the reader
// cannot know where the next one starts, so it skips ahead to the next
// "Content-Length" it sees and takes up the stream there; the server goes on.
class FrameReader {
 public:
  // `fd` stays the caller's; it is read with blocking reads.
  FrameReader(int fd, size_t max_body);

  Frame Next();

 private:
  // Makes at least `n` bytes available at pos_, reading more as needed; false at the
  // end of the input.
  bool Fill(size_t n);
  // The next line without its end, or false when the input ends first or the line runs
  // over the bound (then *too_long is set).
  bool ReadLine(std::string* line, bool* too_long);
  bool TooLong(bool* too_long);
  // Moves to the next "Content-Length" in the stream, case ignored; false at the end.
  bool SkipToNextHeader();

  int fd_;
  size_t max_body_;
  std::string buffer_;
  size_t pos_ = 0;
  bool ended_ = false;
  bool lost_ = false;  // a bad frame came before: skip to the next header first
};

}  // namespace kavelo

#endif  // KAVELO_LSP_FRAME_READER_H_
