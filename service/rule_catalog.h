#ifndef KAVELO_SERVICE_RULE_CATALOG_H_
#define KAVELO_SERVICE_RULE_CATALOG_H_

#include <span>
#include <string>

namespace kavelo::service {

// What each rule looks for and why, in words for the people who read its findings:
// `kavelo-service --list-rules` prints it, and the client's SARIF log carries the same
// texts so that a code-scanning dashboard can explain an alert.
struct RuleDescription {
  const char* id;         // the finding_type
  const char* severity;   // of a finding just past the threshold
  std::string threshold;  // when the rule fires, with its limits and severity bands
  const char* measures;   // what is measured, in one or two sentences
  std::string why;        // why it matters to an AI reading the code, and what decides the severity
};

// Every rule the service has, in the order service/README.md lists them.
std::span<const RuleDescription> RuleCatalog();

// The catalog as a JSON array of {"id","severity","threshold","measures","why"},
// indented, ending with a line feed.
std::string RuleCatalogJson();

}  // namespace kavelo::service

#endif  // KAVELO_SERVICE_RULE_CATALOG_H_
