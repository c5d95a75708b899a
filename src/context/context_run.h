#ifndef KAVELO_CONTEXT_CONTEXT_RUN_H_
#define KAVELO_CONTEXT_CONTEXT_RUN_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "context/context_cost.h"
#include "context/encoding.h"

namespace kavelo {

// `kavelo context`: what the files of a tree cost a model to read, counted on this
// machine alone (no token, no service).

// How one directory is walked: `take` gets each file a directory scan would take (its
// ignore files, git's view, the project's exclude, no generated or dependency folders),
// as an absolute, clean, link-resolved path, in walk order. The shell hands in the
// scan's own walk, so the two cannot drift apart.
using DirectoryWalk =
    std::function<Status(const std::string& dir, const std::function<void(const std::string&)>& take)>;

struct ContextOptions {
  Encoding encoding = Encoding::kO200kBase;
  bool json = false;
  size_t top = 10;
  std::optional<uint64_t> fail_over;  // tokens a single file may have
  std::string output;                 // also write the JSON document here
  bool imports = false;               // each file's import closure (parses every file)
};

// The options from the flags' texts: --encoding (o200k_base or cl100k_base), --top and
// --fail-over (whole numbers; an empty --fail-over is not given).
Result<ContextOptions> ParseContextOptions(const std::string& encoding, const std::string& top,
                                           const std::optional<std::string>& fail_over,
                                           const std::string& output, bool json, bool imports);

// Every file of `paths` (directories walked, files taken as they are named, a file
// reached twice counted once) with its bytes, lines and tokens; with options.imports,
// its import closure too. A named path that cannot be read is an error; a file of a
// walk that cannot be read (it went away) is left out, as a scan leaves it.
Result<ContextTally> TallyContext(const std::vector<std::string>& paths, const ContextOptions& options,
                                  const DirectoryWalk& walk);

// What the command prints, after writing --output; `gate` is --fail-over's verdict,
// an error of kind kGate when a file has more tokens than allowed.
struct ContextOutcome {
  std::string printed;
  Status gate;
};
Result<ContextOutcome> RunContext(const std::vector<std::string>& paths, const ContextOptions& options,
                                  const DirectoryWalk& walk);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_CONTEXT_RUN_H_
