#ifndef KAVELO_SERVICE_RULE_FACTS_H_
#define KAVELO_SERVICE_RULE_FACTS_H_

#include <span>
#include <string_view>

namespace kavelo::service {

// What the rules know about one language's conventions, as opposed to its grammar
// (node_types.h). Every per-language fact a rule uses lives in this one table, so
// that adding a language or correcting a fact is one edit in rule_facts.cpp.
struct LanguageRuleFacts {
  std::string_view language;  // the submission's language name
  // Parameters and return values carry type annotations that the author can leave out.
  bool annotates_types = false;
  // Builtins that run text as code when called by their plain name: eval(s).
  std::span<const std::string_view> evaluating_calls;
  // The same builtins reached through the global object (window.eval(s)); a member of
  // any other object is that object's own method (pattern.exec(s), model.eval()).
  std::span<const std::string_view> global_objects;
  std::span<const std::string_view> evaluating_members;
  // `new Function(text)` compiles its argument.
  bool new_function_evaluates = false;
  // Method names that a well-known interface or framework fixes (socketserver's and
  // logging's handle, Java's Runnable.run): the author did not choose them, so a
  // vague one among them is no fault.
  std::span<const std::string_view> interface_methods;
};

// The facts of a submission's language; a language without an entry gets a table
// with no evaluating builtins and no interface methods.
const LanguageRuleFacts& RuleFactsFor(std::string_view language);

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_RULE_FACTS_H_
