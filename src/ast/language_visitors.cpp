/*
 * Gives language visitors their default answers and turns a language name into its visitor. The
 * defaults read the record behind facts_; where that is null, no node type counts as a function
 * and complexity comes from FixedComplexity. A lookup runs from the name to the language's record,
 * and from there through the record's callable to the shared instance.
 */
#include "ast/go_visitor.h"
#include "ast/java_visitor.h"
#include "ast/javascript_visitor.h"
#include "ast/language_facts.h"
#include "ast/language_visitor.h"
#include "ast/python_visitor.h"
#include "ast/typescript_visitor.h"
#include "ast/visitor_common.h"

namespace kavelo {

bool LanguageVisitor::IsFunctionDefinition(std::string_view node_type) const {
  return facts_ != nullptr && IsOneOf(node_type, facts_->function_types);
}

// Writes both lists or neither: after false the outputs hold whatever the caller put there. A true
// answer lets the node map walk measure complexity itself, so the condition and the lists must
// stay the same as in ExtractComplexity.
bool LanguageVisitor::ComplexityTypeLists(std::span<const std::string_view>* decision,
                                          std::span<const std::string_view>* nesting) const {
  if (facts_ == nullptr || !facts_->measures_complexity) return false;
  *decision = facts_->decision_types;
  *nesting = facts_->nesting_types;
  return true;
}

ComplexityMetrics LanguageVisitor::ExtractComplexity(TSNode node, std::string_view,
                                                     AnalysisScratch& scratch) const {
  if (facts_ == nullptr || !facts_->measures_complexity) return FixedComplexity(node);
  return MeasuredComplexity(node, facts_->decision_types, facts_->nesting_types, scratch);
}

std::vector<Parameter> LanguageVisitor::ExtractParameters(TSNode, std::string_view,
                                                          AnalysisScratch&) const {
  return {};
}

std::string LanguageVisitor::ExtractReturnType(TSNode, std::string_view, AnalysisScratch&) const {
  return {};
}

// Visitors hold no state, so one instance of each serves every file.
const LanguageVisitor* PythonVisitorInstance() {
  // Built on the first call and alive until the program ends, so the pointer stays valid and the
  // caller must not delete it.
  static const PythonVisitor visitor;
  return &visitor;
}
const LanguageVisitor* JavaScriptVisitorInstance() {
  static const JavaScriptVisitor visitor;
  return &visitor;
}
const LanguageVisitor* NodeJSVisitorInstance() {
  static const NodeJSVisitor visitor;
  return &visitor;
}
const LanguageVisitor* TypeScriptVisitorInstance() {
  static const TypeScriptVisitor visitor;
  return &visitor;
}
const LanguageVisitor* TSXVisitorInstance() {
  static const TSXVisitor visitor;
  return &visitor;
}
const LanguageVisitor* GoVisitorInstance() {
  static const GoVisitor visitor;
  return &visitor;
}
const LanguageVisitor* JavaVisitorInstance() {
  static const JavaVisitor visitor;
  return &visitor;
}

const LanguageVisitor* getLanguageVisitor(std::string_view language) {
  const LanguageFacts* facts = FindLanguage(language);
  // Null covers both an unknown name and a language whose record names no visitor.
  return facts != nullptr && facts->visitor != nullptr ? facts->visitor() : nullptr;
}

}  // namespace kavelo
