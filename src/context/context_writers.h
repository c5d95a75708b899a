#ifndef KAVELO_CONTEXT_CONTEXT_WRITERS_H_
#define KAVELO_CONTEXT_CONTEXT_WRITERS_H_

#include <cstddef>
#include <string>

#include "context/context_cost.h"

namespace kavelo {

// The tally for a person: the total, then the `top` largest folders and the `top`
// largest files by tokens (ties in walk order), each with its lines, tokens, share of
// the total and the smallest common window it fits whole; with import closures, the
// files' closures beside them. Paths are made safe to print (base/terminal_text).
std::string WriteContextTable(const ContextTally& tally, size_t top);

// The tally as one JSON document, indented by two spaces, ending with a line feed:
//   {"encoding": NAME,
//    "files": [{"path", "language", "bytes", "lines", "tokens"
//               [, "imports_closure_files", "imports_closure_tokens"]}, ...],
//    "folders": [{"path", "files", "bytes", "lines", "tokens"}, ...],
//    "total": {"files", "bytes", "lines", "tokens"}}
// files in walk order, folders each before those below it.
std::string WriteContextJson(const ContextTally& tally);

// "12,345"
std::string WithThousands(uint64_t n);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_CONTEXT_WRITERS_H_
