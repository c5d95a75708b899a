#ifndef KAVELO_AST_JAVA_VISITOR_H_
#define KAVELO_AST_JAVA_VISITOR_H_

#include "ast/language_facts.h"
#include "ast/language_visitor.h"

namespace kavelo {

// Java: names method declarations; no parameters, no return type, and a fixed
// complexity (1, 1) with the line count. Constructors and lambdas are not functions here.
class JavaVisitor final : public LanguageVisitor {
 public:
  JavaVisitor() : LanguageVisitor(FindLanguage("java")) {}
  std::string ExtractFunctionName(TSNode node, std::string_view source,
                                  AnalysisScratch& scratch) const override;
};

}  // namespace kavelo

#endif  // KAVELO_AST_JAVA_VISITOR_H_
