/*
 * Checks the node map writer by comparing its streamed JSON with a slow recursive construction and
 * with values worked out by hand. Test sources are parsed into a ParsedTree, mapped through MapOf
 * or WriteNodeMapAndCount, and then either parsed back for comparison or searched as raw text
 * where key order and escaping matter. A sink that lends minimal windows exercises the writer's
 * buffer handling, and a scripted visitor fixes the semantic answers so that their layout can be
 * checked apart from any real grammar's visitor.
 */
#include "ast/node_map.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "ast/language_detection.h"
#include "ast/syntax_tree.h"
#include "base/utf8.h"

namespace kavelo {
namespace {

using nlohmann::json;

// Keeps the text beside the tree because tree-sitter nodes hold only offsets into it. Nodes taken
// from Root() borrow the tree and are valid only while this object, or the one it is moved into,
// lives.
struct ParsedTree {
  std::string source;
  UniqueTree tree;
  TSNode Root() const { return ts_tree_root_node(tree.get()); }
};

ParsedTree ParseTree(std::string_view language, std::string source) {
  UniqueParser parser = NewParser();
  // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(setLanguageParser(parser.get(), language));
  // The text moves into its final owner first; the parse below must read parsed.source, as the
  // argument is now in a moved-from state.
  ParsedTree parsed{std::move(source), nullptr};
  parsed.tree.reset(ts_parser_parse_string(parser.get(), nullptr, parsed.source.data(),
                                           static_cast<uint32_t>(parsed.source.size())));
  // The parser is freed here, which tree-sitter allows: a finished tree does not depend on the
  // parser that made it.
  return parsed;
}

std::string MapOf(const ParsedTree& t, const LanguageVisitor* visitor) {
  CoordinateConverter conv(t.source);
  // Passes no counts and works in a scratch made inside the call, so a type table from an earlier
  // map cannot influence the result.
  return sanitizeASTWithSemantics(t.Root(), t.source, conv, visitor);
}

// What a JSON reader makes of the writer's text: ill-formed bytes read as U+FFFD.
std::string AsWellFormed(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    Utf8Char c = DecodeUtf8(s.substr(i));
    // An ill-formed step becomes one U+FFFD, whatever length the decoder reports for it, and the
    // loop moves on by that same length. For example, the lone byte E9 in \"caf\xE9'\" reads as
    // one replacement character and the quote after it survives.
    out.append(c.valid ? s.substr(i, c.length) : "\xEF\xBF\xBD");
    i += c.length;
  }
  return out;
}

// The node map built the plain way: a recursion over ts_node_child, a fresh column
// walk per node, the visitor asked about every node, a dictionary per node.
std::optional<json> ReferenceMap(TSNode node, std::string_view src,
                                 const CoordinateConverter& conv, const LanguageVisitor* v) {
  std::string type = ts_node_type(node);
  json m;
  m["type"] = type;
  m["start_byte"] = ts_node_start_byte(node);
  m["end_byte"] = ts_node_end_byte(node);
  TSPoint sp = ts_node_start_point(node), ep = ts_node_end_point(node);
  m["start_point"] = {{"row", sp.row}, {"column", sp.column}};
  m["end_point"] = {{"row", ep.row}, {"column", ep.column}};
  // Supplies the one-based lines and visual columns, while the two points above keep tree-sitter's
  // zero-based rows and byte columns. Both forms belong in the map.
  DetectorPosition pos = conv.ToDetectorFormat(node);
  m["start_line"] = pos.startLine;
  m["end_line"] = pos.endLine;
  m["start_column"] = pos.startCol;
  m["end_column"] = pos.endCol;
  // Semantics are gathered on function nodes only, as in the writer; the optional keys below are
  // left out when their value is empty, not written as empty strings or lists.
  if (v != nullptr && v->IsFunctionDefinition(type)) {
    AnalysisScratch scratch;
    if (std::string name = v->ExtractFunctionName(node, src, scratch); !name.empty()) {
      m["name"] = AsWellFormed(name);
    }
    json params = json::array();
    for (const Parameter& p : v->ExtractParameters(node, src, scratch)) {
      json pj = {{"name", AsWellFormed(p.Name)}};
      if (!p.Type.empty()) pj["type"] = AsWellFormed(p.Type);
      if (!p.DefaultValue.empty()) pj["default_value"] = AsWellFormed(p.DefaultValue);
      if (p.IsOptional) pj["is_optional"] = true;
      params.push_back(pj);
    }
    if (!params.empty()) m["parameters"] = params;
    if (std::string rt = v->ExtractReturnType(node, src, scratch); !rt.empty()) {
      m["return_type"] = AsWellFormed(rt);
    }
    ComplexityMetrics c = v->ExtractComplexity(node, src, scratch);
    // Either measure being positive is enough to write the record, so a zero cyclomatic complexity
    // can appear beside a positive nesting depth.
    if (c.CyclomaticComplexity > 0 || c.NestingDepth > 0) {
      // The parameter count is the length of the extracted list, not the field in c, because the
      // writer overwrites that field in the same way.
      m["complexity"] = {{"cyclomatic_complexity", c.CyclomaticComplexity},
                         {"nesting_depth", c.NestingDepth},
                         {"parameter_count", params.size()},
                         {"line_count", c.LineCount}};
    }
  }
  std::string_view text = src.substr(ts_node_start_byte(node),
                                     ts_node_end_byte(node) - ts_node_start_byte(node));
  // The tests run in the same order as the writer's own classification: string, comment,
  // identifier or number, then null. A type that matched two of them has to fall on the same side
  // in both.
  if (isStringLiteral(type)) {
    m["content"] = "<STRING>";
    m["sanitized"] = true;
  } else if (isComment(type)) {
    // Returning before the children are visited drops the whole subtree; the parent's loop then
    // adds nothing for this node.
    return std::nullopt;
  } else if (isIdentifier(type) || isNumericLiteral(type)) {
    m["content"] = AsWellFormed(text);
  } else {
    m["content"] = nullptr;
  }
  json children = json::array();
  // ts_node_child counts anonymous nodes as well as named ones, so tokens such as \"=\" and \"{\"
  // get maps of their own.
  for (uint32_t i = 0; i < ts_node_child_count(node); i++) {
    TSNode child = ts_node_child(node, i);
    if (ts_node_is_null(child)) continue;
    if (auto cm = ReferenceMap(child, src, conv, v)) children.push_back(std::move(*cm));
  }
  // An empty list is left out, which also covers a node whose children were comments only.
  if (!children.empty()) m["children"] = std::move(children);
  return m;
}

// Node maps and point maps list their keys in byte order; the complexity and parameter
// records keep their declared field order.
void ExpectKeyOrder(const nlohmann::ordered_json& value) {
  // Needs ordered_json, which keeps the keys as they stood in the text. Plain nlohmann::json sorts
  // them, so comparing two such values says nothing about the order in which they were written.
  if (value.is_array()) {
    for (const auto& element : value) ExpectKeyOrder(element);
    return;
  }
  if (!value.is_object()) return;
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  std::vector<std::string> declared;
  // Node maps are recognised by start_byte and points by row. This test comes first because a
  // function node can also hold \"name\" and \"type\", which would otherwise send it to the
  // parameter branch.
  if (value.contains("start_byte") || value.contains("row")) {
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << value.dump();
    for (const auto& [key, member] : value.items()) ExpectKeyOrder(member);
    return;
  }
  if (value.contains("cyclomatic_complexity")) {
    declared = {"cyclomatic_complexity", "nesting_depth", "parameter_count", "line_count"};
  } else {
    declared = {"name", "type", "default_value", "is_optional"};
    // Drops the fields this record lacks, since the writer omits empty ones: a parameter with only
    // a name and a type must list exactly those two. A key outside the declared list still fails
    // the comparison.
    std::erase_if(declared, [&](const std::string& k) { return !value.contains(k); });
  }
  EXPECT_EQ(keys, declared) << value.dump();
}

// Lends windows of exactly the size asked for, each in fresh memory, so that a writer
// that writes past its window or forgets what it wrote before asking again shows.
class StingySink final : public ByteSink {
 public:
  // `used` counts bytes in the window lent before, so they must be kept before the assignment
  // below frees that memory. make_unique zeroes the new window, so a byte that is counted but not
  // written shows up as NUL.
  std::span<char> Next(size_t used, size_t want) override {
    Keep(used);
    window_ = std::make_unique<char[]>(want);
    return {window_.get(), want};
  }
  // Collects the last window, for which no further Next call comes; until then `bytes` lacks the
  // tail of the map.
  void Close(size_t used) override {
    Keep(used);
    window_.reset();
  }
  std::string bytes;

