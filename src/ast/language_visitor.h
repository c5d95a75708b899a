#ifndef KAVELO_AST_LANGUAGE_VISITOR_H_
#define KAVELO_AST_LANGUAGE_VISITOR_H_

#include <tree_sitter/api.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo {

class AnalysisScratch;
struct LanguageFacts;

// One parameter of a function. Written as {"name", "type"?, "default_value"?,
// "is_optional"?}: the last three only when not empty / true.
struct Parameter {
  std::string Name;
  std::string Type;
  std::string DefaultValue;
  bool IsOptional = false;
};

// Written with all four keys in this order.
struct ComplexityMetrics {
  int64_t CyclomaticComplexity = 0;
  int64_t NestingDepth = 0;
  int64_t ParameterCount = 0;
  int64_t LineCount = 0;
};

// The semantic questions the node map asks about every node. Implementations keep no
// state: each answer depends on the node and the source alone, and one instance serves
// every file and every thread. `source` is the whole text that was parsed; `scratch` is
// the working memory of the analysis that asks.
//
// Function types and complexity come from the language's entry in language_facts.h;
// each language's visitor adds how names, parameters and return types are found.
class LanguageVisitor {
 public:
  virtual ~LanguageVisitor() = default;

  // Decision points + 1 and the nesting depth over the entry's lists, or a fixed 1 and 1
  // where the language does not measure; the line count of the node either way.
  virtual ComplexityMetrics ExtractComplexity(TSNode node, std::string_view source,
                                              AnalysisScratch& scratch) const;
  virtual std::string ExtractFunctionName(TSNode node, std::string_view source,
                                          AnalysisScratch& scratch) const = 0;
  // No parameters and no return type, unless the language's visitor reads them.
  virtual std::vector<Parameter> ExtractParameters(TSNode node, std::string_view source,
                                                   AnalysisScratch& scratch) const;
  virtual std::string ExtractReturnType(TSNode node, std::string_view source,
                                        AnalysisScratch& scratch) const;
  virtual bool IsFunctionDefinition(std::string_view node_type) const;

  // Visitors whose complexity is the decision-point count and the nesting-depth walk
  // over two fixed lists of node types give those lists here, so that a caller walking
  // the whole tree anyway can measure every function in that same pass instead of
  // walking each function's subtree again. The measures must equal ExtractComplexity's.
  // Visitors with fixed values answer false.
  virtual bool ComplexityTypeLists(std::span<const std::string_view>* decision,
                                   std::span<const std::string_view>* nesting) const;

 protected:
  // `facts` outlives the visitor; null for a visitor that answers everything itself.
  explicit LanguageVisitor(const LanguageFacts* facts = nullptr) : facts_(facts) {}

 private:
  const LanguageFacts* facts_;
};

// The visitor for a language name ("python", "javascript", "nodejs", "typescript",
// "tsx", "go", "java"), or nullptr for any other name. The visitor is a static instance.
const LanguageVisitor* getLanguageVisitor(std::string_view language);

}  // namespace kavelo

#endif  // KAVELO_AST_LANGUAGE_VISITOR_H_
