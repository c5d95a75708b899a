#ifndef KAVELO_TESTS_TESTING_RECORDED_SCAN_H_
#define KAVELO_TESTS_TESTING_RECORDED_SCAN_H_

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

namespace kavelo::testing {

// One body as the local service recorded it (--record-bodies): its place in order of
// arrival, the coding it came in, and its bytes once decoded.
struct RecordedBody {
  std::string coding;
  std::string bytes;
};

// The bodies a service recorded in `dir`, in order of arrival.
inline std::vector<RecordedBody> RecordedBodies(const std::string& dir) {
  std::map<std::string, RecordedBody> by_name;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();  // 000003-zstd.json
    const size_t dash = name.find('-');
    const size_t dot = name.rfind('.');
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    by_name[name] = {name.substr(dash + 1, dot - dash - 1), bytes.str()};
  }
  std::vector<RecordedBody> out;
  for (auto& [name, body] : by_name) out.push_back(std::move(body));
  return out;
}

// The decoded bytes alone, sorted: what was sent, whatever the order of arrival.
inline std::vector<std::string> SortedBytes(const std::vector<RecordedBody>& bodies) {
  std::vector<std::string> out;
  for (const RecordedBody& b : bodies) out.push_back(b.bytes);
  std::sort(out.begin(), out.end());
  return out;
}

// A home with a stored token, for scans by the built client.
class ScanHome {
 public:
  explicit ScanHome(const std::string& token = "kavelo_e2e_token") { SetToken(token); }

  void SetToken(const std::string& token) {
    dir_.Write(".kavelo/config", "{\n  \"token\": \"" + token + "\"\n}");
  }
  std::string Write(const std::string& rel, const std::string& content) const {
    return dir_.Write(rel, content);
  }
  std::string Join(const std::string& rel) const { return dir_.Join(rel); }

  ProgramOutput Scan(const std::string& url, std::vector<std::string> args) const {
    ProgramRun run;
    run.program = KAVELO_BIN;
    args.insert(args.begin(), "scan");
    run.args = std::move(args);
    run.env["HOME"] = dir_.path();
    run.env["KAVELO_API_URL"] = url;
    run.cwd = dir_.path();
    return RunProgram(run);
  }

 private:
  TempDir dir_;
};

// How many times `needle` occurs in `text`.
inline int Occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

}  // namespace kavelo::testing

#endif  // KAVELO_TESTS_TESTING_RECORDED_SCAN_H_
