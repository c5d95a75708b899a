#include "cli/command_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ast/language_detection.h"
#include "ast/language_facts.h"
#include "base/files.h"

namespace kavelo {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a result file is written into: the atomic write puts its temporary file
// beside the destination, so that folder must exist and take new files.
Status CheckOutputFolder(const std::string& flag, const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  int error = 0;
  if (::stat(folder.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  if (error == 0) return {};
  return Fail("failed to write the --" + flag + " file: " + SystemErrorText("open", path, error));
}

}  // namespace

Status CheckPathsExist(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return Fail("failed to process " + path + ": cannot access " + path + ": " +
                  std::strerror(errno));
    }
  }
  return {};
}

Status CheckNamedFilesSupported(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (IsDirectory(path)) continue;
    const std::string language = DetectLanguage(path);
    if (language.empty()) {
      return Fail("failed to process " + path + ": unsupported file type: " + path);
    }
    const LanguageFacts* facts = FindLanguage(language);
    if (facts == nullptr || facts->grammar == nullptr) {
      return Fail("failed to process " + path + ": failed to parse " + path +
                  ": unsupported language: " + language);
    }
  }
  return {};
}

Status CheckOutputFolders(const ResultOutputs& outputs) {
  if (outputs.outputFile) {
    if (Status ok = CheckOutputFolder("output", *outputs.outputFile); !ok) return ok;
  }
  if (outputs.sarifFile) {
    if (Status ok = CheckOutputFolder("sarif", *outputs.sarifFile); !ok) return ok;
  }
  return {};
}

Status CheckCommandBeforeUpload(const std::vector<std::string>& paths,
                                const ResultOutputs& outputs) {
  if (Status ok = CheckPathsExist(paths); !ok) return ok;
  if (Status ok = CheckNamedFilesSupported(paths); !ok) return ok;
  return CheckOutputFolders(outputs);
}

}  // namespace kavelo
