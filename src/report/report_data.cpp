#include "report/report_data.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

#include "base/clean_path.h"
#include "base/json_writer.h"

namespace kavelo {
namespace {

// Each distinct text once, numbered in order of first appearance.
class TextTable {
 public:
  int64_t Index(const std::string& text) {
    auto [it, added] = index_.try_emplace(text, static_cast<int64_t>(texts_.size()));
    if (added) texts_.push_back(text);
    return it->second;
  }
  void Write(JsonWriter& w) const {
    w.BeginArray();
    for (const std::string& t : texts_) w.String(t);
    w.EndArray();
  }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::unordered_map<std::string, int64_t> index_;
  std::vector<std::string> texts_;
};

// A finding's message is mostly the text of its rule, around a few parts that vary
// (a function's name in quotes, a count, a limit): tens of thousands of distinct
// messages come from a handful of such shapes. Each is kept once, as its fixed texts,
// and a message as the number of its shape and its varying parts, in order. Digits are
// written as numbers where that gives back the same text.
class MessageShapes {
 public:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  void Write(JsonWriter& w, std::string_view message) {
    std::string key;
    varying_.clear();
    fixed_.clear();
    size_t start = 0;  // where the fixed text now being read begins
    size_t i = 0;
    while (i < message.size()) {
      if (IsDigit(message[i])) {
        size_t end = i;
        while (end < message.size() && IsDigit(message[end])) end++;
        fixed_.push_back(message.substr(start, i - start));
        varying_.push_back(message.substr(i, end - i));
        start = i = end;
      } else if (message[i] == '\'') {
        // The quotes belong to the fixed text, what they hold varies; a quote that is
        // never closed is fixed text like any other.
        const size_t close = message.find('\'', i + 1);
        if (close == std::string_view::npos) break;
        fixed_.push_back(message.substr(start, i + 1 - start));
        varying_.push_back(message.substr(i + 1, close - i - 1));
        start = close;
        i = close + 1;
      } else {
        i++;
      }
    }
    fixed_.push_back(message.substr(start));
    // Lengths first, so that no text inside a part can make two shapes one key.
    for (std::string_view part : fixed_) key.append(std::to_string(part.size())).append(":").append(part);
    auto [it, added] = index_.try_emplace(std::move(key), static_cast<int64_t>(shapes_.size()));
    if (added) shapes_.emplace_back(fixed_.begin(), fixed_.end());
    w.BeginArray();
    w.Int(it->second);
    for (std::string_view part : varying_) {
      const bool digits = !part.empty() && std::all_of(part.begin(), part.end(), IsDigit);
      if (digits && (part[0] != '0' || part.size() == 1) && part.size() <= 15) {
        w.Int(std::stoll(std::string(part)));
      } else {
        w.String(part);
      }
    }
    w.EndArray();
  }
  void WriteShapes(JsonWriter& w) const {
    w.BeginArray();
    for (const std::vector<std::string>& shape : shapes_) {
      w.BeginArray();
      for (const std::string& part : shape) w.String(part);
      w.EndArray();
    }
    w.EndArray();
  }

 private:
  std::unordered_map<std::string, int64_t> index_;
  std::vector<std::vector<std::string>> shapes_;
  std::vector<std::string_view> fixed_;
  std::vector<std::string_view> varying_;
};

std::string AbsolutePath(const std::string& path, const std::string& base) {
  if (!path.empty() && path[0] == '/') return CleanPath(path);
  return CleanPath(base + "/" + path);
}

std::string_view ParentOf(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The longest run of whole folder names that a and b begin with.
std::string_view CommonFolder(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) n++;
  if (n == a.size() && n == b.size()) return a;
  const bool whole = (n == a.size() && b[n] == '/') || (n == b.size() && a[n] == '/');
  if (whole) return a.substr(0, n);
  size_t slash = a.substr(0, n).rfind('/');
  if (slash == std::string_view::npos) return "";
  return a.substr(0, slash == 0 ? 1 : slash);
}

// `path` as seen from `root`: relative when below it, else as it is.
std::string_view Below(std::string_view path, std::string_view root) {
  if (root == "/") return path.substr(1);
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return path;
}

}  // namespace

std::string WriteReportData(const std::vector<ScanResult>& results, const ReportFacts& facts) {
  std::vector<std::string> paths;
  paths.reserve(results.size());
  std::string root;
  for (const ScanResult& r : results) {
    paths.push_back(AbsolutePath(r.FilePath.empty() ? "unknown" : r.FilePath, facts.base_dir));
    std::string_view folder = ParentOf(paths.back());
    root = paths.size() == 1 ? std::string(folder) : std::string(CommonFolder(root, folder));
  }

  TextTable severities;
  // The three the service uses come first, in falling order, whether or not they occur.
  for (const char* s : {"high", "medium", "low"}) severities.Index(s);
  TextTable rules;
  TextTable messages;
  std::string findings;
  size_t count = 0;
  for (const ScanResult& r : results) count += r.Findings ? r.Findings->size() : 0;
  findings.reserve(count * 24);
  JsonWriter fw(&findings);
  fw.BeginArray();
  for (size_t i = 0; i < results.size(); i++) {
    if (!results[i].Findings) continue;
    for (const Finding& f : *results[i].Findings) {
      fw.UInt(i);
      fw.Int(f.Line);
      fw.Int(f.Column);
      fw.Int(severities.Index(f.Severity));
      fw.Int(rules.Index(f.Type));
      fw.Int(messages.Index(f.Message));
    }
  }
  fw.EndArray();

  std::string out;
  out.reserve(findings.size() + results.size() * 64 + 4096);
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("root");
  w.String(root);
  w.Key("time");
  w.String(facts.time);
  w.Key("version");
  w.String(facts.version);
  w.Key("queued");
  w.Int(facts.files_queued);
  w.Key("unscanned");
  w.BeginArray();
  for (const UnscannedFile& u : facts.unscanned) {
    w.BeginArray();
    w.String(Below(AbsolutePath(u.path, facts.base_dir), root));
    w.String(u.reason);
    w.EndArray();
  }
  w.EndArray();
  w.Key("files");
  w.BeginArray();
  for (const std::string& p : paths) w.String(Below(p, root));
  w.EndArray();
  w.Key("lines");
  w.BeginArray();
  for (const ScanResult& r : results) w.Int(r.Lines);
  w.EndArray();
  w.Key("scores");
  w.BeginArray();
  for (const ScanResult& r : results) w.Int(r.Score);
  w.EndArray();
  w.Key("encoding");
  w.String(facts.token_encoding);
  w.Key("tokens");
  w.BeginArray();
  for (const ScanResult& r : results) {
    if (r.Tokens) {
      w.Int(*r.Tokens);
    } else {
      w.Null();
    }
  }
  w.EndArray();
  w.Key("imports");
  w.BeginArray();
  for (const ScanResult& r : results) {
    if (r.ImportsClosureFiles && r.ImportsClosureTokens) {
      w.BeginArray();
      w.Int(*r.ImportsClosureFiles);
      w.Int(*r.ImportsClosureTokens);
      w.EndArray();
    } else {
      w.Null();
    }
  }
  w.EndArray();
  w.Key("severities");
  severities.Write(w);
  w.Key("rules");
  rules.Write(w);
  w.Key("messages");
  w.BeginArray();
  MessageShapes shapes;
  for (const std::string& m : messages.Texts()) shapes.Write(w, m);
  w.EndArray();
  w.Key("shapes");
  shapes.WriteShapes(w);
  w.Key("findings");
  w.Raw(findings);
  w.EndObject();
  return out;
}

}  // namespace kavelo
