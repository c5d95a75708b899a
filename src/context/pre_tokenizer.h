#ifndef KAVELO_CONTEXT_PRE_TOKENIZER_H_
#define KAVELO_CONTEXT_PRE_TOKENIZER_H_

#include <cstddef>

#include "context/encoding.h"

namespace kavelo {

// Where the piece that starts at byte `at` of text[0, size) ends, as the encoding's
// pattern splits text before the byte pairs are merged. text must be well-formed UTF-8
// (context/utf8_repair.h) and at < size, on a character's first byte; the piece is
// never empty, so stepping from 0 to each end visits every piece in order.
//
// The patterns are regular expressions run by a backtracking engine, leftmost
// alternative first; each splitter gives the same pieces in one forward pass over the
// characters, so that no text, however long its runs, makes them slow.
using PieceSplitter = size_t (*)(const unsigned char* text, size_t size, size_t at);

PieceSplitter SplitterFor(Encoding encoding);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_PRE_TOKENIZER_H_
