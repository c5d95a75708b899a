#include "service/rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "service/code_lines.h"
#include "service/function_facts.h"
#include "service/node_types.h"
#include "service/rule_facts.h"
#include "service/test_files.h"

namespace kavelo::service {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

class Findings {
 public:
  void Add(const char* type, Severity severity, const Node& at, std::string message) {
    list_.push_back({type, severity, std::move(message), at.start_line, at.start_column, at.end_line});
  }
  void Add(Finding f) { list_.push_back(std::move(f)); }
  std::vector<Finding> Take() { return std::move(list_); }

 private:
  std::vector<Finding> list_;
};

std::string Describe(const std::string& name) {
  return name.empty() ? "anonymous function" : "function '" + name + "'";
}

// ---- function rules ----

std::string Normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '_') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return out;
}

// One-letter names that say what they are by convention: coordinates and components
// (x, y, z, w), indices and counts (i, j, k, n) and the constant e.
bool IsConventionalLetter(char c) { return std::string_view("xyzwijkne").find(c) != std::string_view::npos; }

// Two-letter names that say what they are: words (is, to, of, do, go), comparisons
// (eq, lt, ge), and abbreviations every programmer reads (id, io, os, gc, pp, ln, ok).
bool IsConventionalPair(std::string_view lower) {
  static constexpr std::array<std::string_view, 34> kPairs = {
      "as", "at", "by", "db", "do", "eq", "gc", "ge", "go", "gt", "id", "if", "in", "io", "ip", "is", "it",
      "le", "ln", "lt", "ne", "no", "of", "ok", "on", "op", "or", "os", "pi", "pp", "to", "ui", "up", "xy"};
  return std::find(kPairs.begin(), kPairs.end(), lower) != kPairs.end();
}

// Words whose number is a size, a dimension or part of a standard's name rather than a
// copy's number: read_string4, load_tuple3, toVector2, isLatin1.
bool IsSizedWord(std::string_view lower) {
  static constexpr std::array<std::string_view, 12> kWords = {"tuple",  "string", "bytes",  "float",
                                                              "double", "short",  "array",  "binint",
                                                              "vector", "matrix", "level",  "latin"};
  return std::any_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return lower.ends_with(w); });
}

// A name numbered to tell copies apart (getInternal1, parse_header2): the number says
// that there are several, not what this one does differently. A digit after a short
// or upper-case word is part of a name (utf8, sha1, uuid4, PKCS1, atan2), 8 is a width
// in bits or bytes (read_uint8), 0 marks the native or base form of a method (Java's
// start0 behind start), and two digits or more are a standard's or a width's number
// (rfc2231, Uint32, http_error_404).
bool IsNumberedName(std::string_view name) {
  if (name.size() < 2 || !std::isdigit(static_cast<unsigned char>(name.back()))) return false;
  size_t end = name.size() - 1;  // the digit
  if (name[end] == '8' || name[end] == '0') return false;
  size_t word_end = end;
  if (word_end > 0 && name[word_end - 1] == '_') word_end--;
  size_t start = word_end;
  while (start > 0 && std::islower(static_cast<unsigned char>(name[start - 1]))) start--;
  // A camel-case word starts with its capital: getInternal1's word is Internal.
  if (start > 0 && std::isupper(static_cast<unsigned char>(name[start - 1]))) start--;
  std::string word = Normalized(name.substr(start, word_end - start));
  bool lower_before_digit = word_end > 0 && std::islower(static_cast<unsigned char>(name[word_end - 1]));
  return lower_before_digit && word.size() >= 5 && !IsSizedWord(word);
}

// Names that say nothing about what a function does. Compared without case and
// underscores, so doStuff and do_stuff are one name.
bool IsUnclearName(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kGeneric = {
      "foo",     "bar",    "baz",    "qux",  "func",   "fn",       "fun",    "tmp",
      "temp",    "data",   "stuff",  "thing", "doit",  "dostuff",  "dosomething",
      "handle",  "process", "helper", "misc", "util",  "myfunction", "myfunc"};
  // `_` is a deliberate non-name (gettext, singledispatch registrations, Go's
  // compile-time checks), not a vague one; __eq__ and its kind are the language's.
  if (name.find_first_not_of('_') == std::string_view::npos) return false;
  if (name.size() > 4 && name.starts_with("__") && name.ends_with("__")) return false;
  if (name.size() == 1) return !IsConventionalLetter(name[0]);
  std::string n = Normalized(name);
  // Two letters are an abbreviation only its author can expand (ld, rd, mk), unless
  // every programmer reads it the same way.
  if (name.size() == 2 && n.size() == 2 && std::isalpha(static_cast<unsigned char>(n[0])) &&
      std::isalpha(static_cast<unsigned char>(n[1]))) {
    return !IsConventionalPair(n);
  }
  return std::find(kGeneric.begin(), kGeneric.end(), n) != kGeneric.end() || IsNumberedName(name);
}

bool IsConstructorType(std::string_view type) {
  return type == "constructor_declaration" || type == "compact_constructor_declaration";
}

bool Contains(std::span<const std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// Methods of one class named by single letters, several of them: a table of format
// codes (a date formatter's d, m, Y), where each letter is the code it implements.
std::unordered_set<uint32_t> FormatCodeMethods(const NodeTree& tree, const std::vector<FunctionFacts>& functions) {
  std::unordered_map<uint32_t, std::vector<uint32_t>> by_class;
  for (const FunctionFacts& f : functions) {
    if (!f.is_method || f.name.size() != 1) continue;
    uint32_t up = tree.at(f.node).parent;
    if (up != Node::kNoParent && tree.at(up).type == "decorated_definition") up = tree.at(up).parent;
    if (up != Node::kNoParent) by_class[up].push_back(f.node);
  }
  std::unordered_set<uint32_t> codes;
  for (const auto& [owner, methods] : by_class) {
    if (methods.size() >= kFormatCodeMethods) codes.insert(methods.begin(), methods.end());
  }
  return codes;
}

// Whether the function is declared inside another one, where its name lives only in
// that function's scope.
bool IsLocal(const NodeTree& tree, uint32_t fn) {
  for (uint32_t up = tree.at(fn).parent; up != Node::kNoParent; up = tree.at(up).parent) {
    if (IsFunctionType(tree.at(up).type)) return true;
  }
  return false;
}

// Names conventional for a function value: f, g, fn, cb, like i for an index. A local
// function is read where it is made, as a parameter is, so such a name serves it.
bool IsFunctionValueName(std::string_view name) {
  std::string n = Normalized(name);
  return n.size() == 1 || n == "fn" || n == "fun" || n == "func" || n == "cb";
}

// A method without parameters named by what it returns: frame.Func(), msg.Data(). Read
// with its receiver, the name says whose function or data comes back (Go's getters
// carry no Get).
bool IsAccessorName(std::string_view name) {
  std::string n = Normalized(name);
  return n == "data" || n == "fn" || n == "fun" || n == "func";
}

// The function that fn is declared in, or UINT32_MAX.
uint32_t EnclosingFunction(const NodeTree& tree, uint32_t fn) {
  for (uint32_t up = tree.at(fn).parent; up != Node::kNoParent; up = tree.at(up).parent) {
    if (IsFunctionType(tree.at(up).type)) return up;
  }
  return kNone;
}

// Whether fn is made inside another function that returns it by its name (def
// bind_processor(self, dialect): def process(value): ... return process): the function
// that makes it says what it does, as a parameter's name says what its value is.
bool IsReturnedByMaker(const NodeTree& tree, uint32_t fn, const std::string& name) {
  uint32_t maker = EnclosingFunction(tree, fn);
  if (maker == kNone || name.empty()) return false;
  for (uint32_t i = maker + 1; i < tree.End(maker);) {
    std::string_view type = tree.at(i).type;
    if (IsFunctionType(type)) {  // a nested function's returns are its own
      i = tree.End(i);
      continue;
    }
    if (type == "return_statement") {
      for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
        uint32_t value = c;
        // Go returns an expression list.
        if (tree.at(value).type == "expression_list" && tree.Next(tree.FirstChild(value)) == tree.End(value)) {
          value = tree.FirstChild(value);
        }
        const Node& v = tree.at(value);
        if (v.type == "identifier" && v.has_content && v.content == name) return true;
      }
    }
    i++;
  }
  return false;
}

