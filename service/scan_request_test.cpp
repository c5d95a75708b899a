/*
 * Checks ReadScanRequest from three sides: which bodies it refuses and with what message, what it
 * keeps of a realistic submission, and whether nesting depth limits it. The tests go through the
 * public function alone and look at the resulting tree by node index, so they depend on nodes
 * being numbered in pre-order. The last one also runs FindIssues on the tree, to cover the
 * analysis at the same depth.
 */
#include "service/scan_request.h"

#include <gtest/gtest.h>

#include "service/rules.h"
#include "service/test_node_maps.h"

namespace kavelo::service {
namespace {

// Each body breaks one rule, and the expected text is only a fragment, so the wording around it
// may change. The messages also show which callback refused: for "ast_nodes", null gives "must be
// an object" and a list gives "must not be a list".
TEST(ScanRequestTest, RefusesBodiesThatAreNotOneFileWithAnObjectMap) {
  struct Case {
    const char* body;
    const char* error;  // a part of the message
  };
  const Case cases[] = {
      {"", "not valid JSON"},
      {"{\"files\":[{\"ast_nodes\":{}}]} trailing", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {"42", "must be a JSON object"},
      {"null", "must be a JSON object"},
      {"{}", "exactly one file"},
      {"{\"files\":[]}", "exactly one file"},
      {"{\"files\":[{\"ast_nodes\":{}},{\"ast_nodes\":{}}]}", "exactly one file"},
      {"{\"files\":{}}", "\"files\" must not be an object"},
      {"{\"files\":[7]}", "list element is a number"},
      {"{\"files\":[{\"path\":\"a.py\",\"language\":\"python\"}]}", "no \"ast_nodes\""},
      {"{\"files\":[{\"ast_nodes\":null}]}", "\"ast_nodes\" must be an object"},
      {"{\"files\":[{\"ast_nodes\":[]}]}", "\"ast_nodes\" must not be a list"},
      {"{\"files\":[{\"ast_nodes\":{},\"ast_nodes\":{}}]}", "twice"},
      {"{\"files\":[{\"path\":3,\"ast_nodes\":{}}]}", "\"path\" must not be a number"},
      {"{\"files\":[{\"ast_nodes\":{\"type\":5}}]}", "\"type\" must not be a number"},
      {"{\"files\":[{\"ast_nodes\":{\"start_line\":1.5}}]}", "not an integer"},
      {"{\"files\":[{\"ast_nodes\":{\"children\":{}}}]}", "\"children\" must not be an object"},
      {"{\"files\":[{\"ast_nodes\":{\"children\":[\"x\"]}}]}", "list element is a string"},
  };
  for (const Case& c : cases) {
    Result<ScanInput> input = ReadScanRequest(c.body);
    // Stops the test at the first body accepted by mistake, since error() is only meaningful on a
    // failed result; the message check below lets the loop go on.
    ASSERT_FALSE(input.has_value()) << c.body;
    EXPECT_NE(input.error().message.find(c.error), std::string::npos)
        << c.body << " gave: " << input.error().message;
  }
}

TEST(ScanRequestTest, KeepsWhatTheRulesUseInPreOrder) {
  // Keys in the client's order (children first, type last) and members the rules
  // do not use, nested ones included.
  const char* body = R"({"files":[{"path":"src/a.py","language":"python",
    "ast_nodes":{"children":[
        {"children":[{"content":"f","end_column":6,"end_line":1,"start_column":5,"start_line":1,
                      "start_point":{"column":4,"row":0},"type":"identifier"}],
         "complexity":{"cyclomatic_complexity":1,"nesting_depth":1,"parameter_count":0,"line_count":2},
         "content":null,"end_column":9,"end_line":2,"name":"f",
         "parameters":[{"name":"x","is_optional":true}],"start_column":1,"start_line":1,
         "type":"function_definition"},
        {"content":"<STRING>","sanitized":true,"end_column":4,"end_line":3,"start_column":1,"start_line":3,
         "type":"string"}],
      "content":null,"end_column":1,"end_line":4,"start_line":1,"start_column":1,"type":"module"},
    "metrics":{"lines":4,"functions":2,"classes":0,"size_bytes":30}}],"extra":{"a":[1,{"b":2}]}})";
  Result<ScanInput> input = ReadScanRequest(body);
  ASSERT_TRUE(input.has_value()) << input.error().message;
  EXPECT_EQ(input->path, "src/a.py");
  EXPECT_EQ(input->language, "python");
  EXPECT_EQ(input->file_lines, 4);

  const NodeTree& t = input->tree;
  // Numbered by opening brace: module 0, function 1, identifier 2, string 3. The objects under
  // "complexity" and "parameters" are skipped and add no nodes.
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t.at(0).type, "module");
  EXPECT_EQ(t.at(0).parent, Node::kNoParent);
  EXPECT_EQ(t.End(0), 4u);
  EXPECT_EQ(t.at(1).type, "function_definition");
  EXPECT_EQ(t.at(1).name, "f");
  EXPECT_EQ(t.at(1).end_line, 2);
  // End is one past the last descendant: the function at 1 holds only the identifier at 2, hence
  // 3.
  EXPECT_EQ(t.End(1), 3u);
  // The function's content was sent as null, which must not count as content.
  EXPECT_FALSE(t.at(1).has_content);
  EXPECT_EQ(t.at(2).type, "identifier");
  EXPECT_EQ(t.at(2).parent, 1u);
  EXPECT_TRUE(t.at(2).has_content);
  EXPECT_EQ(t.at(2).content, "f");
  EXPECT_EQ(t.at(2).start_column, 5);
  EXPECT_EQ(t.at(3).type, "string");
  EXPECT_EQ(t.at(3).parent, 0u);
  EXPECT_EQ(t.at(3).content, "<STRING>");
  // Direct children of the root: the function and the string, in order.
  std::vector<std::string_view> children;
  // Steps over whole subtrees: from 1 to 3, passing the identifier at 2, then to 4, which equals
  // End(0) and ends the loop.
  for (uint32_t c = t.FirstChild(0); c != t.End(0); c = t.Next(c)) children.push_back(t.at(c).type);
  EXPECT_EQ(children, (std::vector<std::string_view>{"function_definition", "string"}));
}

// With 100000 levels, a reader or rule that called itself once per level would risk exhausting the
// call stack.
TEST(ScanRequestTest, ReadsAndAnalysesAVeryDeepMapWithoutRecursion) {
  const int depth = 100000;
  std::string body = R"({"files":[{"path":"deep.py","language":"python","ast_nodes":)";
  for (int i = 0; i < depth; i++) body += R"({"type":"parenthesized_expression","start_line":1,"children":[)";
  body += R"({"type":"integer","content":"77","start_line":1,"start_column":3,"end_line":1,"end_column":4})";
  // Closes the children list and the node of each wrapper; the line after closes the file, the
  // list of files and the request.
  for (int i = 0; i < depth; i++) body += "]}";
  body += "}]}";

  Result<ScanInput> input = ReadScanRequest(body);
  ASSERT_TRUE(input.has_value()) << input.error().message;
  // One node for each wrapper plus the integer at the bottom: 100001.
  EXPECT_EQ(input->tree.size(), static_cast<uint32_t>(depth + 1));
  std::vector<Finding> findings = FindIssues(*input);
  // The single finding must come from the 77 at the deepest level, which shows that the rules
  // reached it and that the wrappers raise nothing themselves.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].type, "magic_number");
}

}  // namespace
}  // namespace kavelo::service
