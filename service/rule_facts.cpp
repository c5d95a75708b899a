#include "service/rule_facts.h"

#include <array>

namespace kavelo::service {
namespace {

using Names = std::span<const std::string_view>;

// Python: exec and eval are builtins; execfile is Python 2's. A member eval or exec
// (model.eval(), cursor.exec()) is the object's own method.
constexpr std::array<std::string_view, 3> kPythonEvaluating = {"eval", "exec", "execfile"};
// socketserver.BaseRequestHandler.handle, logging.Handler.handle, LoggerAdapter.process.
constexpr std::array<std::string_view, 2> kPythonInterface = {"handle", "process"};

// JavaScript and its relatives: eval, the old execScript, and Function called as a
// function or a constructor. A member exec is a regular expression's.
constexpr std::array<std::string_view, 3> kScriptEvaluating = {"eval", "execScript", "Function"};
constexpr std::array<std::string_view, 4> kScriptGlobals = {"window", "globalThis", "self", "global"};
constexpr std::array<std::string_view, 2> kScriptEvaluatingMembers = {"eval", "execScript"};
// Express's app.handle and router.handle; Node stream and worker hooks.
constexpr std::array<std::string_view, 2> kScriptInterface = {"handle", "process"};

// Go's http.Handler family (Handle, ServeHTTP) is named by the standard library.
constexpr std::array<std::string_view, 1> kGoInterface = {"Handle"};

// com.sun.net.httpserver.HttpHandler.handle, CallbackHandler.handle,
// javax.annotation.processing.Processor.process.
constexpr std::array<std::string_view, 2> kJavaInterface = {"handle", "process"};

// Go and Java have no builtin that runs text as code. Columns: language, annotated
// types, evaluating calls, global objects, evaluating members, new Function, interface
// methods.
constexpr std::array<LanguageRuleFacts, 7> kFacts = {{
    {"python", false, kPythonEvaluating, {}, {}, false, kPythonInterface},
    {"javascript", false, kScriptEvaluating, kScriptGlobals, kScriptEvaluatingMembers, true, kScriptInterface},
    {"nodejs", false, kScriptEvaluating, kScriptGlobals, kScriptEvaluatingMembers, true, kScriptInterface},
    {"typescript", true, kScriptEvaluating, kScriptGlobals, kScriptEvaluatingMembers, true, kScriptInterface},
    {"tsx", true, kScriptEvaluating, kScriptGlobals, kScriptEvaluatingMembers, true, kScriptInterface},
    {"go", false, {}, {}, {}, false, kGoInterface},
    {"java", false, {}, {}, {}, false, kJavaInterface},
}};

constexpr LanguageRuleFacts kUnknown = {"", false, {}, {}, {}, false, {}};

}  // namespace

const LanguageRuleFacts& RuleFactsFor(std::string_view language) {
  for (const LanguageRuleFacts& facts : kFacts) {
    if (facts.language == language) return facts;
  }
  return kUnknown;
}

}  // namespace kavelo::service