void CheckFunction(const NodeTree& tree, const LanguageRuleFacts& facts, const FunctionFacts& f, int64_t code_lines,
                   const std::unordered_set<uint32_t>& format_codes, Findings* out) {
  const Node& n = tree.at(f.node);
  std::string who = Describe(f.name);
  if (f.cyclomatic > kComplexityLimit) {
    out->Add("high_complexity", SeverityOf(f.cyclomatic, kComplexityBands), n,
             who + " has cyclomatic complexity " + std::to_string(f.cyclomatic) + " (limit " +
                 std::to_string(kComplexityLimit) +
                 "; a switch on one value and a chain of one logical operator count once): split it into smaller "
                 "functions");
  }
  if (f.nesting > kNestingLimit) {
    out->Add("deep_nesting", SeverityOf(f.nesting, kNestingBands), n,
             who + " nests conditions and loops " + std::to_string(f.nesting) + " levels deep (limit " +
                 std::to_string(kNestingLimit) + "): return early or extract the inner blocks");
  }
  // A module wrapper's length is the module's, which long_file judges.
  if (code_lines > kFunctionLinesLimit && !f.module_wrapper) {
    out->Add("long_function", SeverityOf(code_lines, kFunctionLinesBands), n,
             who + " has " + std::to_string(code_lines) + " lines of code (limit " +
                 std::to_string(kFunctionLinesLimit) + "; blank lines, comments and docstrings not counted)");
  }
  if (f.parameters > kParameterLimit) {
    // Options with defaults are named where they are passed (run(app, threaded=True)),
    // so a long list of them risks no swapped arguments: such a list is low, however
    // long, unless more than the limit must be passed in their places.
    bool positional = f.parameters - f.options > kParameterLimit;
    out->Add("too_many_parameters", positional ? SeverityOf(f.parameters, kParameterBands) : Severity::kLow, n,
             who + " takes " + std::to_string(f.parameters) + " parameters (limit " +
                 std::to_string(kParameterLimit) + "): group related values into one object");
  }
  // A name the author chose: declared with the function or given by the variable that
  // holds it. A property's name, or a method name an interface fixes, belongs to the
  // object's users, not to this function.
  bool chosen = f.name_source == NameSource::kOwn || f.name_source == NameSource::kVariable;
  // A constructor is named after its class.
  bool fixed = f.property_value || (f.is_method && Contains(facts.interface_methods, f.name)) ||
               IsConstructorType(n.type) || format_codes.contains(f.node);
  bool conventional = (f.is_method && f.parameters == 0 && IsAccessorName(f.name)) ||
                      (IsFunctionValueName(f.name) && IsLocal(tree, f.node)) ||
                      IsReturnedByMaker(tree, f.node, f.name);
  if (chosen && !fixed && !conventional && IsUnclearName(f.name)) {
    out->Add("unclear_name", Severity::kLow, n,
             "function name '" + f.name + "' says nothing about what the function does");
  }
}

// ---- TypeScript annotations ----

bool IsTypedDeclaration(std::string_view type) {
  return type == "function_declaration" || type == "generator_function_declaration" ||
         type == "method_definition" || type == "function_signature" || type == "method_signature" ||
         type == "abstract_method_signature";
}

bool HasChild(const NodeTree& tree, uint32_t i, std::string_view type) {
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    if (tree.at(c).type == type) return true;
  }
  return false;
}

uint32_t FirstChildOfType(const NodeTree& tree, uint32_t i, std::string_view type) {
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    if (tree.at(c).type == type) return c;
  }
  return kNone;
}

// Whether the methods of an object literal take their types from where the object
// stands, as the compiler does: a variable or field declared with a type, an argument
// (typed by the callee's parameter), a returned value, an `as` or `satisfies`
// expression, or a property of an object that is itself typed so.
bool IsTypedByContext(const NodeTree& tree, uint32_t object) {
  uint32_t at = object;
  for (int steps = 0; steps < 64; steps++) {
    uint32_t up = tree.at(at).parent;
    if (up == Node::kNoParent) return false;
    std::string_view type = tree.at(up).type;
    if (type == "parenthesized_expression") {
      at = up;
      continue;
    }
    if (type == "pair") {
      uint32_t outer = tree.at(up).parent;
      if (outer == Node::kNoParent || tree.at(outer).type != "object") return false;
      at = outer;
      continue;
    }
    if (type == "arguments" || type == "return_statement" || type == "as_expression" ||
        type == "satisfies_expression") {
      return true;
    }
    if (type == "variable_declarator" || type == "public_field_definition") return HasChild(tree, up, "type_annotation");
    return false;
  }
  return false;
}

bool IsContextuallyTyped(const NodeTree& tree, uint32_t fn) {
  uint32_t up = tree.at(fn).parent;
  return tree.at(fn).type == "method_definition" && up != Node::kNoParent && tree.at(up).type == "object" &&
         IsTypedByContext(tree, up);
}

