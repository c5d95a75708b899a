#include "ast/language_facts.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ast/language_visitor.h"

namespace kavelo {
namespace {

bool GrammarKnows(const TSLanguage* grammar, std::string_view type) {
  for (bool named : {true, false}) {
    if (ts_language_symbol_for_name(grammar, type.data(), static_cast<uint32_t>(type.size()),
                                    named) != 0) {
      return true;
    }
  }
  return false;
}

// A misspelt type name in the table would silently never match; every name must be
// one the language's grammar can produce. The two TypeScript decision types that its
// grammars lack are kept on purpose (see the table) and are the only exceptions.
TEST(LanguageFactsTest, EveryTypeNameIsOneTheGrammarProduces) {
  const std::set<std::pair<std::string, std::string>> kept_though_absent = {
      {"typescript", "conditional_expression"}, {"typescript", "logical_expression"},
      {"tsx", "conditional_expression"},        {"tsx", "logical_expression"},
  };
  for (const LanguageFacts& language : kLanguages) {
    if (language.grammar == nullptr) continue;
    const TSLanguage* grammar = language.grammar();
    for (auto list : {language.function_types, language.decision_types, language.nesting_types}) {
      for (std::string_view type : list) {
        if (kept_though_absent.contains({std::string(language.name), std::string(type)})) {
          EXPECT_FALSE(GrammarKnows(grammar, type)) << language.name << " " << type;
          continue;
        }
        EXPECT_TRUE(GrammarKnows(grammar, type)) << language.name << " " << type;
      }
    }
  }
}

TEST(LanguageFactsTest, EntriesAreConsistent) {
  std::map<std::string_view, std::string_view> owner;
  for (const LanguageFacts& language : kLanguages) {
    SCOPED_TRACE(language.name);
    EXPECT_EQ(FindLanguage(language.name), &language);
    // Detection must not depend on the order of the entries.
    for (std::string_view extension : language.extensions) {
      auto [it, fresh] = owner.emplace(extension, language.name);
      EXPECT_TRUE(fresh) << extension << " also belongs to " << it->second;
    }
    // A parsed language has a visitor and function types; a measured one has its lists.
    EXPECT_EQ(language.grammar != nullptr, language.visitor != nullptr);
    EXPECT_EQ(language.grammar != nullptr, !language.function_types.empty());
    EXPECT_EQ(language.measures_complexity, !language.decision_types.empty());
    EXPECT_EQ(language.measures_complexity, !language.nesting_types.empty());
    if (language.visitor != nullptr) {
      EXPECT_EQ(getLanguageVisitor(language.name), language.visitor());
      std::span<const std::string_view> decision, nesting;
      EXPECT_EQ(language.visitor()->ComplexityTypeLists(&decision, &nesting),
                language.measures_complexity);
      for (std::string_view type : language.function_types) {
        EXPECT_TRUE(language.visitor()->IsFunctionDefinition(type)) << type;
      }
    }
  }
  EXPECT_EQ(FindLanguage("Python"), nullptr);
  EXPECT_EQ(FindLanguage(""), nullptr);
  EXPECT_EQ(getLanguageVisitor("c"), nullptr);
}

}  // namespace
}  // namespace kavelo
