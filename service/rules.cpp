#include "service/rules.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>

#include "service/function_facts.h"
#include "service/node_types.h"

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

// Names that say nothing about what a function does. Compared without case and
// underscores, so doStuff and do_stuff are one name.
bool IsUnclearName(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kGeneric = {
      "foo",     "bar",    "baz",    "qux",  "func",   "fn",       "fun",    "tmp",
      "temp",    "data",   "stuff",  "thing", "doit",  "dostuff",  "dosomething",
      "handle",  "process", "helper", "misc", "util",  "myfunction", "myfunc"};
  if (name.size() == 1) return true;
  std::string n = Normalized(name);
  return std::find(kGeneric.begin(), kGeneric.end(), n) != kGeneric.end();
}

void CheckFunction(const NodeTree& tree, const FunctionFacts& f, Findings* out) {
  const Node& n = tree.at(f.node);
  std::string who = Describe(f.name);
  if (f.cyclomatic > kComplexityLimit) {
    out->Add("high_complexity", f.cyclomatic > kComplexityHighLimit ? Severity::kHigh : Severity::kMedium, n,
             who + " has cyclomatic complexity " + std::to_string(f.cyclomatic) + " (limit " +
                 std::to_string(kComplexityLimit) + "): split it into smaller functions");
  }
  if (f.nesting > kNestingLimit) {
    out->Add("deep_nesting", f.nesting > kNestingHighLimit ? Severity::kHigh : Severity::kMedium, n,
             who + " nests control structures " + std::to_string(f.nesting) + " levels deep (limit " +
                 std::to_string(kNestingLimit) + "): return early or extract the inner blocks");
  }
  if (f.line_count > kFunctionLinesLimit) {
    out->Add("long_function", f.line_count > kFunctionLinesHighLimit ? Severity::kMedium : Severity::kLow, n,
             who + " is " + std::to_string(f.line_count) + " lines long (limit " +
                 std::to_string(kFunctionLinesLimit) + ")");
  }
  if (f.parameters > kParameterLimit) {
    out->Add("too_many_parameters", f.parameters > kParameterHighLimit ? Severity::kHigh : Severity::kMedium, n,
             who + " takes " + std::to_string(f.parameters) + " parameters (limit " +
                 std::to_string(kParameterLimit) + "): group related values into one object");
  }
  if (!f.anonymous && !f.name.empty() && IsUnclearName(f.name)) {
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

// Declared functions only: an arrow function or function expression usually takes
// its types from where it is passed, and a parameter with a default value from the
// default.
void CheckAnnotations(const NodeTree& tree, uint32_t fn, Findings* out) {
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
      uint32_t id = FirstChildOfType(tree, p, "identifier");
      std::string label = id != kNone && tree.at(id).has_content ? tree.at(id).content
                                                                : "parameter " + std::to_string(position);
      untyped += (untyped.empty() ? "" : ", ") + label;
    }
  }
  const Node& n = tree.at(fn);
  if (!untyped.empty()) {
    out->Add("missing_parameter_type", Severity::kMedium, n,
             Describe(name) + " has parameters without a type annotation: " + untyped);
  }
  bool returns_nothing_declared = name == "constructor" || HasChild(tree, fn, "set");
  if (!returns_nothing_declared && !HasChild(tree, fn, "type_annotation") &&
      !HasChild(tree, fn, "type_predicate_annotation") && !HasChild(tree, fn, "asserts_annotation")) {
    out->Add("missing_return_type", Severity::kLow, n, Describe(name) + " declares no return type");
  }
}

// ---- calls ----

// The name a call is made by, and whether it is a plain name (eval(x)) rather than a
// member (window.eval(x), pattern.exec(s)).
struct Callee {
  std::string name;
  bool plain = false;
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
    bool member = tree.FirstChild(call) != callee;
    return {n.content, !member};
  }
  Callee last;
  for (uint32_t c = tree.FirstChild(callee); c != tree.End(callee); c = tree.Next(c)) {
    if (IsNameType(tree.at(c).type) && tree.at(c).has_content) last = {tree.at(c).content, false};
  }
  return last;
}