// Whether the function's own body returns a value (a nested function's returns are
// its own). Without one, the compiler's void is as plain as any annotation.
bool ReturnsValue(const NodeTree& tree, uint32_t fn) {
  if (tree.at(fn).type == "generator_function_declaration") return true;
  uint32_t body = FirstChildOfType(tree, fn, "statement_block");
  if (body == kNone) return true;  // a signature: nothing to infer the type from
  for (uint32_t i = body + 1; i < tree.End(body);) {
    std::string_view type = tree.at(i).type;
    if (IsFunctionType(type) || type == "class_declaration" || type == "class") {
      i = tree.End(i);
      continue;
    }
    if (type == "yield_expression") return true;
    if (type == "return_statement") {
      for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
        if (tree.at(c).type != "return" && tree.at(c).type != ";") return true;
      }
    }
    i++;
  }
  return false;
}

// How a parameter is named in a message: as written, "...args" for a rest parameter,
// else by its place in the list (a destructured parameter has no name of its own).
std::string ParameterLabel(const NodeTree& tree, uint32_t p, int position) {
  uint32_t id = FirstChildOfType(tree, p, "identifier");
  if (id != kNone && tree.at(id).has_content) return tree.at(id).content;
  uint32_t rest = FirstChildOfType(tree, p, "rest_pattern");
  if (rest != kNone) {
    uint32_t inner = FirstChildOfType(tree, rest, "identifier");
    if (inner != kNone && tree.at(inner).has_content) return "..." + tree.at(inner).content;
  }
  return "parameter " + std::to_string(position);
}

std::string_view OperatorOf(const NodeTree& tree, uint32_t op);

// Whether an expression says its own type: this, a construction (new Subject<T>()), a
// cast (x as T), a literal, a comparison or a negation (a boolean). A call's result
// is the callee's, which the reader would have to look up.
bool NamesItsType(const NodeTree& tree, uint32_t e) {
  std::string_view type = tree.at(e).type;
  static constexpr std::array<std::string_view, 11> kTyped = {
      "this", "new_expression", "as_expression", "satisfies_expression", "number", "string",
      "template_string", "true", "false", "null", "undefined"};
  if (std::find(kTyped.begin(), kTyped.end(), type) != kTyped.end()) return true;
  if (type == "unary_expression") return HasChild(tree, e, "!");
  std::string_view op = type == "binary_expression" ? OperatorOf(tree, e) : "";
  return op == "===" || op == "!==" || op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" ||
         op == ">=";
}

// Whether the body is one return on one line of an expression that says its type:
// what comes back stands right under the signature, as plainly as an annotation
// would say it.
bool ReturnsPlainly(const NodeTree& tree, uint32_t fn) {
  uint32_t body = FirstChildOfType(tree, fn, "statement_block");
  if (body == kNone) return false;
  uint32_t only = kNone;
  for (uint32_t c = tree.FirstChild(body); c != tree.End(body); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (type == "{" || type == "}" || type == ";") continue;
    if (only != kNone) return false;
    only = c;
  }
  if (only == kNone || tree.at(only).type != "return_statement" ||
      tree.at(only).start_line != tree.at(only).end_line) {
    return false;
  }
  for (uint32_t c = tree.FirstChild(only); c != tree.End(only); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (type != "return" && type != ";") return NamesItsType(tree, c);
  }
  return false;
}

// Whether a declared function is part of its module's interface: exported, or declared
// in an ambient declaration (declare function f(), declare module "m" { ... }), which
// describes what another module offers. A module's own helpers are read where they are
// used, and their return types inferred there.
bool IsExported(const NodeTree& tree, uint32_t fn) {
  uint32_t up = tree.at(fn).parent;
  if (up != Node::kNoParent && tree.at(up).type == "export_statement") return true;
  for (; up != Node::kNoParent; up = tree.at(up).parent) {
    if (tree.at(up).type == "ambient_declaration") return true;
  }
  return false;
}

// Whether a method is private or protected (private run(), #run()): an implementation
// detail of its class, whose return type the class's own code infers.
bool IsHiddenMethod(const NodeTree& tree, uint32_t fn) {
  for (uint32_t c = tree.FirstChild(fn); c != tree.End(fn); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (type == "private_property_identifier") return true;
    if (type == "accessibility_modifier") {
      uint32_t word = tree.FirstChild(c);
      if (word != tree.End(c) && tree.at(word).type != "public") return true;
    }
  }
  return false;
}

bool IsSignatureType(std::string_view type) {
  return type == "function_signature" || type == "method_signature" || type == "abstract_method_signature";
}

// The declaration itself, or the export statement that wraps it.
uint32_t StatementOf(const NodeTree& tree, uint32_t fn) {
  uint32_t up = tree.at(fn).parent;
  return up != Node::kNoParent && tree.at(up).type == "export_statement" ? up : fn;
}

// The function or method a statement declares, through an export.
uint32_t DeclarationIn(const NodeTree& tree, uint32_t statement) {
  if (tree.at(statement).type != "export_statement") return statement;
  for (uint32_t c = tree.FirstChild(statement); c != tree.End(statement); c = tree.Next(c)) {
    if (IsTypedDeclaration(tree.at(c).type)) return c;
  }
  return kNone;
}

// Whether the function implements overloads whose signatures, written right before it
// with its name, each declare a return type: the compiler checks the implementation
// against them, and callers see only them.
bool ImplementsTypedOverloads(const NodeTree& tree, uint32_t fn, const std::string& name) {
  uint32_t statement = StatementOf(tree, fn);
  uint32_t scope = tree.at(statement).parent;
  if (scope == Node::kNoParent || name.empty()) return false;
  size_t signatures = 0;  // of the run of signatures ending right before the implementation
  bool all_typed = true;
  for (uint32_t c = tree.FirstChild(scope); c != statement && c != tree.End(scope); c = tree.Next(c)) {
    uint32_t declared = DeclarationIn(tree, c);
    std::string_view type = declared == kNone ? "" : tree.at(declared).type;
    if (type == ";" || type == "," ) continue;
    if (!IsSignatureType(type) || DeclaredName(tree, declared) != name) {
      signatures = 0;
      all_typed = true;
      continue;
    }
    signatures++;
    all_typed = all_typed && HasChild(tree, declared, "type_annotation");
  }
  return signatures > 0 && all_typed;
}

