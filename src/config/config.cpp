/*
 * Loads and saves the access token as a small JSON file under the home directory. Both directions
 * take the path from getConfigPath and prefix an error with the step that failed. Save writes a
 * new object holding the token alone, so other keys in an existing file are not kept.
 */
#include "config/config.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/atomic_write.h"
#include "base/files.h"
#include "base/json_read.h"
#include "base/json_writer.h"
#include "base/regular_file.h"
#include "base/service_urls.h"
#include "base/token_form.h"

namespace kavelo {

std::string Config::getConfigPath() const {
  return JoinPath(JoinPath(home_, ".kavelo"), "config");
}

Status Config::Load(Env& env) {
  const std::string path = getConfigPath();
  struct stat st;
  // Other stat failures, such as a denied folder, fall through to the read, which reports them.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    return Fail("config file not found at " + path);
  }
  Result<std::string> data = ReadRegularFile(path, kMaxConfigFileBytes, env);
  if (!data) return Fail(data.error().Wrap("failed to read config file: "));
  Result<Json> json = ParseFirstJsonValue(*data);
  if (!json) return Fail(json.error().Wrap("failed to parse config file: "));
  // A bare null counts as an empty configuration and leaves Token as it was.
  if (json->is_null()) return {};
  if (!json->is_object()) {
    return Fail("failed to parse config file: cannot read a JSON " + JsonTypeName(*json) +
                " as the configuration");
  }
  Status read = ReadStringField(*json, "token", &Token);
  if (!read) return Fail(read.error().Wrap("failed to parse config file: "));
  return {};
}

Status Config::Save(Env& env) const {
  const std::string path = getConfigPath();
  // The path ends in "/config", so cutting at the last slash leaves the .kavelo folder, which a
  // first save has to create.
  const std::string dir = path.substr(0, path.rfind('/'));
  Status made = MakeDirectories(dir, 0755);
  if (!made) return Fail(made.error().Wrap("failed to create config directory: "));
  std::string body;
  JsonWriter w(&body, 2);
  w.BeginObject();
  w.Key("token");
  w.String(Token);
  w.EndObject();
  AtomicWriteOptions options;
  options.mode = 0600;
  options.follow_link = true;
  options.owned_folder = dir;
  Status written = WriteFileAtomic(path, body, options, env);
  if (!written) return Fail(written.error().Wrap("failed to write config file: "));
  return {};
}

bool Config::IsValidToken() const { return IsWellFormedToken(Token); }

std::string Config::GetAPIURL() const { return kDefaultAPIURL; }

}  // namespace kavelo
