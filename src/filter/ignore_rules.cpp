#include "filter/ignore_rules.h"

#include <utility>

#include "base/files.h"
#include "filter/ignore_file.h"

namespace kavelo {
namespace {

constexpr char kPathSeparator = '/';

std::optional<Glob> CompileOrNone(std::string_view pattern) {
  auto glob = Glob::Compile(pattern);
  if (!glob) return std::nullopt;
  return std::move(*glob);
}

}  // namespace

IgnoreMatcher::IgnoreMatcher(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), compiled_(patterns_) {
  rules_.reserve(compiled_.size());
  for (const std::string& pattern : compiled_) {
    Rule rule;
    rule.whole = CompileOrNone(pattern);
    std::string_view p = pattern;
    if (p.ends_with('/') || p.ends_with("/**")) {
      if (p.ends_with("/**")) p.remove_suffix(3);
      if (p.ends_with('/')) p.remove_suffix(1);
      rule.tree = CompileOrNone(std::string(p) + "/**");
    }
    rules_.push_back(std::move(rule));
  }
}

bool IgnoreMatcher::Match(std::string_view path) const {
  for (const Rule& rule : rules_) {
    if (rule.whole && rule.whole->Matches(path)) return true;
    if (rule.tree && rule.tree->Matches(path)) return true;
  }
  return false;
}

bool IgnoreChain::ShouldIgnore(std::string_view path) const {
  std::string normalized(path);
  if constexpr (kPathSeparator == '\\') {
    for (char& c : normalized) {
      if (c == '\\') c = '/';
    }
  }
  if (KaveloIgnore && KaveloIgnore->Match(normalized)) return true;
  if (GitIgnore && GitIgnore->Match(normalized)) return true;
  return BuiltInRules.Match(normalized);
}

Result<IgnoreMatcher> loadIgnoreFile(const std::string& path) {
  auto patterns = ReadIgnorePatterns(path);
  if (!patterns) return Fail(patterns.error());
  return IgnoreMatcher(std::move(*patterns));
}

Result<IgnoreChain> buildIgnoreChain(const std::string& rootPath) {
  IgnoreChain chain;
  chain.BuiltInRules = IgnoreMatcher(std::vector<std::string>(builtInPatterns.begin(),
                                                              builtInPatterns.end()));
  if (auto git = loadIgnoreFile(JoinPath(rootPath, ".gitignore"))) {
    chain.GitIgnore = std::move(*git);
  }
  if (auto kavelo = loadIgnoreFile(JoinPath(rootPath, ".kaveloignore"))) {
    chain.KaveloIgnore = std::move(*kavelo);
  }
  return chain;
}

}  // namespace kavelo