 private:
  void Keep(size_t used) {
    // The first request arrives before a window has been lent, so there is nothing to collect.
    if (window_) bytes.append(window_.get(), used);
  }
  std::unique_ptr<char[]> window_;
};

// Covers grammar and visitor together: the language name selects both. The sources mix tabs,
// carriage returns, multi-byte and ill-formed text and unfinished code, because positions,
// escaping and error recovery must agree with the reference as well.
TEST(NodeMapTest, MatchesThePlainConstructionAcrossLanguages) {
  struct Case {
    const char* language;
    std::string source;
  } cases[] = {
      {"python",
       "import os  # why\n"
       "def load(path, retries, timeout: int = 5, *rest):\n"
       "\tfor a in range(retries):  # \xC3\xA9t\xC3\xA9\n"
       "\t\tif path: return f'{path!r} \xE2\x82\xAC {a}'\n"
       "\treturn None\r\n"
       "class K:\r  x = 1.5\n"
       "y = caf\xE9 + [1, 2\n"},
      // Functions inside functions, with comments among their statements: each function's
      // complexity covers its whole subtree, nested functions and comments included.
      {"python",
       "def outer(a):\n  # c\n  def inner(b):\n    if b and a:\n      while b: pass\n"
       "  try:\n    x = 1 if a else 2\n  except E:\n    pass\n  return inner\n"},
      {"javascript",
       "// head\nconst o = { [a<b]: `t${x && y}`, 'k': 0x1F, /* c */ q };\n"
       "function f(a, b = 2) { return a > b ? /re/g : null; }\n<!-- old\n"},
      // Texts longer than the writer's buffers.
      {"javascript", "let " + std::string(600, 'a') + " = " + std::string(20000, 'b') + "<1;"},
      {"nodejs", "const http = require('http'); http.createServer((q, s) => s.end('ok'));\n"},
      {"typescript",
       "function f(a: string, b?: number, c = 3): Map<string, number> {\n"
       "  if (a) { while (b) { b--; } }\n  return new Map(); // done\n}\n"
       "let v: number = 1 as number;\n"},
      {"typescript",
       "class K { m(x: number): void { const g = () => { if (x) { for (;;) { /* c */ } } };\n"
       "  switch (x) { case 1: break; default: } } }\n"
       "function h() { function i() { try { } catch (e) { } } }\n"},
      {"tsx", "const C = (p: {n: string}) => <div title=\"x\">{p.n} &amp; more</div>;\n"},
      {"go",
       "package main\n// doc\nfunc (s *S) Run(ctx context.Context, n int) (int, error) {\n"
       "\treturn n + 0x10, fmt.Errorf(`raw %d`, 2.5)\n}\n"},
      {"java",
       "/** doc */ class A { float f = 1.5f; int g(java.util.List<String> xs) { "
       "// line\n return \"s\".length() + 42; } }\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ParsedTree t = ParseTree(c.language, c.source);
    const LanguageVisitor* visitor = getLanguageVisitor(c.language);
    CoordinateConverter conv(t.source);
    FileMetrics counted;
    AnalysisScratch scratch;
    std::string bytes =
        WriteNodeMapAndCount(t.Root(), t.source, conv, visitor, &counted, scratch);
    // The two maps differ only in counting and in whose scratch is used, and neither may change a
    // byte.
    EXPECT_EQ(bytes, MapOf(t, visitor));
    StingySink sink;
    FileMetrics sunk;
    // Uses the same scratch a second time, so the type table filled by the first map is found
    // again and must give the same output.
    ASSERT_TRUE(WriteNodeMapAndCount(t.Root(), t.source, conv, visitor, &sunk, scratch, &sink));
    // The text is complete by now, because the writer closes the sink when it is destroyed, before
    // WriteNodeMapAndCount returns.
    EXPECT_EQ(sink.bytes, bytes);
    std::optional<json> expected = ReferenceMap(t.Root(), t.source, conv, visitor);
    ASSERT_TRUE(expected.has_value());
    // Compares values without regard to key order, which the next line checks on its own. Parsing
    // also undoes the wire escapes, so the reference can hold plain text.
    EXPECT_EQ(json::parse(bytes), *expected);
    ExpectKeyOrder(nlohmann::ordered_json::parse(bytes));

    // Counting on the way gives what the metrics' own walk gives.
    FileMetrics walked;
    // Counts must match although the map drops comments: the writer still counts the nodes inside
    // them.
    countFunctionsAndClasses(t.Root(), &walked);
    EXPECT_EQ(counted.Functions, walked.Functions);
    EXPECT_EQ(counted.Classes, walked.Classes);
  }
}

TEST(NodeMapTest, WorkedExampleNodeByNode) {
  ParsedTree t = ParseTree("python", "x = 'a'  # c");
  json root = json::parse(MapOf(t, nullptr));

  struct Row {
    const char* type;
    int start_byte, end_byte, start_column, end_column;
    json content;
    bool sanitized;
    size_t children;
  };
  // Rows stand in pre-order. Bytes are zero-based with an exclusive end and columns are one-based,
  // so the string at bytes 4 to 7 has columns 5 and 8. The module still ends at byte 12, past the
  // comment that has vanished from its children.
  const Row rows[] = {
      {"module", 0, 12, 1, 13, nullptr, false, 1},
      {"expression_statement", 0, 7, 1, 8, nullptr, false, 1},
      {"assignment", 0, 7, 1, 8, nullptr, false, 3},
      {"identifier", 0, 1, 1, 2, "x", false, 0},
      {"=", 2, 3, 3, 4, nullptr, false, 0},
      {"string", 4, 7, 5, 8, "<STRING>", true, 3},
      {"string_start", 4, 5, 5, 6, nullptr, false, 0},
      {"string_content", 5, 6, 6, 7, "<STRING>", true, 0},
      {"string_end", 6, 7, 7, 8, nullptr, false, 0},
  };
  std::vector<const json*> preorder;
  // The stack holds pointers into root, which must stay unchanged while they are in use.
  std::vector<const json*> stack = {&root};
  while (!stack.empty()) {
    const json* n = stack.back();
    stack.pop_back();
    preorder.push_back(n);
    if (n->contains("children")) {
      const json& kids = (*n)["children"];
      // Pushed last to first, so that the first child is popped first and the visit matches the
      // order of the rows.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&*it);
    }
  }
  // Fatal, because the loop below indexes rows by the position in preorder.
  ASSERT_EQ(preorder.size(), std::size(rows));
  for (size_t i = 0; i < preorder.size(); i++) {
    const json& n = *preorder[i];
    const Row& r = rows[i];
    SCOPED_TRACE(r.type);
    EXPECT_EQ(n["type"], r.type);
    EXPECT_EQ(n["start_byte"], r.start_byte);
    EXPECT_EQ(n["end_byte"], r.end_byte);
    // The source is a single line of ASCII, so a point's column equals its byte offset.
    EXPECT_EQ(n["start_point"], json({{"row", 0}, {"column", r.start_byte}}));
    EXPECT_EQ(n["end_point"], json({{"row", 0}, {"column", r.end_byte}}));
    EXPECT_EQ(n["start_line"], 1);
    EXPECT_EQ(n["end_line"], 1);
    EXPECT_EQ(n["start_column"], r.start_column);
    EXPECT_EQ(n["end_column"], r.end_column);
    EXPECT_EQ(n["content"], r.content);
    EXPECT_EQ(n.contains("sanitized"), r.sanitized);
    if (r.sanitized) {
      EXPECT_EQ(n["sanitized"], true);
    }
    EXPECT_EQ(n.contains("children") ? n["children"].size() : 0, r.children);
    // Without a visitor there are no function nodes, and so no semantic keys.
    for (const char* key : {"name", "parameters", "return_type", "complexity"}) {
      EXPECT_FALSE(n.contains(key)) << key;
    }
  }
}

TEST(NodeMapTest, LeafBytesAreCompactSortedAndEscaped) {
  ParsedTree t = ParseTree("python", "x = 'a'  # c");
  std::string bytes = MapOf(t, nullptr);
  // Searched in the raw text, since parsing would hide spacing, key order and escapes. The opening
  // brace stands directly before \"content\" because a leaf has no \"children\" key.
  EXPECT_NE(bytes.find(
                "{\"content\":\"x\",\"end_byte\":1,\"end_column\":2,\"end_line\":1,"
                "\"end_point\":{\"column\":1,\"row\":0},\"start_byte\":0,\"start_column\":1,"
                "\"start_line\":1,\"start_point\":{\"column\":0,\"row\":0},"
                "\"type\":\"identifier\"}"),
            std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("\"content\":\"\\u003cSTRING\\u003e\",\"end_byte\":6,"),
            std::string::npos)
      << bytes;
  // rfind with position 0 asks whether the text starts with this prefix. A node opens its
  // \"children\" before its own members are written, so the map begins with the nested lists.
  EXPECT_EQ(bytes.rfind("{\"children\":[{\"children\":[", 0), 0u) << bytes;
}

TEST(NodeMapTest, NumbersAcrossPowersOfTen) {
  // `x` is placed to start at 10^k - 1 and end at 10^k, so that byte offsets and columns
  // run through every digit count the writer sizes numbers for.
  for (int k = 1; k <= 7; k++) {
    const size_t power = static_cast<size_t>(std::pow(10, k));
    SCOPED_TRACE(power);
    // The comment fills power - 1 bytes: two delimiters of two bytes and power - 5 blanks. For k =
    // 1 that is 5 blanks, so `x` covers bytes 9 to 10 and its columns are 10 and 11.
    std::string source = "/*" + std::string(power - 5, ' ') + "*/x;";
    ParsedTree t = ParseTree("javascript", source);
    json map = json::parse(MapOf(t, nullptr));
    // The leading comment is not in the map, so child 0 is the statement and its first child is
    // `x`.
    const json& x = map["children"][0]["children"][0];
    ASSERT_EQ(x["type"], "identifier");
    EXPECT_EQ(x["start_byte"], power - 1);
    EXPECT_EQ(x["end_byte"], power);
    EXPECT_EQ(x["start_point"]["column"], power - 1);
    EXPECT_EQ(x["start_column"], power);
    EXPECT_EQ(x["end_column"], power + 1);
    // The statement includes the semicolon and therefore ends one byte after `x`.
    EXPECT_EQ(map["children"][0]["end_byte"], power + 1);
  }
  // Rows and lines the same way: `x` on row 10^k - 1, line 10^k, after a node that ends
  // on the row before (rows are written from what the node before wrote when they match).
  for (int k = 1; k <= 5; k++) {
    const size_t power = static_cast<size_t>(std::pow(10, k));
    SCOPED_TRACE(power);
    std::string source = "y;" + std::string(power - 1, '\n') + "x;";
    ParsedTree t = ParseTree("javascript", source);
    json map = json::parse(MapOf(t, nullptr));
    const json& x = map["children"][1]["children"][0];
    ASSERT_EQ(x["type"], "identifier");
    EXPECT_EQ(x["start_point"]["row"], power - 1);
    EXPECT_EQ(x["end_point"]["row"], power - 1);
    EXPECT_EQ(x["start_line"], power);
    EXPECT_EQ(x["end_line"], power);
    // The first statement must keep its own line although the writer reuses row digits between
    // nodes.
    EXPECT_EQ(map["children"][0]["end_line"], 1);
    EXPECT_EQ(map["end_point"]["row"], power - 1);
  }
}

TEST(NodeMapTest, CommentsVanishWithTheirSubtrees) {
  // The block holds only comments: the function body keeps no "children" key.
  ParsedTree t = ParseTree("javascript", "function f() { /* a */ // b\n}\nx; // c\ny;");
  json root = json::parse(MapOf(t, nullptr));
  std::vector<std::string> top;
  for (const json& child : root["children"]) top.push_back(child["type"]);
  EXPECT_EQ(top, (std::vector<std::string>{"function_declaration", "expression_statement",
                                           "expression_statement"}));
  // The block is the declaration's last child, after the keyword, the name and the parameters.
  const json& body = root["children"][0]["children"].back();
  ASSERT_EQ(body["type"], "statement_block");
  std::vector<std::string> braces;
  for (const json& child : body["children"]) braces.push_back(child["type"]);
  // The braces are nodes of their own and remain when the comments between them go.
  EXPECT_EQ(braces, (std::vector<std::string>{"{", "}"}));

  ParsedTree only_comment = ParseTree("python", "# a\n# b\n");
  json module = json::parse(MapOf(only_comment, nullptr));
  EXPECT_EQ(module["type"], "module");
  // Each child was skipped before the \"children\" list was opened, so the key is absent, not an
  // empty list.
  EXPECT_FALSE(module.contains("children"));

  // Asked about a comment itself, the walk gives nothing.
  TSNode comment = ts_node_child(only_comment.Root(), 0);
  ASSERT_STREQ(ts_node_type(comment), "comment");
  CoordinateConverter conv(only_comment.source);
  // The empty result has two causes: here the walk enters the root and skips it, while the null
  // node below is turned away before any walk begins.
  EXPECT_EQ(sanitizeASTWithSemantics(comment, only_comment.source, conv, nullptr), "");
  EXPECT_EQ(sanitizeASTWithSemantics(TSNode{}, only_comment.source, conv, nullptr), "");
}

TEST(NodeMapTest, NodeTextsAreEscapedForTheWire) {
  // A computed property name keeps its whole text: operators, and the bytes of a string
  // inside it, Latin-1 and control bytes included.
  ParsedTree js = ParseTree("javascript", "o = { [a<b&&c>d]: 1, ['caf\xE9\x01']: 2 };");
  std::string js_bytes = MapOf(js, nullptr);
  EXPECT_NE(js_bytes.find("\"content\":\"[a\\u003cb\\u0026\\u0026c\\u003ed]\""),
            std::string::npos)
      << js_bytes;
  EXPECT_NE(js_bytes.find("\"content\":\"['caf\xEF\xBF\xBD\\u0001']\""), std::string::npos)
      << js_bytes;

  // The visitor's texts go through the same escaping.
  ParsedTree ts = ParseTree("typescript", "function f(a: string = 'caf\xE9<\x02>') {}");
  std::string ts_bytes = MapOf(ts, getLanguageVisitor("typescript"));
  // The default value comes from the visitor as source text, quotes included, and is not replaced
  // by the placeholder.
  EXPECT_NE(ts_bytes.find("\"default_value\":\"'caf\xEF\xBF\xBD\\u003c\\u0002\\u003e'\""),
            std::string::npos)
      << ts_bytes;
}

// Strings and numbers match by whole name and case, so \"String\" and \"decimal_integer_literal\"
// match nothing. Comments and identifiers match by a part of the lower-cased name, which is why
// \"Block_Comment\" and \"nested_type_identifier\" do.
TEST(NodeMapTest, ClassifiesTypeNames) {
  struct Case {
    const char* type;
    bool string, comment, identifier, numeric;
  } cases[] = {
      {"string_content", true, false, false, false},
      {"String", false, false, false, false},
      {"template_string", true, false, false, false},
      {"html_comment", false, true, false, false},
      {"Block_Comment", false, true, false, false},
      {"nested_type_identifier", false, false, true, false},
      {"computed_property_name", false, false, true, false},
      {"number", false, false, false, true},
      {"Number", false, false, false, false},
      {"decimal_integer_literal", false, false, false, false},
      {"(", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isStringLiteral(c.type), c.string) << c.type;
    EXPECT_EQ(isComment(c.type), c.comment) << c.type;
    EXPECT_EQ(isIdentifier(c.type), c.identifier) << c.type;
    EXPECT_EQ(isNumericLiteral(c.type), c.numeric) << c.type;
  }
}

// Treats "block" as a function and answers from a script.
class ScriptedVisitor : public LanguageVisitor {
 public:
  // Set by the test before mapping. The answers ignore the node, so they stay the same however
  // often the writer asks.
  std::string name;
  std::vector<Parameter> parameters;
  std::string return_type;
  ComplexityMetrics complexity;

  ComplexityMetrics ExtractComplexity(TSNode, std::string_view,
                                      AnalysisScratch&) const override {
    return complexity;
  }
  std::string ExtractFunctionName(TSNode, std::string_view, AnalysisScratch&) const override {
    return name;
  }
  std::vector<Parameter> ExtractParameters(TSNode, std::string_view,
                                           AnalysisScratch&) const override {
    return parameters;
  }
  std::string ExtractReturnType(TSNode, std::string_view, AnalysisScratch&) const override {
    return return_type;
  }
  // In the Python sample this type is the indented body under the `if`. It has children, which
  // lets the test see the semantics placed after a closed \"children\" list.
  bool IsFunctionDefinition(std::string_view type) const override { return type == "block"; }
};

TEST(NodeMapTest, FunctionNodesCarryTheVisitorsAnswers) {
  ParsedTree t = ParseTree("python", "if x:\n    pass\n");

  ScriptedVisitor full;
  full.name = "<f>";
  // The first parameter has a name only and must come out with just that key; the second fills
  // every field.
  full.parameters = {{"a", "", "", false}, {"b", "int", "1", true}};
  full.return_type = "str";
  full.complexity = {2, 0, 99, 1};  // the visitor's parameter count is replaced
  std::string bytes = MapOf(t, &full);
  // The leading bracket closes the node's children. \"complexity\" then comes before \"content\",
  // and its count is 2, the length of the list, in place of 99.
  EXPECT_NE(bytes.find("],\"complexity\":{\"cyclomatic_complexity\":2,\"nesting_depth\":0,"
                       "\"parameter_count\":2,\"line_count\":1},\"content\":null,"),
            std::string::npos)
      << bytes;
  // These keys sit between the end position and \"start_byte\", which keeps the node's own keys
  // sorted. Inside a parameter the declared order applies, so \"type\" comes before
  // \"default_value\".
  EXPECT_NE(bytes.find("\"name\":\"\\u003cf\\u003e\",\"parameters\":[{\"name\":\"a\"},"
                       "{\"name\":\"b\",\"type\":\"int\",\"default_value\":\"1\","
                       "\"is_optional\":true}],\"return_type\":\"str\",\"start_byte\":"),
            std::string::npos)
      << bytes;

  // Nothing found and a zero record: no semantic key at all.
  ScriptedVisitor empty;
  bytes = MapOf(t, &empty);
  for (const char* key : {"\"name\"", "\"parameters\"", "\"return_type\"", "\"complexity\""}) {
    EXPECT_EQ(bytes.find(key), std::string::npos) << key;
  }
  // A positive nesting depth alone is enough for "complexity".
  ScriptedVisitor nested;
  // The line count of 1 plays no part in the decision; only the first two measures are tested.
  nested.complexity = {0, 1, 0, 1};
  EXPECT_NE(MapOf(t, &nested).find("\"complexity\":{\"cyclomatic_complexity\":0,"),
            std::string::npos);
}

}  // namespace
}  // namespace kavelo
