#ifndef KAVELO_CLI_FILE_DATA_H_
#define KAVELO_CLI_FILE_DATA_H_

#include <string>

namespace kavelo {

// One file queued by a directory scan. The file has been read and parsed once during
// the walk; only its bytes are kept, and its node map is built again just before its
// submission, so that the queue's memory follows the size of the sources rather than
// of the node maps (which are 50-100 times larger). Parsing is deterministic, so the
// body sent is the one the walk's parse would have produced.
struct FileData {
  std::string Path;      // normalized absolute path: read from, sent, and the result's FilePath
  std::string Language;  // the detected language name
  std::string Source;    // the bytes that were parsed
};

}  // namespace kavelo

#endif  // KAVELO_CLI_FILE_DATA_H_
