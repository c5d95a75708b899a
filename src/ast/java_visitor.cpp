#include "ast/java_visitor.h"

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

// Return types are "type_identifier", "void_type", "generic_type" and the like, never
// "identifier", so the first match is the method's name.
constexpr std::string_view kName[] = {"identifier"};

}  // namespace

std::string JavaVisitor::ExtractFunctionName(TSNode node, std::string_view source,
                                             AnalysisScratch& scratch) const {
  return FirstChildText(node, source, kName, scratch);
}

}  // namespace kavelo
