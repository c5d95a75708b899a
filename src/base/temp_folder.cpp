#include "base/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/files.h"

namespace kavelo {

Result<TempFolder> TempFolder::Make(const std::string& parent, const std::string& prefix) {
  std::string name = (parent.empty() ? std::string("/tmp") : parent) + "/" + prefix + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return Fail(SystemErrorText("mkdtemp", name, errno));
  return TempFolder(std::move(name));
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kavelo
