/*
 * Reads the name and parameters of a Python function straight from its syntax node. Both lookups
 * search the node's children by type, and the parameter walk then goes one level further, into the
 * list. A node that doesn't fit gives an empty result, not an error.
 */
#include "ast/python_visitor.h"

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

constexpr std::string_view kFunctionType = "function_definition";

constexpr std::string_view kIdentifier[] = {"identifier"};
constexpr std::string_view kParameters[] = {"parameters"};

// Only bare names count: typed, defaulted and starred parameters are other node types.
std::vector<Parameter> extractPythonParameters(TSNode paramNode, std::string_view source,
                                               AnalysisScratch& scratch) {
  std::vector<Parameter> params;
  ForEachChild(paramNode, scratch, [&](TSNode child) {
    if (NodeType(child, scratch) == "identifier") {
      Parameter param;
      param.Name = NodeTextCopy(child, source);
      params.push_back(std::move(param));
    }
    return true;
  });
  return params;
}

}  // namespace

std::string PythonVisitor::ExtractFunctionName(TSNode node, std::string_view source,
                                               AnalysisScratch& scratch) const {
  // Other nodes have identifier children too: without this check the decorator `@cache` would be
  // reported as a function named "cache".
  if (NodeType(node, scratch) != kFunctionType) return {};
  return FirstChildText(node, source, kIdentifier, scratch);
}

std::vector<Parameter> PythonVisitor::ExtractParameters(TSNode node, std::string_view source,
                                                        AnalysisScratch& scratch) const {
  // A node without a parameter list gives the same empty result as `()`.
  std::optional<TSNode> params = FirstChildOfType(node, kParameters, scratch);
  if (!params) return {};
  return extractPythonParameters(*params, source, scratch);
}

}  // namespace kavelo
