#ifndef KAVELO_AST_VISITOR_TEST_SUPPORT_H_
#define KAVELO_AST_VISITOR_TEST_SUPPORT_H_

// Parses snippets for the visitor tests and finds the node a test is about.

#include <tree_sitter/api.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ast/language_facts.h"
#include "ast/language_visitor.h"
#include "ast/syntax_tree.h"
#include "ast/visitor_common.h"

namespace kavelo::visitor_test {

// A source text with its syntax tree; the text is kept because nodes point into it.
class ParsedSnippet {
 public:
  ParsedSnippet(const TSLanguage* language, std::string source) : source_(std::move(source)) {
    UniqueParser parser = NewParser();
    ts_parser_set_language(parser.get(), language);
    tree_.reset(ts_parser_parse_string(parser.get(), nullptr, source_.data(),
                                       static_cast<uint32_t>(source_.size())));
  }
  ParsedSnippet(const ParsedSnippet&) = delete;
  ParsedSnippet& operator=(const ParsedSnippet&) = delete;

  TSNode Root() const { return ts_tree_root_node(tree_.get()); }
  std::string_view Source() const { return source_; }

  // The node of `type` at position `nth` in document order (pre-order), or nothing.
  std::optional<TSNode> Find(std::string_view type, int nth = 0) const {
    VisibleWalk walk(Root());
    KaveloNodeFacts facts;
    for (KaveloWalkStep step; (step = walk.Next(&facts)) != KAVELO_WALK_DONE;) {
      if (step == KAVELO_WALK_ENTER && ts_node_type(facts.node) == type && nth-- == 0) {
        return facts.node;
      }
    }
    return std::nullopt;
  }

  // Like Find, but a missing node fails the test that asked for it.
  TSNode Require(std::string_view type, int nth = 0) const {
    std::optional<TSNode> node = Find(type, nth);
    EXPECT_TRUE(node.has_value()) << "no " << type << " node #" << nth << " in:\n" << source_;
    return node.value_or(Root());
  }

 private:
  std::string source_;
  UniqueTree tree_;
};

// {cyclomatic complexity, nesting depth, parameter count, line count}.
inline std::array<int64_t, 4> Fields(const ComplexityMetrics& m) {
  return {m.CyclomaticComplexity, m.NestingDepth, m.ParameterCount, m.LineCount};
}

// Each parameter written back as TypeScript would declare it: "max?: number", "min = 0".
inline std::vector<std::string> Describe(const std::vector<Parameter>& params) {
  std::vector<std::string> out;
  for (const Parameter& p : params) {
    std::string text = p.Name;
    if (p.IsOptional) text += "?";
    if (!p.Type.empty()) text += ": " + p.Type;
    if (!p.DefaultValue.empty()) text += " = " + p.DefaultValue;
    out.push_back(text);
  }
  return out;
}

}  // namespace kavelo::visitor_test

#endif  // KAVELO_AST_VISITOR_TEST_SUPPORT_H_
