#include "ast/go_visitor.h"

#include "ast/visitor_common.h"

namespace kavelo {
namespace {

// A method's receiver sits inside its first "parameter_list", so the first direct
// match is the method's own name.
constexpr std::string_view kName[] = {"identifier", "field_identifier"};

}  // namespace

std::string GoVisitor::ExtractFunctionName(TSNode node, std::string_view source,
                                           AnalysisScratch& scratch) const {
  return FirstChildText(node, source, kName, scratch);
}

}  // namespace kavelo
