#include "ast/go_visitor.h"
#include "ast/java_visitor.h"
#include "ast/javascript_visitor.h"
#include "ast/language_visitor.h"
#include "ast/python_visitor.h"
#include "ast/typescript_visitor.h"

namespace kavelo {

const LanguageVisitor* getLanguageVisitor(std::string_view language) {
  // Visitors hold no state, so one instance of each serves every file.
  static const PythonVisitor python;
  static const JavaScriptVisitor javascript;
  static const NodeJSVisitor nodejs;
  static const TypeScriptVisitor typescript;
  static const TSXVisitor tsx;
  static const GoVisitor go;
  static const JavaVisitor java;
  if (language == "python") return &python;
  if (language == "javascript") return &javascript;
  if (language == "nodejs") return &nodejs;
  if (language == "typescript") return &typescript;
  if (language == "tsx") return &tsx;
  if (language == "go") return &go;
  if (language == "java") return &java;
  return nullptr;
}

}  // namespace kavelo
