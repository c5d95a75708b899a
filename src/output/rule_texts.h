#ifndef KAVELO_OUTPUT_RULE_TEXTS_H_
#define KAVELO_OUTPUT_RULE_TEXTS_H_

#include <string_view>

namespace kavelo {

// What a rule of the bundled service measures and why it matters to an AI reading the
// code, for the SARIF log's rule descriptions.
struct RuleText {
  std::string_view id;
  std::string_view measures;
  std::string_view why;
};

// The texts of the rule with this finding type, or nullptr for a type the bundled
// service does not have.
const RuleText* FindRuleText(std::string_view id);

}  // namespace kavelo

#endif  // KAVELO_OUTPUT_RULE_TEXTS_H_
