#include "filter/ignore_rules.h"

#include <utility>

#include "base/files.h"
#include "filter/ignore_file.h"

namespace kavelo {
namespace {

constexpr char kPathSeparator = '/';

}  // namespace

IgnoreMatcher::IgnoreMatcher(std::vector<std::string> patterns) : patterns_(std::move(patterns)) {
  rules_.reserve(patterns_.size());
  for (const std::string& pattern : patterns_) {
    Rule rule;
    Result<GlobCode> whole = CompileGlob(pattern);
    rule.braces_begin = rule.braces_end = static_cast<uint32_t>(braces_.size());
    if (whole) {
      rule.whole_ok = true;
      rule.whole_kind = whole->kind;
      braces_.insert(braces_.end(), whole->braces.begin(), whole->braces.end());
      rule.braces_end = static_cast<uint32_t>(braces_.size());
    }
    std::string_view p = pattern;
    if (p.ends_with('/') || p.ends_with("/**")) {
      if (p.ends_with("/**")) p.remove_suffix(3);
      if (p.ends_with('/')) p.remove_suffix(1);
      // The text p + "/**" matches a path exactly when p matches it or a parent of it.
      // p is valid only if the whole pattern is, and then has the same braces.
      if (Result<GlobCode> tree = CompileGlob(p); tree && rule.whole_ok) {
        rule.tree_ok = true;
        rule.tree_kind = tree->kind;
        rule.tree_length = static_cast<uint32_t>(p.size());
      }
    }
    rules_.push_back(std::move(rule));
  }
  patterns_.shrink_to_fit();
  braces_.shrink_to_fit();
}

bool IgnoreMatcher::Match(std::string_view path) const {
  GlobScratch scratch;
  for (size_t i = 0; i < rules_.size(); i++) {
    const Rule& rule = rules_[i];
    std::string_view text = patterns_[i];
    std::span<const BraceJump> braces(braces_.data() + rule.braces_begin,
                                      rule.braces_end - rule.braces_begin);
    if (rule.whole_ok && RunGlob(text, rule.whole_kind, braces, path, false, &scratch)) {
      return true;
    }
    if (rule.tree_ok &&
        RunGlob(text.substr(0, rule.tree_length), rule.tree_kind, braces, path, true, &scratch)) {
      return true;
    }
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
