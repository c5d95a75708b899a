/*
 * Extracts names, parameters and return types from TypeScript syntax nodes by looking at their
 * children's types. The node's own type decides whether it can have a name, while parameters and
 * return type depend only on a matching child being present. Parameter types and return types go
 * through the same annotation helper, so both come out in the same form. What is absent comes back
 * as an empty string or list, so callers can't tell a missing annotation from an unsupported node.
 */
#include "ast/typescript_visitor.h"

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

constexpr std::string_view kIdentifier[] = {"identifier"};
// Methods are named by a property_identifier, function signatures by a plain identifier; one list
// serves both.
constexpr std::string_view kMethodName[] = {"property_identifier", "identifier"};
constexpr std::string_view kParameterList[] = {"formal_parameters", "parameters"};
constexpr std::string_view kParameterTypes[] = {"required_parameter", "optional_parameter"};
constexpr std::string_view kTypeAnnotation[] = {"type_annotation"};

std::string extractFromFunctionDeclaration(TSNode node, std::string_view source,
                                           AnalysisScratch& scratch) {
  return FirstChildText(node, source, kIdentifier, scratch);
}

std::string extractFromMethodDefinition(TSNode node, std::string_view source,
                                        AnalysisScratch& scratch) {
  return FirstChildText(node, source, kMethodName, scratch);
}

std::string extractFromFunctionSignature(TSNode node, std::string_view source,
                                         AnalysisScratch& scratch) {
  return FirstChildText(node, source, kMethodName, scratch);
}

// The type as written after the colon token, inner spaces kept.
std::string extractTypeFromAnnotation(TSNode typeNode, std::string_view source,
                                      AnalysisScratch& scratch) {
  std::string type;
  ForEachChild(typeNode, scratch, [&](TSNode child) {
    if (NodeType(child, scratch) == ":") return true;
    type = NodeTextCopy(child, source);
    // Returning false ends the walk at the first node after the colon, which holds the whole type:
    // `: Map<string, number>` gives `Map<string, number>`.
    return false;
  });
  return type;
}

// Names come from a direct "identifier" child only, so rest, destructured and `this`
// parameters stay nameless. The node after "=" is both the default value and an
// ordinary child: a nameless pattern with an identifier default takes that name.
Parameter extractSingleParameter(TSNode paramNode, std::string_view source,
                                 AnalysisScratch& scratch) {
  Parameter param;
  bool after_equals = false;
  ForEachChild(paramNode, scratch, [&](TSNode child) {
    // Tested before the type checks, since the flag refers to the child after "=". For `a: number
    // = 5` the walk sets the name `a`, the type `number`, then the default `5`.
    if (after_equals) {
      param.DefaultValue = NodeTextCopy(child, source);
      after_equals = false;
    }
    std::string_view type = NodeType(child, scratch);
    if (type == "=") {
      after_equals = true;
    } else if (type == "?") {
      param.IsOptional = true;
    } else if (type == "identifier") {
      // The first identifier wins: in `a = b` the default `b` also gets here, and without the
      // check it would replace the name `a`.
      if (param.Name.empty()) param.Name = NodeTextCopy(child, source);
    } else if (type == "type_annotation") {
      param.Type = extractTypeFromAnnotation(child, source, scratch);
    }
    return true;
  });
  return param;
}

std::vector<Parameter> extractParametersFromNode(TSNode paramNode, std::string_view source,
                                                 AnalysisScratch& scratch) {
  std::vector<Parameter> params;
  ForEachChild(paramNode, scratch, [&](TSNode child) {
    if (!IsOneOf(NodeType(child, scratch), kParameterTypes)) return true;
    Parameter param = extractSingleParameter(child, source, scratch);
    // Nameless parameters are dropped, so an index here is not the position in the signature: `(a,
    // {b, c}, d)` gives only `a` and `d`.
    if (!param.Name.empty()) params.push_back(std::move(param));
    return true;
  });
  return params;
}

}  // namespace

std::string TypeScriptVisitor::ExtractFunctionName(TSNode node, std::string_view source,
                                                   AnalysisScratch& scratch) const {
  std::string_view type = NodeType(node, scratch);
  if (type == "function" || type == "function_declaration") {
    return extractFromFunctionDeclaration(node, source, scratch);
  }
  if (type == "method_definition" || type == "method_signature") {
    return extractFromMethodDefinition(node, source, scratch);
  }
  if (type == "function_signature") return extractFromFunctionSignature(node, source, scratch);
  // Other node types, arrow functions among them, have no name here, even if they have an
  // identifier child.
  return {};
}

std::vector<Parameter> TypeScriptVisitor::ExtractParameters(TSNode node, std::string_view source,
                                                            AnalysisScratch& scratch) const {
  std::optional<TSNode> params = FirstChildOfType(node, kParameterList, scratch);
  if (!params) return {};
  return extractParametersFromNode(*params, source, scratch);
}

std::string TypeScriptVisitor::ExtractReturnType(TSNode node, std::string_view source,
                                                 AnalysisScratch& scratch) const {
  // Parameter annotations lie deeper, inside the parameter list, so for `f(a: number): string` the
  // direct child found is the one for `string`.
  std::optional<TSNode> annotation = FirstChildOfType(node, kTypeAnnotation, scratch);
  if (!annotation) return {};
  return extractTypeFromAnnotation(*annotation, source, scratch);
}

}  // namespace kavelo
