#ifndef KAVELO_AST_TYPESCRIPT_VISITOR_H_
#define KAVELO_AST_TYPESCRIPT_VISITOR_H_

#include "ast/language_facts.h"
#include "ast/language_visitor.h"

namespace kavelo {

// TypeScript: names declarations, methods and signatures, reads typed parameters with
// their defaults and "?" marks and the declared return type, and measures complexity
// with walks of the function's whole subtree.
class TypeScriptVisitor : public LanguageVisitor {
 public:
  explicit TypeScriptVisitor(const LanguageFacts* facts = FindLanguage("typescript"))
      : LanguageVisitor(facts) {}
  std::string ExtractFunctionName(TSNode node, std::string_view source,
                                  AnalysisScratch& scratch) const override;
  std::vector<Parameter> ExtractParameters(TSNode node, std::string_view source,
                                           AnalysisScratch& scratch) const override;
  std::string ExtractReturnType(TSNode node, std::string_view source,
                                AnalysisScratch& scratch) const override;
};

// TSX shares these node types with TypeScript: every answer is the TypeScript one.
class TSXVisitor final : public TypeScriptVisitor {
 public:
  TSXVisitor() : TypeScriptVisitor(FindLanguage("tsx")) {}
};

}  // namespace kavelo

#endif  // KAVELO_AST_TYPESCRIPT_VISITOR_H_
