#ifndef KAVELO_AST_JAVASCRIPT_VISITOR_H_
#define KAVELO_AST_JAVASCRIPT_VISITOR_H_

#include "ast/language_facts.h"
#include "ast/language_visitor.h"

namespace kavelo {

// JavaScript: names function declarations and methods; no parameters, no return type,
// and a fixed complexity (1, 1) with the line count. The keyword token "function" is
// itself a function type of this grammar, so it gets a record of its own.
class JavaScriptVisitor : public LanguageVisitor {
 public:
  explicit JavaScriptVisitor(const LanguageFacts* facts = FindLanguage("javascript"))
      : LanguageVisitor(facts) {}
  std::string ExtractFunctionName(TSNode node, std::string_view source,
                                  AnalysisScratch& scratch) const override;
};

// JavaScript files of a Node.js project: every answer is the JavaScript one.
class NodeJSVisitor final : public JavaScriptVisitor {
 public:
  NodeJSVisitor() : JavaScriptVisitor(FindLanguage("nodejs")) {}
};

}  // namespace kavelo

#endif  // KAVELO_AST_JAVASCRIPT_VISITOR_H_