void CheckCall(const NodeTree& tree, uint32_t call, Findings* out) {
  Callee callee = CalleeOf(tree, call);
  const std::string& name = callee.name;
  bool dynamic;
  if (tree.at(call).type == "new_expression") {
    dynamic = name == "Function";
  } else if (callee.plain) {
    dynamic = name == "eval" || name == "exec" || name == "execfile" || name == "execScript" ||
              name == "Function";
  } else {
    // As a member, exec is usually a regular expression's; eval is eval anywhere.
    dynamic = name == "eval" || name == "execScript";
  }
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

bool IsPassThrough(std::string_view type) {
  static constexpr std::array<std::string_view, 12> kTypes = {
      "unary_operator", "unary_expression", "parenthesized_expression", "list", "tuple", "array",
      "expression_list", "literal_value", "literal_element", "array_initializer", "set", "type_conversion_expression"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Constructs that give a value a name: assignments, declarations, keyword arguments,
// defaults, object keys and enum members.
bool IsNaming(std::string_view type) {
  static constexpr std::array<std::string_view, 17> kTypes = {
      "assignment", "augmented_assignment", "variable_declarator", "assignment_expression",
      "const_spec", "var_spec", "short_var_declaration", "pair", "keyword_argument",
      "default_parameter", "typed_default_parameter", "required_parameter", "optional_parameter",
      "enum_assignment", "keyed_element", "public_field_definition", "field_definition"};
  return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

void CheckNumber(const NodeTree& tree, uint32_t i, Findings* out) {
  const Node& n = tree.at(i);
  double value = 0;
  // Literals whose text the map does not carry (Java's) cannot be judged.
  if (!n.has_content || !NumberValue(n.content, &value)) return;
  if (value == 0 || value == 1 || value == 2 || value == 10 || value == 100) return;
  uint32_t up = n.parent;
  for (int steps = 0; up != Node::kNoParent && steps < 16 && IsPassThrough(tree.at(up).type); steps++) {
    up = tree.at(up).parent;
  }
  if (up != Node::kNoParent && IsNaming(tree.at(up).type)) return;
  out->Add("magic_number", Severity::kLow, n,
           "unexplained number " + n.content + ": give it a name that says what it means");
}

}  // namespace

std::vector<Finding> FindIssues(const ScanInput& input) {
  const NodeTree& tree = input.tree;
  Findings out;
  for (const FunctionFacts& f : MeasureFunctions(tree)) CheckFunction(tree, f, &out);

  bool typed_language = input.language == "typescript" || input.language == "tsx";
  std::unordered_map<int64_t, int64_t> line_end;  // line -> largest end column on it
  std::vector<bool> in_error(tree.size(), false);
  int64_t last_line = 0;
  for (uint32_t i = 0; i < tree.size(); i++) {
    const Node& n = tree.at(i);
    last_line = std::max(last_line, n.end_line);
    int64_t& end = line_end[n.end_line];
    end = std::max(end, n.end_column);

    bool parent_in_error = n.parent != Node::kNoParent && in_error[n.parent];
    in_error[i] = parent_in_error || n.type == "ERROR";
    if (n.type == "ERROR" && !parent_in_error) {
      out.Add("syntax_error", Severity::kMedium, n,
              "code the parser could not read: the lines around it are easily misunderstood");
    }
    if (typed_language && IsTypedDeclaration(n.type)) CheckAnnotations(tree, i, &out);
    if (IsCallType(n.type)) CheckCall(tree, i, &out);
    if (IsNumberType(n.type)) CheckNumber(tree, i, &out);
  }

  // End columns are one past the last character: a line whose code reaches past the
  // limit has an end column above limit + 1.
  for (const auto& [line, end_column] : line_end) {
    int64_t width = end_column - 1;
    if (line < 1 || width <= kLineColumnsLimit) continue;
    out.Add({"long_line", Severity::kLow,
             "line is " + std::to_string(width) + " columns long (limit " + std::to_string(kLineColumnsLimit) + ")",
             line, kLineColumnsLimit + 1, line});
  }

  int64_t file_lines = input.file_lines.value_or(last_line);
  if (file_lines > kFileLinesLimit) {
    out.Add({"long_file", file_lines > kFileLinesHighLimit ? Severity::kMedium : Severity::kLow,
             "file is " + std::to_string(file_lines) + " lines long (limit " + std::to_string(kFileLinesLimit) +
                 "): split it by responsibility",
             1, 1, file_lines});
  }

  std::vector<Finding> all = out.Take();
  std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    if (a.start_column != b.start_column) return a.start_column < b.start_column;
    return a.type < b.type;
  });
  std::map<std::string, size_t> per_type;
  std::erase_if(all, [&](const Finding& f) { return ++per_type[f.type] > kMaxFindingsPerType; });
  return all;
}

}  // namespace kavelo::service
