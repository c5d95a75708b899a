/*
 * Runs checks that stop at the first fault and return its message, from the plain existence of
 * paths to the output folders. Only file status, detected language and folders are consulted here.
 */
#include "cli/command_checks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ast/language_detection.h"
#include "ast/language_facts.h"

namespace kavelo {
namespace {

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// examined gives false.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    // A language may be detected by name and still have no facts or no grammar; both cases get the
    // same message.
    if (facts == nullptr || facts->grammar == nullptr) {
      return Fail("failed to process " + path + ": failed to parse " + path +
                  ": unsupported language: " + language);
    }
  }
  return {};
}

Status CheckOutputFolders(const ResultOutputs& outputs) { return CheckResultFolders(outputs.files); }

Status CheckCommandBeforeUpload(const std::vector<std::string>& paths,
                                const ResultOutputs& outputs) {
  // Existence comes first because IsDirectory is false for a missing path, which would then be
  // judged by its file type.
  if (Status ok = CheckPathsExist(paths); !ok) return ok;
  if (Status ok = CheckNamedFilesSupported(paths); !ok) return ok;
  return CheckOutputFolders(outputs);
}

}  // namespace kavelo
