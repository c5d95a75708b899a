/*
 * Keeps scan answers as one JSON file per key in a single folder. Open fixes the scope string from
 * the service URL and token digest, KeyOf joins it with a body's digest, and Find and Store use
 * the resulting key both as file name and as a member inside the entry. Find and Store must agree
 * on the entry's layout: Store writes the members that Find checks before it reads the answer.
 * Problems while reading become misses, whereas failures while writing are returned to the caller.
 */
#include "cache/result_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "api/results_document.h"
#include "api/scan_response.h"
#include "base/regular_file.h"
#include "base/scoped_fd.h"
#include "cache/body_digest.h"

namespace kavelo {
namespace {

// Written into every entry: an entry of another layout (a later release, another
// program's file) is a miss.
constexpr char kFormat[] = "kavelo-result-cache-1";

// Far above any answer of one file; a larger file in the folder is not an entry.
constexpr size_t kMaxEntryBytes = size_t{64} << 20;

// An entry stored a little "later" than now comes from a clock set differently, not
// from the future; more than this is not to be trusted.
constexpr int64_t kClockSlackSeconds = 300;

int64_t UnixSeconds(ResultCache::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

Status WriteWhole(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(std::string("write: ") + std::strerror(errno));
    // A write may take only part of the data, so the loop goes on with what is left.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

ResultCache::ResultCache(std::string dir, std::string scope, Duration max_age,
                         std::function<Clock::time_point()> now)
    : dir_(std::move(dir)), scope_(std::move(scope)), max_age_(max_age), now_(std::move(now)) {}

Result<ResultCache> ResultCache::Open(std::string dir, std::string_view service_url,
                                      std::string_view token, Duration max_age,
                                      std::function<Clock::time_point()> now) {
  if (dir.empty()) return Fail("the cache folder is empty");
  // Only the last folder of the path is created. EEXIST is accepted here because the check below
  // tells whether the existing thing is a folder; stat follows links, so a link to a folder will
  // do.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail("cannot create cache folder " + dir + ": " + std::strerror(errno));
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("cache folder " + dir + " is not a folder");
  }
  Result<std::string> token_digest = TextDigest(token);
  if (!token_digest) return Fail(token_digest.error());
  // Lengths first, so that no URL and token digest can run into one another.
  std::string scope = std::string(kFormat) + "\n" + std::to_string(service_url.size()) + ":" +
                      std::string(service_url) + "\n" + *token_digest + "\n";
  // The scope ends in a newline and is fixed for the life of the cache. Any change to its text,
  // kFormat included, changes the keys, so entries stored earlier are no longer found.
  return ResultCache(std::move(dir), std::move(scope), max_age, std::move(now));
}

Result<std::string> ResultCache::KeyOf(BodyView body) const {
  Result<std::string> body_digest = BodyDigest(body);
  if (!body_digest) return Fail(body_digest.error());
  // Hashing the body's digest rather than the body again keeps this second step small, whatever
  // the body's size.
  return TextDigest(scope_ + *body_digest);
}

std::string ResultCache::EntryPath(const std::string& key) const {
  return dir_ + "/" + key + ".json";
}

std::optional<ScanResult> ResultCache::Find(const std::string& key) const {
  Result<std::string> text = ReadRegularFile(EntryPath(key), kMaxEntryBytes);
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is not an object and
  // so ends as a miss on the next line.
  const nlohmann::json entry = nlohmann::json::parse(*text, nullptr, false);
  if (!entry.is_object()) return std::nullopt;
  auto member = [&](const char* name) -> const nlohmann::json* {
    auto it = entry.find(name);
    return it == entry.end() ? nullptr : &*it;
  };
  const nlohmann::json* format = member("format");
  const nlohmann::json* stored_key = member("key");
  const nlohmann::json* stored_at = member("stored_at");
  const nlohmann::json* results = member("results");
  // The null tests must come before each dereference. A format or key of another JSON type simply
  // compares unequal, and the array must hold exactly one object, as Store puts one result into
  // each entry.
  if (!format || *format != kFormat || !stored_key || *stored_key != key || !stored_at ||
      !stored_at->is_number_integer() || !results || !results->is_array() || results->size() != 1 ||
      !(*results)[0].is_object()) {
    return std::nullopt;
  }
  const int64_t now = UnixSeconds(now_());
  const int64_t at = stored_at->get<int64_t>();
  const int64_t max_age = std::chrono::duration_cast<std::chrono::seconds>(max_age_).count();
  // With a maximum age of 24 hours, an entry is still good at 86399 seconds and a miss at 86400.
  // One stamped up to 300 seconds ahead of now passes the first test and has a negative age.
  if (at > now + kClockSlackSeconds || now - at >= max_age) return std::nullopt;
  const nlohmann::json& answer = (*results)[0];
  // These two members are required here, before the answer is converted, so an object without them
  // is a miss whatever ReadScanResult would make of it.
  if (!answer.contains("scan_id") || !answer.contains("ai_readiness_score")) return std::nullopt;
  Result<ScanResult> result = ReadScanResult(answer, IntegerForm::kLiteralOnly);
  if (!result) return std::nullopt;
  // The path is cleared on reading too, so even an entry that carries one returns none.
  result->FilePath.clear();
  return std::move(*result);
}

Status ResultCache::Store(const std::string& key, const ScanResult& result) const {
  ScanResult kept = result;
  kept.FilePath.clear();
  std::string document = WriteResultsDocument({kept});
  // The document is embedded in the middle of the entry, so its final newline is dropped and the
  // entry adds its own after the closing brace.
  if (!document.empty() && document.back() == '\n') document.pop_back();
  // The key goes in without JSON escaping, which holds for the hex digits that KeyOf returns. The
  // same text also becomes part of two file names.
  const std::string entry = std::string("{\"format\":\"") + kFormat + "\",\"key\":\"" + key +
                            "\",\"stored_at\":" + std::to_string(UnixSeconds(now_())) +
                            ",\"results\":" + document + "}\n";

  // The temporary file sits in the cache folder itself so that the rename stays within one file
  // system. The X characters are a template that mkstemp overwrites in place, leaving the real
  // name in temp for the rename and the unlink.
  std::string temp = dir_ + "/.tmp-" + key.substr(0, 16) + "-XXXXXX";
  const int raw = ::mkstemp(temp.data());
  if (raw < 0) return Fail("cannot create a cache entry in " + dir_ + ": " + std::strerror(errno));
  ScopedFd fd(raw);
  Status written = WriteWhole(fd.get(), entry);
  // The rename happens only after the whole entry is written, and it replaces an earlier entry of
  // the same key.
  if (written && ::rename(temp.c_str(), EntryPath(key).c_str()) != 0) {
    written = Fail(std::string("rename: ") + std::strerror(errno));
  }
  // Reached for a failed write and a failed rename alike; in both cases the temporary file still
  // has its own name and must be removed.
  if (!written) {
    ::unlink(temp.c_str());
    return Fail(written.error().Wrap("cannot store a cache entry: "));
  }
  return {};
}

}  // namespace kavelo
