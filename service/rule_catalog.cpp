/*
 * Holds the descriptions of the service's rules and hands them out either as a span or as JSON
 * text. Limits and severity bands are put into the texts from the constants in rules.h, so
 * changing one of those changes the wording with it, while the rest of the prose is fixed. The
 * table is built once, on first use, and both public functions read that same table, so they agree
 * in content and order.
 */
#include "service/rule_catalog.h"

#include <array>
#include <cstdint>
#include <string>

#include "base/json_writer.h"
#include "service/rules.h"

namespace kavelo::service {
namespace {

// Takes int64_t so that limits and band edges go through one conversion whatever integer type
// their constants have.
std::string Number(int64_t value) { return std::to_string(value); }

// "more than 10 paths: low up to 12, medium from 13, high from 25"
std::string Above(int64_t limit, const char* unit, const SeverityBands& bands) {
  // The limit itself does not fire the rule: "more than 10" makes 11 the first value reported,
  // which is why the low band starts at limit + 1.
  std::string text = "more than " + Number(limit) + " " + unit + ": low";
  // The low band runs from limit + 1 to medium_from - 1. With limit 10 and medium_from 13 that is
  // 11 to 12, written "low up to 12"; with medium_from 12 only 11 is left, written "low at 11".
  // This needs medium_from to be at least limit + 2: with 11 the text would read "low up to 10"
  // right after "more than 10".
  text += bands.medium_from - 1 == limit + 1 ? " at " + Number(limit + 1) : " up to " + Number(bands.medium_from - 1);
  text += ", medium from " + Number(bands.medium_from);
  // INT64_MAX in high_from marks a rule without a high band, so the part is left out rather than
  // printing that number.
  if (bands.high_from != INT64_MAX) text += ", high from " + Number(bands.high_from);
  return text;
}

// The sentence of a rule's help that says what decides a finding's severity.
std::string BandsSentence(const char* unit, int64_t limit, const SeverityBands& bands) {
  // Begins with a space because it is appended to a finished sentence in `why`. With limit 10,
  // unit "paths" and bands at 13 and 25 it ends "low just past it, medium from 13, high from 25."
  std::string text = " Severity follows how far past the limit of " + Number(limit) + " " + unit +
                     " a finding is: low just past it, medium from " + Number(bands.medium_from);
  // Unlike the threshold text, which just omits a missing high band, this sentence says outright
  // that the rule never reaches high. Both branches supply the closing full stop.
  text += bands.high_from != INT64_MAX ? ", high from " + Number(bands.high_from) + "." : "; never high.";
  return text;
}

// The client's SARIF log repeats `measures` and `why` word for word
// (src/output/rule_texts.cpp); the end-to-end tests compare the two.
const std::array<RuleDescription, 12>& Catalog() {
  // Initialised on the first call, which C++ makes safe when threads race to be first, and
  // constant afterwards. The 12 must match the number of rows and the return type: a row removed
  // without lowering it would leave a last entry with null text pointers. Rules with bands list
  // "low" as their severity, the level just past the limit, and their threshold text tells where
  // it rises. Figures typed into the prose, such as the 4 columns of a tab, follow no constant and
  // have to be edited by hand.
  static const std::array<RuleDescription, 12> catalog = {{
      {"high_complexity", "low", Above(kComplexityLimit, "paths", kComplexityBands),
       "The cyclomatic complexity of a function: 1 plus each branch, loop, case, handler, conditional "
       "expression and short-circuit operator of its own body; a chain of one operator (a and b and c) "
       "counts once, as does a switch on one value however many cases it has, and a Go test's check "
       "(if got != want { t.Errorf(...) }) not at all, nor the operators of what it compares.",
       "Every path is one more case to keep in mind: an AI model reading a function with many of them "
       "misses some and suggests changes that break the paths it missed." +
           BandsSentence("paths", kComplexityLimit, kComplexityBands)},
      {"deep_nesting", "low", Above(kNestingLimit, "levels", kNestingBands),
       "The most conditions and loops (if, loops, switch, exception handlers) open at one point of a "
       "function's body; an else-if, an if that only returns, breaks or throws before more code of its "
       "block, an if that reports a Go test's failure, and try and with blocks open no level of their own.",
       "Deep nesting hides which conditions hold at a line: an AI reader loses track of the enclosing "
       "conditions and places its edits at the wrong level." +
           BandsSentence("levels", kNestingLimit, kNestingBands)},
      {"long_function", "low", Above(kFunctionLinesLimit, "lines of code", kFunctionLinesBands),
       "The lines of a function that hold code; blank lines, comments, docstrings, the one-line rows of "
       "literal tables (data such as a test's cases) and nested functions reported on their own are not "
       "counted, and a string spread over lines is one line.",
       "A long function does several things at once: an AI model must hold all of it in context to "
       "change any part, and its summaries of it turn vague." +
           BandsSentence("lines of code", kFunctionLinesLimit, kFunctionLinesBands)},
      {"too_many_parameters", "low", Above(kParameterLimit, "parameters", kParameterBands),
       "The named parameters of a function; receivers (self, cls, this) and variadic catch-alls "
       "(*args, **kwargs, ...rest) are not counted. A list that is long only by options with defaults, "
       "which callers name, stays low.",
       "Each parameter is one more value a caller must pass in the right place: an AI model writing a "
       "call cannot tell swapped arguments from right ones." +
           BandsSentence("parameters", kParameterLimit, kParameterBands)},
      {"unclear_name", "low", "a name of one or two characters, a generic word or a copy's number",
       "Function names the author chose that are one or two characters long (other than conventional "
       "ones such as x, i, n, id or is), generic words such as foo, tmp, data, handle, process, helper or "
       "util, or copies told apart by a number (getInternal1); a function made inside another may be f or "
       "fn, or any name when the function that makes it returns it, and a getter Data or Func.",
       "An AI reader infers what a function does from its name first: a name that says nothing makes "
       "it guess, or read every use."},
      {"missing_parameter_type", "medium", "any parameter without a type",
       "TypeScript functions and methods declared with parameters that have neither a type "
       "annotation nor a default value; callbacks and object-literal methods that the compiler types "
       "from their context are not judged.",
       "An untyped parameter is any: neither the compiler nor an AI reader knows what the function "
       "accepts, so the calls it suggests go unchecked."},
      {"missing_return_type", "low", "any exported function or public method that returns a value without a type",
       "Exported TypeScript functions and public methods declared without a return type annotation that "
       "return a value, unless their body is one line returning what says its type (this, new X(), x as T, "
       "a literal or a comparison) from typed parameters, or they implement overloads whose signatures "
       "declare it.",
       "A declared return type is the function's contract at a glance: without it an AI reader must "
       "trace every return statement to learn what comes back."},
      {"dynamic_evaluation", "high", "any call",
       "Calls of builtins that run text as code: eval and exec in Python; eval, execScript and Function "
       "in JavaScript and TypeScript.",
       "Code built at run time is not in the source: no reader, human or AI, can follow or check what "
       "it does."},
      {"magic_number", "low",
       "any unexplained number; more than " + std::to_string(kMagicNumbersListed) + " in a file are one finding",
       "Numeric literals whose meaning is not plain: not a common value, unit, power of two, mask (a run "
       "of ones in hex or binary) or file mode, not named by an assignment (also as the fallback after or), keyword, default, key, field, "
       "constant or a one-line function that returns it, not an HTTP status where a status is expected "
       "(a status call, first in a call that makes an error, compared with a status, a case of a switch "
       "on one), a date's field, a seed, a rotation or a count of repeated text, and not in a file of "
       "tests.",
       "A bare number carries no meaning of its own: an AI reader cannot tell a timeout from a limit, "
       "and may change the wrong one."},
      {"long_line", "low", "wider than " + std::to_string(kLineColumnsLimit) + " columns",
       "Lines on which code reaches past the limit (a tab counts 4 columns) without the text of the "
       "widest string on it (a message, an address), other than a row of a literal table written one "
       "entry per line; comments are not sent, so the width is a lower bound.",
       "A long line packs several steps into one: models and diff views cut or wrap it, and edits to "
       "it go astray."},
      {"long_file", "low", Above(kFileLinesLimit, "lines of code", kFileLinesBands),
       "The lines of a file that hold code, counted as a function's are: blank lines, comments, "
       "docstrings and the one-line rows of literal tables are not counted, and a string spread over "
       "lines is one line.",
       "A long file mixes responsibilities: an AI reader may not fit it in its context at once and "
       "misses how distant parts relate." +
           BandsSentence("lines of code", kFileLinesLimit, kFileLinesBands)},
      {"syntax_error", "low", "any unreadable part; no score penalty",
       "Parts of a file the parser could not read: broken code, or syntax newer than the parser's grammar.",
       "Findings near an unreadable part may be incomplete, and an AI reader given broken code may "
       "misread what follows it."},
  }};
  return catalog;
}

}  // namespace

// The span points into the static table, so it stays valid after the call and callers need not
// copy the entries.
std::span<const RuleDescription> RuleCatalog() { return Catalog(); }

std::string RuleCatalogJson() {
  std::string out;
  // The writer is given the address of `out` and fills it, so `out` is declared first and outlives
  // it.
  JsonWriter w(&out, 2);
  w.BeginArray();
  // Entries come out in table order, so moving a row in the table also moves it in the printed
  // list.
  for (const RuleDescription& rule : Catalog()) {
    w.BeginObject();
    // Each key is followed at once by its value, and the five pairs keep the order of the fields
    // in RuleDescription. A field added to that struct does not appear here until it gets a pair
    // of its own.
    w.Key("id");
    w.String(rule.id);
    w.Key("severity");
    w.String(rule.severity);
    w.Key("threshold");
    w.String(rule.threshold);
    w.Key("measures");
    w.String(rule.measures);
    w.Key("why");
    w.String(rule.why);
    w.EndObject();
  }
  w.EndArray();
  // Added after the array is closed, so the line feed falls outside the JSON value, where parsers
  // take it as white space.
  out.push_back('\n');
  return out;
}

}  // namespace kavelo::service
