#include "ast/javascript_visitor.h"

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

constexpr std::string_view kIdentifier[] = {"identifier"};
constexpr std::string_view kMethodName[] = {"property_identifier", "identifier"};

std::string extractFromFunctionDeclaration(TSNode node, std::string_view source,
                                           AnalysisScratch& scratch) {
  return FirstChildText(node, source, kIdentifier, scratch);
}

// Keyword tokens such as "get", "static" or "async" come first and are passed over; a
// private, computed or string name is none of these types and leaves the name empty.
std::string extractFromMethodDefinition(TSNode node, std::string_view source,
                                        AnalysisScratch& scratch) {
  return FirstChildText(node, source, kMethodName, scratch);
}

}  // namespace

std::string JavaScriptVisitor::ExtractFunctionName(TSNode node, std::string_view source,
                                                   AnalysisScratch& scratch) const {
  std::string_view type = NodeType(node, scratch);
  if (type == "function" || type == "function_declaration") {
    return extractFromFunctionDeclaration(node, source, scratch);
  }
  if (type == "method_definition") return extractFromMethodDefinition(node, source, scratch);
  return {};
}

}  // namespace kavelo
