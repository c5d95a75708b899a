#ifndef KAVELO_BASE_TEMP_FOLDER_H_
#define KAVELO_BASE_TEMP_FOLDER_H_

#include <string>

#include "base/error.h"

namespace kavelo {

// A folder of its own under `parent`, made with mode 0700, removed with everything in it
// (links removed, never followed) when the object goes.
class TempFolder {
 public:
  static Result<TempFolder> Make(const std::string& parent, const std::string& prefix);
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  explicit TempFolder(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace kavelo

#endif  // KAVELO_BASE_TEMP_FOLDER_H_
