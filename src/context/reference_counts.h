#ifndef KAVELO_CONTEXT_REFERENCE_COUNTS_H_
#define KAVELO_CONTEXT_REFERENCE_COUNTS_H_

// For tests: the reference's counts (js-tiktoken under node, tests/reference/) of texts
// and files, to hold the counter to.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "context/encoding.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace kavelo::testing {

// Runs one of the reference's scripts on the files; one line of its output per file.
inline std::vector<std::string> RunReference(const std::string& script,
                                             const std::vector<std::string>& paths,
                                             Encoding encoding, std::string* error) {
  std::string list;
  for (const std::string& path : paths) list += path + "\n";
  ProgramRun run;
  run.program = "/usr/bin/env";
  run.args = {"node", std::string(KAVELO_SOURCE_DIR) + "/tests/reference/" + script,
              KAVELO_NODE_MODULES, std::string(EncodingName(encoding))};
  run.input = list;
  run.timeout_seconds = 600;
  const ProgramOutput out = RunProgram(run);
  std::vector<std::string> lines;
  if (out.exit_status != 0) {
    *error = script + " did not run (exit " + std::to_string(out.exit_status) + "): " + out.err;
    return lines;
  }
  std::istringstream in(out.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() != paths.size()) {
    *error = script + " gave " + std::to_string(lines.size()) + " lines for " +
             std::to_string(paths.size()) + " files";
  }
  return lines;
}

inline std::vector<std::string> WriteTexts(const TempDir& dir, const std::vector<std::string>& texts) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < texts.size(); ++i) paths.push_back(dir.Write(std::to_string(i), texts[i]));
  return paths;
}

// Counts of the files, in order.
inline std::vector<uint64_t> ReferenceCountsOfFiles(const std::vector<std::string>& paths,
                                                    Encoding encoding, std::string* error) {
  std::vector<uint64_t> counts;
  for (const std::string& line : RunReference("token_counts.js", paths, encoding, error)) {
    counts.push_back(std::stoull(line));
  }
  return counts;
}

inline std::vector<uint64_t> ReferenceCounts(const std::vector<std::string>& texts, Encoding encoding,
                                             std::string* error) {
  TempDir dir;
  return ReferenceCountsOfFiles(WriteTexts(dir, texts), encoding, error);
}

// The byte lengths of the pieces the reference's pattern splits each text into, as
// "3 1 4" lines.
inline std::vector<std::string> ReferencePieces(const std::vector<std::string>& texts,
                                                Encoding encoding, std::string* error) {
  TempDir dir;
  return RunReference("pieces.js", WriteTexts(dir, texts), encoding, error);
}

}  // namespace kavelo::testing

#endif  // KAVELO_CONTEXT_REFERENCE_COUNTS_H_
