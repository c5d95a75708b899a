#ifndef KAVELO_AST_PYTHON_VISITOR_H_
#define KAVELO_AST_PYTHON_VISITOR_H_

#include "ast/language_facts.h"
#include "ast/language_visitor.h"

namespace kavelo {

// Python: names function definitions and their bare parameters (no type, default or
// star); no return type; complexity from walks of the function's whole subtree.
class PythonVisitor final : public LanguageVisitor {
 public:
  PythonVisitor() : LanguageVisitor(FindLanguage("python")) {}
  std::string ExtractFunctionName(TSNode node, std::string_view source,
                                  AnalysisScratch& scratch) const override;
  std::vector<Parameter> ExtractParameters(TSNode node, std::string_view source,
                                           AnalysisScratch& scratch) const override;
};

}  // namespace kavelo

#endif  // KAVELO_AST_PYTHON_VISITOR_H_
