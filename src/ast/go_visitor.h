#ifndef KAVELO_AST_GO_VISITOR_H_
#define KAVELO_AST_GO_VISITOR_H_

#include "ast/language_facts.h"
#include "ast/language_visitor.h"

namespace kavelo {

// Go: names function and method declarations (a method by its "field_identifier");
// no parameters, no return type, and a fixed complexity (1, 1) with the line count.
class GoVisitor final : public LanguageVisitor {
 public:
  GoVisitor() : LanguageVisitor(FindLanguage("go")) {}
  std::string ExtractFunctionName(TSNode node, std::string_view source,
                                  AnalysisScratch& scratch) const override;
};

}  // namespace kavelo

#endif  // KAVELO_AST_GO_VISITOR_H_
