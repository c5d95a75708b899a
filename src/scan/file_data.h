#ifndef KAVELO_SCAN_FILE_DATA_H_
#define KAVELO_SCAN_FILE_DATA_H_

#include <cstdint>
#include <string>

namespace kavelo {

// One source file read for a scan, and in a directory scan one entry of the queue. Only
// its bytes are kept until its one parse writes its request body just before its
// submission, so that the queue's memory follows the size of the sources rather than
// of the node maps (which are 50-100 times larger).
struct FileData {
  std::string Path;      // normalized absolute path: read from, sent, and the result's FilePath
  std::string Language;  // the detected language name
  std::string Source;    // the bytes read; empty while `Unread`
  // Checked but not yet read: a directory scan reads each file just before its parse,
  // into room its worker keeps from file to file (see CheckSourceFile).
  bool Unread = false;
  uint64_t Size = 0;  // of the source: read, or as the file system reported it
};

}  // namespace kavelo

#endif  // KAVELO_SCAN_FILE_DATA_H_