// Declared functions only: an arrow function or function expression usually takes
// its types from where it is passed, and a parameter with a default value from the
// default. A method of an object literal that stands where a type is expected takes
// its parameter and return types from that type.
void CheckAnnotations(const NodeTree& tree, uint32_t fn, Findings* out) {
  if (IsContextuallyTyped(tree, fn)) return;
  std::string name = DeclaredName(tree, fn);
  std::string untyped;
  uint32_t list = FirstChildOfType(tree, fn, "formal_parameters");
  if (list != kNone) {
    int position = 0;
    for (uint32_t p = tree.FirstChild(list); p != tree.End(list); p = tree.Next(p)) {
      std::string_view type = tree.at(p).type;
      if (type != "required_parameter" && type != "optional_parameter") continue;
      position++;
      if (HasChild(tree, p, "type_annotation") || HasChild(tree, p, "=")) continue;
      untyped += (untyped.empty() ? "" : ", ") + ParameterLabel(tree, p, position);
    }
  }
  const Node& n = tree.at(fn);
  if (!untyped.empty()) {
    out->Add("missing_parameter_type", Severity::kMedium, n,
             Describe(name) + " has parameters without a type annotation: " + untyped);
  }
  // A return type is asked of what other code calls: exported functions and the public
  // methods of classes and interfaces, implementations of typed overloads excepted.
  bool called_from_outside = tree.at(fn).type == "method_definition" || tree.at(fn).type == "method_signature" ||
                           tree.at(fn).type == "abstract_method_signature"
                       ? !IsHiddenMethod(tree, fn)
                       : IsExported(tree, fn);
  if (!called_from_outside || ImplementsTypedOverloads(tree, fn, name)) return;
  bool returns_nothing_declared = name == "constructor" || HasChild(tree, fn, "set");
  // A one-line return of typed inputs is read at a glance; of untyped ones it is any,
  // which an annotation would change.
  bool plain_return = untyped.empty() && ReturnsPlainly(tree, fn);
  if (!returns_nothing_declared && !plain_return && !HasChild(tree, fn, "type_annotation") &&
      !HasChild(tree, fn, "type_predicate_annotation") && !HasChild(tree, fn, "asserts_annotation") &&
      ReturnsValue(tree, fn)) {
    out->Add("missing_return_type", Severity::kLow, n, Describe(name) + " declares no return type");
  }
}

// ---- calls ----

// The name a call is made by; for a member call (window.eval(x), pattern.exec(s)) also
// the object's name when it is a plain one.
struct Callee {
  std::string name;
  bool plain = false;
  std::string object;
};

Callee CalleeOf(const NodeTree& tree, uint32_t call) {
  uint32_t callee = kNone;
  for (uint32_t c = tree.FirstChild(call); c != tree.End(call); c = tree.Next(c)) {
    if (IsArgumentListType(tree.at(c).type)) break;
    if (tree.at(c).type != "new" && tree.at(c).type != ".") callee = c;
  }
  if (callee == kNone) return {};
  const Node& n = tree.at(callee);
  if (IsNameType(n.type) && n.has_content) {
    // Java writes obj.exec(x) as siblings: object, ".", name, arguments.
    bool member = tree.FirstChild(call) != callee && tree.at(tree.FirstChild(call)).type != "new";
    return {n.content, !member, ""};
  }
  Callee last;
  bool first = true;
  for (uint32_t c = tree.FirstChild(callee); c != tree.End(callee); c = tree.Next(c)) {
    const Node& part = tree.at(c);
    if (first && IsNameType(part.type) && part.has_content) last.object = part.content;
    first = false;
    if (IsNameType(part.type) && part.has_content) last.name = part.content;
  }
  return last;
}

// Names the file defines itself (functions, methods, classes, variables, imports and
// their aliases): a call of one of them is a call of the file's own code, not of the
// builtin it shadows.
std::unordered_set<std::string> DefinedNames(const NodeTree& tree) {
  std::unordered_set<std::string> names;
  for (uint32_t i = 0; i < tree.size(); i++) {
    std::string_view type = tree.at(i).type;
    bool by_first = type == "function_definition" || type == "class_definition" ||
                    type == "function_declaration" || type == "generator_function_declaration" ||
                    type == "class_declaration" || type == "method_definition" ||
                    type == "variable_declarator" || type == "import_clause" || type == "namespace_import" ||
                    type == "assignment";
    // `exec as run` defines run; `{ exec }` and `from m import exec` define exec.
    bool by_last = type == "import_specifier" || type == "aliased_import";
    if (type == "import_from_statement") {
      bool after_import = false;
      for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
        const Node& part = tree.at(c);
        if (part.type == "import") after_import = true;
        if (after_import && part.type == "dotted_name") {
          uint32_t first = tree.FirstChild(c);
          if (first != tree.End(c) && tree.Next(first) == tree.End(c) && tree.at(first).has_content) {
            names.insert(tree.at(first).content);
          }
        }
      }
      continue;
    }
    if (!by_first && !by_last) continue;
    std::string name;
    for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
      const Node& part = tree.at(c);
      if (!IsNameType(part.type) || !part.has_content) {
        if (type == "assignment") break;  // only a plain name on the left: x = ...
        continue;
      }
      name = part.content;
      if (by_first) break;
    }
    if (!name.empty()) names.insert(std::move(name));
  }
  return names;
}

void CheckCall(const NodeTree& tree, uint32_t call, const LanguageRuleFacts& facts,
               const std::unordered_set<std::string>& defined, Findings* out) {
  Callee callee = CalleeOf(tree, call);
  const std::string& name = callee.name;
  if (name.empty()) return;
  bool dynamic;
  if (tree.at(call).type == "new_expression") {
    dynamic = facts.new_function_evaluates && callee.plain && name == "Function";
  } else if (callee.plain) {
    dynamic = Contains(facts.evaluating_calls, name);
  } else {
    dynamic = Contains(facts.global_objects, callee.object) && Contains(facts.evaluating_members, name);
  }
  // The file's own eval or Function shadows the builtin; window.eval cannot be shadowed.
  if (dynamic && callee.plain && defined.contains(name)) dynamic = false;
  if (dynamic) {
    out->Add("dynamic_evaluation", Severity::kHigh, tree.at(call),
             "call to '" + name + "' runs code that exists only at run time, which no reader can follow");
  }
}

// ---- numbers ----

