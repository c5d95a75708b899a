#ifndef KAVELO_CLI_FILE_DATA_H_
#define KAVELO_CLI_FILE_DATA_H_

#include <string>

namespace kavelo {

// One source file read for a scan, and in a directory scan one entry of the queue. Only
// its bytes are kept until its one parse writes its request body just before its
// submission, so that the queue's memory follows the size of the sources rather than
// of the node maps (which are 50-100 times larger).
struct FileData {
  std::string Path;      // normalized absolute path: read from, sent, and the result's FilePath
  std::string Language;  // the detected language name
  std::string Source;    // the bytes read
};

}  // namespace kavelo

#endif  // KAVELO_CLI_FILE_DATA_H_
