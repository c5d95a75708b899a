/*
 * Decides whether a path in a scanned directory is ignored, by matching it against up to three
 * sets of glob patterns. Building a chain compiles the built-in patterns and reads the two project
 * files. Each set becomes an IgnoreMatcher whose constructor does the compiling, so a match only
 * runs prepared code. patterns_ and rules_ share indexes, and each rule points by offset into one
 * common brace array.
 */
#include "filter/ignore_rules.h"

#include <string>
#include <unordered_set>
#include <utility>

#include "base/files.h"
#include "filter/ignore_file.h"

namespace kavelo {
namespace {

constexpr char kPathSeparator = '/';

}  // namespace

IgnoreMatcher::IgnoreMatcher(std::vector<std::string> patterns) {
  patterns_.reserve(patterns.size());
  rules_.reserve(patterns.size());
  // Views of the texts kept so far; patterns_ never grows past its reservation, so
  // they stay valid.
  std::unordered_set<std::string_view> seen;
  size_t wildcard_bytes = 0;
  for (std::string& read : patterns) {
    std::string pattern = SimplifyGlob(read);
    // Frees each text once it is simplified, so the read and the kept copies of a big file are not
    // both held in full.
    std::string().swap(read);
    if (seen.contains(pattern)) continue;
    Rule rule;
    Result<GlobCode> whole = CompileGlob(pattern);
    // Only general patterns draw on the budget. One that does not fit is skipped, yet a shorter
    // one later may still fit. It is not entered in seen, so a repeat of it is counted again.
    if (whole && whole->kind == GlobCode::Kind::kGeneral) {
      if (wildcard_bytes + pattern.size() > kMaxWildcardPatternBytes) {
        unapplied_++;
        continue;
      }
      wildcard_bytes += pattern.size();
    }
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
    patterns_.push_back(std::move(pattern));
    seen.insert(patterns_.back());
  }
  // May move the strings and so end the views in seen, hence only after the last lookup.
  patterns_.shrink_to_fit();
  braces_.shrink_to_fit();
}

bool IgnoreMatcher::Match(std::string_view path) const {
  // Local to the call, so concurrent calls on one matcher share no buffers.
  GlobScratch scratch;
  for (size_t i = 0; i < rules_.size(); i++) {
    const Rule& rule = rules_[i];
    std::string_view text = patterns_[i];
    std::span<const BraceJump> braces(braces_.data() + rule.braces_begin,
                                      rule.braces_end - rule.braces_begin);
    if (rule.whole_ok && RunGlob(text, rule.whole_kind, braces, path, false, &scratch)) {
      return true;
    }
    // For "gen/" the whole form matches only the text "gen/"; this form takes "gen" and
    // "gen/x.py".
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
  // No set can take back another's match, so the order affects only how soon the answer comes.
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
  auto load = [&](const std::string& path, std::optional<IgnoreMatcher>* into) {
    auto matcher = loadIgnoreFile(path);
    if (!matcher) return;
    if (matcher->unapplied() > 0) {
      chain.warnings.push_back(path + ": " + std::to_string(matcher->unapplied()) +
                               " wildcard patterns past the first " +
                               std::to_string(kMaxWildcardPatternBytes >> 10) +
                               " KiB of them are not applied");
    }
    *into = std::move(*matcher);
  };
  load(JoinPath(rootPath, ".gitignore"), &chain.GitIgnore);
  load(JoinPath(rootPath, ".kaveloignore"), &chain.KaveloIgnore);
  return chain;
}

}  // namespace kavelo