// The value of a numeric literal as written in any of the languages; false when the
// text is not one the rule can read.
bool NumberValue(std::string text, double* value) {
  std::erase(text, '_');
  if (text.size() > 2 && text[0] == '0') {
    int base = 0;
    switch (text[1]) {
      case 'x': case 'X': base = 16; break;
      case 'o': case 'O': base = 8; break;
      case 'b': case 'B': base = 2; break;
    }
    if (base != 0) {
      std::string digits = text.substr(2);
      while (!digits.empty() && (digits.back() == 'n' || digits.back() == 'l' || digits.back() == 'L')) {
        digits.pop_back();
      }
      char* end = nullptr;
      unsigned long long v = std::strtoull(digits.c_str(), &end, base);
      if (digits.empty() || *end != '\0') return false;
      *value = static_cast<double>(v);
      return true;
    }
  }
  while (!text.empty() && std::string_view("nlLuUfFdDjJi").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return *end == '\0';
}

// Values a reader understands without a name: small counts, halves, round figures,
// powers of two (sizes, alignments) and all-ones masks (0xff, 0xffffffff).
bool IsCommonValue(double value) {
  if (value == 0.5 || value == 100 || value == 1000) return true;
  // Units of time and scale: seconds in a minute, hour and day, hours in a day, months
  // in a year, millions and billions (nanoseconds in a second).
  if (value == 60 || value == 24 || value == 12 || value == 3600 || value == 86400 || value == 1e6 || value == 1e9) {
    return true;
  }
  if (value != std::floor(value)) return false;
  if (value <= 10) return true;
  if (value >= 0x1p53) {
    // Too large for a double to tell a mask from the next power of two: both qualify.
    int exponent = 0;
    return std::frexp(value, &exponent) == 0.5;
  }
  auto n = static_cast<uint64_t>(value);
  return (n & (n - 1)) == 0 || (n & (n + 1)) == 0;
}

// Wrappers between a number and what it belongs to: signs, parentheses, lists, the
// array type whose length it is.
bool IsPassThrough(std::string_view type) {
  static constexpr std::array<std::string_view, 14> kTypes = {
      "unary_operator", "unary_expression", "parenthesized_expression", "list", "tuple", "array",
      "expression_list", "literal_value", "literal_element", "array_initializer", "set", "type_conversion_expression",
      "case_pattern", "array_type"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Literal collections: a number written in one is an entry of a table of data
// (coefficients, lookup values), which its neighbours explain.
bool IsLiteralTable(std::string_view type) {
  return type == "list" || type == "tuple" || type == "array" || type == "set" || type == "literal_value" ||
         type == "array_initializer";
}

// Constructs that give a value a name: assignments, declarations, keyword arguments,
// defaults (JavaScript writes a parameter's as a pattern: width = 40, { gutter = 24 }),
// object keys, enum members and struct fields (the length of a field's
// array: regs [30]uintptr).
bool IsNaming(std::string_view type) {
  static constexpr std::array<std::string_view, 21> kTypes = {
      "assignment", "augmented_assignment", "variable_declarator", "assignment_expression", "assignment_statement",
      "field_declaration", "const_spec", "var_spec", "short_var_declaration", "pair", "keyword_argument",
      "default_parameter", "typed_default_parameter", "required_parameter", "optional_parameter",
      "assignment_pattern", "object_assignment_pattern", "enum_assignment", "keyed_element",
      "public_field_definition", "field_definition"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Indexing: x[3], table[10024] = ..., s[2:5].
bool IsSubscript(std::string_view type) {
  return type == "subscript" || type == "subscript_expression" || type == "index_expression" ||
         type == "slice" || type == "slice_expression" || type == "array_access";
}

bool IsConstantName(std::string_view name) {
  bool letter = false;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return false;
    letter = letter || (c >= 'A' && c <= 'Z');
  }
  return letter && name.size() > 1;
}

// Whether the node at `at` defines a constant: a Go const, an enum member, a name in
// capitals (MAX_RETRIES = 3 * 60), a JavaScript const or a Python assignment at the top
// of a module. Every number in such a definition is named by it, whatever the
// expression around it.
bool DefinesConstant(const NodeTree& tree, uint32_t at) {
  const Node& n = tree.at(at);
  if (n.type == "const_spec" || n.type == "enum_assignment" || n.type == "enum_body") return true;
  bool declares = n.type == "variable_declarator" || n.type == "assignment" || n.type == "assignment_expression";
  if (!declares) return false;
  uint32_t target = tree.FirstChild(at);
  if (target != tree.End(at)) {
    const Node& t = tree.at(target);
    std::string name = IsNameType(t.type) && t.has_content ? t.content : "";
    if (name.empty() && (t.type == "member_expression" || t.type == "attribute")) {
      for (uint32_t c = tree.FirstChild(target); c != tree.End(target); c = tree.Next(c)) {
        if (IsNameType(tree.at(c).type) && tree.at(c).has_content) name = tree.at(c).content;
      }
    }
    if (IsConstantName(name)) return true;
  }
  uint32_t up = n.parent;
  if (up == Node::kNoParent) return false;
  const Node& statement = tree.at(up);
  uint32_t top = statement.parent;
  std::string_view top_type = top == Node::kNoParent ? "" : tree.at(top).type;
  if (n.type == "variable_declarator" && statement.type == "lexical_declaration") {
    uint32_t keyword = tree.FirstChild(up);
    bool is_const = keyword != tree.End(up) && tree.at(keyword).type == "const";
    return is_const && (top_type == "program" || top_type == "export_statement");
  }
  return n.type == "assignment" && statement.type == "expression_statement" && top_type == "module";
}

bool InsideConstant(const NodeTree& tree, uint32_t from) {
  // A definition is a statement or two above its numbers; past a function or a block
  // the number belongs to code, not to a definition.
  uint32_t at = from;
  for (int steps = 0; at != Node::kNoParent && steps < 24; steps++) {
    const Node& n = tree.at(at);
    if (IsFunctionType(n.type) || n.type == "block" || n.type == "statement_block") return false;
    if (DefinesConstant(tree, at)) return true;
    at = n.parent;
  }
  return false;
}

// A run of ones written in hexadecimal or binary (0x00f0, 0xff00, 0b0110): a mask that
// picks a field of bits, read as the bits it picks, like the all-ones masks.
bool IsBitRun(std::string_view text, double value) {
  if (text.size() < 3 || text[0] != '0') return false;
  char base = static_cast<char>(std::tolower(static_cast<unsigned char>(text[1])));
  if ((base != 'x' && base != 'b') || value < 1 || value >= 0x1p63) return false;
  auto bits = static_cast<uint64_t>(value);
  while ((bits & 1) == 0) bits >>= 1;
  return (bits & (bits + 1)) == 0;
}

// File permission bits written in octal (0644, 0o755): read as the mode they are.
bool IsOctalMode(std::string_view text) {
  if (text.size() < 2 || text[0] != '0') return false;
  std::string_view digits = text.substr(text[1] == 'o' || text[1] == 'O' ? 2 : 1);
  return (digits.size() == 3 || digits.size() == 4) &&
         digits.find_first_not_of("01234567") == std::string_view::npos;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The binary operation node types of the grammars and their operator token.
std::string_view OperatorOf(const NodeTree& tree, uint32_t op) {
  std::string_view type = tree.at(op).type;
  if (type != "binary_expression" && type != "binary_operator" && type != "comparison_operator") return "";
  for (uint32_t c = tree.FirstChild(op); c != tree.End(op); c = tree.Next(c)) {
    std::string_view t = tree.at(c).type;
    if (!t.empty() && std::string_view("<>=!+-*/%&|^").find(t[0]) != std::string_view::npos) return t;
  }
  return "";
}

// Calls that take an HTTP status: res.status(404), send(res, 200), writeHead(201),
// WriteHeader(204), abort(403), redirect(url, 302).
bool IsStatusCall(const std::string& callee) {
  std::string name = Lower(callee);
  if (name.find("status") != std::string::npos) return true;
  static constexpr std::array<std::string_view, 8> kCalls = {
      "send", "writehead", "writeheader", "abort", "redirect", "respond", "reply", "json"};
  return std::find(kCalls.begin(), kCalls.end(), name) != kCalls.end();
}

// Calls whose arguments are the fields of a calendar date or a clock time, each named
// by its place: datetime(2024, 12, 31, 23, 59, 59), Go's time.Date, JavaScript's Date.
bool IsDateTimeCall(const std::string& callee) {
  std::string name = Lower(callee);
  return name == "datetime" || name == "date" || name == "time" || name == "timedelta";
}

// Bit rotations (bits.RotateLeft32(x, -11), rotl(x, 7)): the amount is the width of
// a shift, as plain where it stands.
bool IsRotateCall(const std::string& callee) {
  std::string name = Lower(callee);
  return name.find("rotate") != std::string::npos || name == "rotl" || name == "rotr" || name == "rol" ||
         name == "ror";
}

// Calls that take the seed of a random generator, whose value is arbitrary: any
// other would do as well, and a name would claim a meaning it has not.
bool IsSeedCall(const std::string& callee) {
  std::string name = Lower(callee);
  return name.find("seed") != std::string::npos || name == "newsource" || name == "random";
}

bool IsHttpStatus(double value) { return value >= 100 && value <= 599 && value == std::floor(value); }

// Calls that make an error from a status: createError(406, ...), new HttpError(404),
// HTTPException(404). The status comes first, as such constructors take it.
bool IsErrorCall(const std::string& callee) {
  std::string name = Lower(callee);
  return name.find("error") != std::string::npos || name.find("exception") != std::string::npos;
}

// Whether an operand names a status: status, res.statusCode, resp.StatusCode, code,
// getStatus(res), err.response.status.
bool NamesStatus(const NodeTree& tree, uint32_t operand) {
  for (uint32_t i = operand; i < tree.End(operand); i++) {
    const Node& n = tree.at(i);
    if (!IsNameType(n.type) || !n.has_content) continue;
    std::string name = Lower(n.content);
    if (name.find("status") != std::string::npos || name.ends_with("code")) return true;
  }
  return false;
}

// Whether the argument is the first of its list.
bool IsFirstArgument(const NodeTree& tree, uint32_t list, uint32_t operand) {
  for (uint32_t c = tree.FirstChild(list); c != tree.End(list); c = tree.Next(c)) {
    if (tree.at(c).type != "(") return c == operand;
  }
  return false;
}

// Whether the argument before `operand` in an argument list is a string: the key the
// number is the value of (setdefault("max_length", 320), flag.Int("port", 8080, ...)).
// The map carries no string's text, but a string there names what follows it.
bool FollowsStringArgument(const NodeTree& tree, uint32_t list, uint32_t operand) {
  uint32_t before = kNone;
  for (uint32_t c = tree.FirstChild(list); c != operand && c != tree.End(list); c = tree.Next(c)) {
    if (tree.at(c).type != ",") before = c;
  }
  return before != kNone && tree.at(before).has_content && tree.at(before).content == "<STRING>";
}

bool IsComparison(std::string_view op) {
  return op == "==" || op == "!=" || op == "===" || op == "!==" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// Whether the number, standing as `operand` directly under `up`, means what its place
// says: an HTTP status passed to a status call or first to a call that makes an error,
// compared with a status (or 600, the end of their range) or a case of a switch on one; a field of a date or time; a seed; the value of a string key passed
// before it; the width of a shift, or an offset from a named constant (HEADER_SIZE + 12).
bool IsPlainFromContext(const NodeTree& tree, double value, uint32_t up, uint32_t operand) {
  bool status_value = IsHttpStatus(value);
  std::string_view type = tree.at(up).type;
  if (IsArgumentListType(type)) {
    uint32_t call = tree.at(up).parent;
    if (call == Node::kNoParent || !IsCallType(tree.at(call).type)) return false;
    std::string callee = CalleeOf(tree, call).name;
    return (status_value && (IsStatusCall(callee) || (IsErrorCall(callee) && IsFirstArgument(tree, up, operand)))) ||
           IsDateTimeCall(callee) || IsSeedCall(callee) || IsRotateCall(callee) ||
           FollowsStringArgument(tree, up, operand);
  }
  if (IsCaseType(type)) {
    uint32_t sw = SwitchOf(tree, up);
    uint32_t subject = sw == kNone ? kNone : SwitchSubject(tree, sw);
    return status_value && subject != kNone && NamesStatus(tree, subject);
  }
  std::string_view op = OperatorOf(tree, up);
  if (op.empty()) return false;
  if (op == "<<" || op == ">>" || op == ">>>") return tree.Next(operand) == tree.End(up);  // the shift's width
  for (uint32_t c = tree.FirstChild(up); c != tree.End(up); c = tree.Next(c)) {
    if (c == operand || tree.at(c).type == op) continue;
    const Node& other = tree.at(c);
    if (IsNameType(other.type) && other.has_content && IsConstantName(other.content)) return true;
    // Text repeated: "-" * 79 draws a rule that wide, plain from the text it repeats.
    if (op == "*" && IsStringType(other.type)) return true;
    // 600 closes the range of statuses: status >= 100 && status < 600.
    if ((status_value || value == 600) && IsComparison(op) && NamesStatus(tree, c)) return true;
  }
  return false;
}

// Whether `operand` is the fallback of an `or`, `||` or `??` (max_length or 254): the
// value taken when the first is missing, which whatever names the first names too.
bool IsFallback(const NodeTree& tree, uint32_t up, uint32_t operand) {
  std::string_view type = tree.at(up).type;
  if (type != "boolean_operator" && type != "binary_expression") return false;
  if (tree.Next(operand) != tree.End(up)) return false;  // the last operand only
  for (uint32_t c = tree.FirstChild(up); c != operand; c = tree.Next(c)) {
    std::string_view t = tree.at(c).type;
    if (t == "or" || t == "||" || t == "??") return true;
  }
  return false;
}

// Whether the statement is the only one in the body of a function (a docstring aside):
// def max_name_length(self): return 30. The function's name is the number's name.
bool IsWholeFunctionBody(const NodeTree& tree, uint32_t statement) {
  uint32_t body = tree.at(statement).parent;
  if (body == Node::kNoParent) return false;
  uint32_t fn = tree.at(body).parent;
  if (fn != Node::kNoParent && tree.at(body).type == "statement_list") fn = tree.at(fn).parent;  // Go
  if (fn == Node::kNoParent || !IsFunctionType(tree.at(fn).type)) return false;
  for (uint32_t c = tree.FirstChild(body); c != tree.End(body); c = tree.Next(c)) {
    const Node& n = tree.at(c);
    bool punctuation = std::none_of(n.type.begin(), n.type.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); });
    bool docstring = n.type == "expression_statement" && tree.FirstChild(c) != tree.End(c) &&
                     tree.at(tree.FirstChild(c)).type == "string";
    if (c != statement && !punctuation && !docstring) return false;
  }
  return true;
}

// Whether the number is what a one-statement function returns, alone or compared with
// one value (def is_postgresql_10(self): return self.pg_version >= 100000): the
// function's name says what the value or the test means.
bool IsNamedByFunction(const NodeTree& tree, uint32_t up) {
  if (IsComparison(OperatorOf(tree, up))) {
    size_t operands = 0;
    for (uint32_t c = tree.FirstChild(up); c != tree.End(up); c = tree.Next(c)) operands += !IsComparison(tree.at(c).type);
    if (operands != 2) return false;
    up = tree.at(up).parent;
    if (up == Node::kNoParent) return false;
  }
  return tree.at(up).type == "return_statement" && IsWholeFunctionBody(tree, up);
}

// Whether the numeric literal i is one a reader has to guess the meaning of.
bool IsMagicNumber(const NodeTree& tree, uint32_t i) {
  const Node& n = tree.at(i);
  double value = 0;
  // Literals whose text the map does not carry (Java's) cannot be judged.
  if (!n.has_content || !NumberValue(n.content, &value)) return false;
  if (IsCommonValue(value) || IsOctalMode(n.content) || IsBitRun(n.content, value)) return false;
  uint32_t operand = i;
  uint32_t up = n.parent;
  for (int steps = 0; up != Node::kNoParent && steps < 16 &&
                     (IsPassThrough(tree.at(up).type) || IsFallback(tree, up, operand));
       steps++) {
    if (IsLiteralTable(tree.at(up).type)) return false;
    operand = up;
    up = tree.at(up).parent;
  }
  if (up == Node::kNoParent) return true;
  std::string_view type = tree.at(up).type;
  if (IsNaming(type) || IsSubscript(type) || IsPlainFromContext(tree, value, up, operand) ||
      IsNamedByFunction(tree, up)) {
    return false;
  }
  return !InsideConstant(tree, up);
}

// A few unexplained numbers are worth a finding each; a file full of them is one
// habit, told once with its count.
void ReportNumbers(const NodeTree& tree, const std::vector<uint32_t>& numbers, Findings* out) {
  if (numbers.size() <= kMagicNumbersListed) {
    for (uint32_t i : numbers) {
      out->Add("magic_number", Severity::kLow, tree.at(i),
               "unexplained number " + tree.at(i).content + ": give it a name that says what it means");
    }
    return;
  }
  const Node& first = tree.at(numbers.front());
  out->Add("magic_number", Severity::kLow, first,
           std::to_string(numbers.size()) + " unexplained numbers in this file, the first one here (" +
               first.content + "): name the values that carry meaning");
}

// Sorts by line, column and type, and keeps kMaxFindingsPerType of each type; one more
// finding of that type, where the first dropped one was, says how many were dropped.
std::vector<Finding> SortAndCap(std::vector<Finding> all) {
  std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    if (a.start_column != b.start_column) return a.start_column < b.start_column;
    return a.type < b.type;
  });
  std::map<std::string, size_t> per_type;
  for (const Finding& f : all) per_type[f.type]++;
  std::map<std::string, size_t> kept;
  std::vector<Finding> out;
  for (Finding& f : all) {
    size_t n = ++kept[f.type];
    if (n <= kMaxFindingsPerType) {
      out.push_back(std::move(f));
    } else if (n == kMaxFindingsPerType + 1) {
      size_t rest = per_type[f.type] - kMaxFindingsPerType;
      f.message = std::to_string(rest) + " more " + f.type + " findings from here on are not listed";
      out.push_back(std::move(f));
    }
  }
  return out;
}

// Whether the file is minified: most of its tokens stand on lines far wider than
// anyone writes by hand.
bool IsMinified(const NodeTree& tree, const std::unordered_map<int64_t, int64_t>& line_end) {
  int64_t leaves = 0;
  int64_t packed = 0;
  for (uint32_t i = 0; i < tree.size(); i++) {
    if (tree.End(i) != i + 1) continue;
    leaves++;
    auto it = line_end.find(tree.at(i).end_line);
    if (it != line_end.end() && it->second > kMinifiedLineColumns) packed++;
  }
  return packed > 0 && packed * 2 > leaves;
}

// Lines that hold one entry of a literal table and nothing else but its separator (a
// test case, an operation's description): the table spans lines of its own, so each
// of its rows stands on one line, and a wide row is one piece of data, not several
// steps packed together. Line -> the end column of the entry.
std::unordered_map<int64_t, int64_t> TableRows(const NodeTree& tree) {
  std::unordered_map<int64_t, int64_t> first_column;  // line -> first token's column
  for (uint32_t i = 0; i < tree.size(); i++) {
    if (tree.End(i) != i + 1) continue;
    auto [it, added] = first_column.emplace(tree.at(i).start_line, tree.at(i).start_column);
    if (!added) it->second = std::min(it->second, tree.at(i).start_column);
  }
  std::unordered_map<int64_t, int64_t> rows;
  for (uint32_t i = 1; i < tree.size(); i++) {
    const Node& n = tree.at(i);
    if (n.start_line != n.end_line || n.parent == Node::kNoParent) continue;
    const Node& table = tree.at(n.parent);
    if (!IsTableType(table.type) || table.start_line == table.end_line) continue;
    auto first = first_column.find(n.start_line);
    if (first != first_column.end() && first->second == n.start_column) rows[n.start_line] = n.end_column;
  }
  return rows;
}

// Line -> the widest text inside one string or template literal on it, quotes left out:
// on the line a string starts and ends on, or the last line of one spread over lines
// (its text there runs from the line's start to the closing quote).
std::unordered_map<int64_t, int64_t> WidestStringText(const NodeTree& tree) {
  std::unordered_map<int64_t, int64_t> widest;
  for (uint32_t i = 0; i < tree.size(); i++) {
    const Node& n = tree.at(i);
    if (!IsStringType(n.type)) continue;
    int64_t first_column = n.start_line == n.end_line ? n.start_column + 1 : 1;
    int64_t text = n.end_column - 1 - first_column;
    int64_t& w = widest[n.end_line];
    w = std::max(w, text);
  }
  return widest;
}

// The lines of code of each function (in the order of `functions`) without those of
// the functions nested in it that long_function reports on their own: a long callback
// or a long local helper is told once, where it is, and does not make the function
// around it long as well.
std::vector<int64_t> OwnCodeLines(const NodeTree& tree, const CodeLines& code_lines,
                                  const std::vector<FunctionFacts>& functions) {
  // The function each one is nested in, found with a stack of the open ones (pre-order).
  std::vector<size_t> enclosing(functions.size(), SIZE_MAX);
  std::vector<size_t> open;
  for (size_t k = 0; k < functions.size(); k++) {
    while (!open.empty() && tree.End(functions[open.back()].node) <= functions[k].node) open.pop_back();
    if (!open.empty()) enclosing[k] = open.back();
    open.push_back(k);
  }
  // Innermost first: a function's reported nested functions are known before its own
  // length is. Each keeps the outermost reported functions inside it, in pre-order.
  std::vector<int64_t> lines(functions.size());
  std::vector<std::vector<uint32_t>> reported_inside(functions.size());
  for (size_t k = functions.size(); k-- > 0;) {
    const FunctionFacts& f = functions[k];
    std::vector<uint32_t>& inside = reported_inside[k];
    std::sort(inside.begin(), inside.end());
    lines[k] = inside.empty() ? f.code_lines : code_lines.OfExcept(f.node, inside);
    if (enclosing[k] == SIZE_MAX) continue;
    std::vector<uint32_t>& outer = reported_inside[enclosing[k]];
    if (lines[k] > kFunctionLinesLimit && !f.module_wrapper) {
      outer.push_back(f.node);
    } else {
      outer.insert(outer.end(), inside.begin(), inside.end());
    }
  }
  return lines;
}

}  // namespace

Severity SeverityOf(int64_t value, const SeverityBands& bands) {
  if (value >= bands.high_from) return Severity::kHigh;
  return value >= bands.medium_from ? Severity::kMedium : Severity::kLow;
}

int64_t FileLineCount(const ScanInput& input) {
  if (input.tree.empty()) return input.file_lines.value_or(0);
  // The root spans the whole file: it ends at column 1 of the line after a final line
  // break, which an editor does not show as a line of its own.
  const Node& root = input.tree.at(0);
  int64_t lines = input.file_lines.value_or(root.end_line);
  if (root.end_line == lines && root.end_column == 1) lines--;
  return lines;
}

std::vector<Finding> FindIssues(const ScanInput& input) {
  const NodeTree& tree = input.tree;
  const LanguageRuleFacts& facts = RuleFactsFor(input.language);
  Findings out;
  // Line -> the largest end column of a token on it. A token's end is where the code
  // reaches: a statement's node may reach further, over a comment that follows it
  // (JavaScript ends a statement without a semicolon after the comment), and comments
  // are never sent.
  std::unordered_map<int64_t, int64_t> line_end;
  for (uint32_t i = 0; i < tree.size(); i++) {
    if (tree.End(i) != i + 1) continue;
    int64_t& end = line_end[tree.at(i).end_line];
    end = std::max(end, tree.at(i).end_column);
  }
  // Minified code was written by a tool: its names, numbers, lines and shapes are the
  // tool's, and the source it came from is where a change belongs. Only what runs as
  // text and what the parser could not read are still told.
  bool minified = IsMinified(tree, line_end);
  // A test's numbers are the inputs it feeds and the results it expects, which the
  // test's name explains; naming each would put a hop between a case and its check.
  bool judge_numbers = !IsTestFile(input.path);
  CodeLines code_lines(tree);
  if (!minified) {
    std::vector<FunctionFacts> functions = MeasureFunctions(tree, code_lines);
    std::unordered_set<uint32_t> format_codes = FormatCodeMethods(tree, functions);
    std::vector<int64_t> lengths = OwnCodeLines(tree, code_lines, functions);
    for (size_t k = 0; k < functions.size(); k++) {
      CheckFunction(tree, facts, functions[k], lengths[k], format_codes, &out);
    }
  }

  std::unordered_set<std::string> defined = DefinedNames(tree);
  std::vector<bool> in_error(tree.size(), false);
  std::vector<uint32_t> numbers;
  for (uint32_t i = 0; i < tree.size(); i++) {
    const Node& n = tree.at(i);

    bool parent_in_error = n.parent != Node::kNoParent && in_error[n.parent];
    in_error[i] = parent_in_error || n.type == "ERROR";
    if (n.type == "ERROR" && !parent_in_error) {
      // Valid code in a newer syntax than the parser knows ends up here as well as
      // broken code, so the finding speaks of the parser, not of the author.
      out.Add("syntax_error", Severity::kLow, n,
              "the parser could not read this part of the file; findings near it may be incomplete");
    }
    if (IsCallType(n.type)) CheckCall(tree, i, facts, defined, &out);
    if (minified) continue;
    if (facts.annotates_types && IsTypedDeclaration(n.type)) CheckAnnotations(tree, i, &out);
    if (judge_numbers && IsNumberType(n.type) && IsMagicNumber(tree, i)) numbers.push_back(i);
  }
  if (minified) return SortAndCap(out.Take());
  ReportNumbers(tree, numbers, &out);

  // End columns are one past the last character: a line whose code reaches past the
  // limit has an end column above limit + 1. Comments are not in the map, so a line
  // may be wider than its last node shows.
  std::unordered_map<int64_t, int64_t> rows = TableRows(tree);
  std::unordered_map<int64_t, int64_t> quoted = WidestStringText(tree);
  for (const auto& [line, end_column] : line_end) {
    int64_t width = end_column - 1;
    if (line < 1 || width <= kLineColumnsLimit) continue;
    // A row followed by no more than its comma or the table's closing brackets.
    auto row = rows.find(line);
    if (row != rows.end() && end_column - row->second <= 2) continue;
    // A message or an address is one piece of text however long: the line is long only
    // when its code is, without the text of the widest string on it.
    auto text = quoted.find(line);
    if (text != quoted.end() && width - text->second <= kLineColumnsLimit) continue;
    out.Add({"long_line", Severity::kLow,
             "line is at least " + std::to_string(width) + " columns long (limit " +
                 std::to_string(kLineColumnsLimit) + "); comments are not sent, so it may be wider",
             line, kLineColumnsLimit + 1, line});
  }

  // A file is measured as its functions are: docstrings, comments and blank lines add
  // no responsibility to split off. The finding still spans the whole file.
  int64_t file_code_lines = tree.empty() ? 0 : code_lines.Of(0);
  if (file_code_lines > kFileLinesLimit) {
    out.Add({"long_file", SeverityOf(file_code_lines, kFileLinesBands),
             "file has " + std::to_string(file_code_lines) + " lines of code (limit " + std::to_string(kFileLinesLimit) +
                 "; blank lines, comments and docstrings not counted): split it by responsibility",
             1, 1, FileLineCount(input)});
  }
  return SortAndCap(out.Take());
}

}  // namespace kavelo::service
