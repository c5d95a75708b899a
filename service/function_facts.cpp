#include "service/function_facts.h"

#include <algorithm>
#include <array>

#include "service/code_lines.h"
#include "service/node_types.h"

namespace kavelo::service {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Function types that never carry a name of their own. A function_expression may
// (function step() {}), so it is asked for one first.
bool IsAnonymousFunctionType(std::string_view type) {
  return type == "arrow_function" || type == "func_literal" || type == "lambda_expression";
}

bool IsExpressionFunctionType(std::string_view type) {
  return IsAnonymousFunctionType(type) || type == "function_expression" || type == "generator_function";
}

// The text of the last name among the children of i (the property of a.b.c), or "".
std::string LastNameChild(const NodeTree& tree, uint32_t i) {
  std::string name;
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    const Node& n = tree.at(c);
    if (IsNameType(n.type) && n.has_content) name = n.content;
  }
  return name;
}

// The first name among the children of i, or kNone.
uint32_t FirstNameChild(const NodeTree& tree, uint32_t i) {
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    if (IsNameType(tree.at(c).type)) return c;
  }
  return kNone;
}

bool IsMethodNode(const NodeTree& tree, uint32_t fn) {
  std::string_view type = tree.at(fn).type;
  if (type == "method_definition" || type == "method_declaration") return true;
  // Python: a def directly in a class body (decorators wrap it in one more node).
  uint32_t up = tree.at(fn).parent;
  if (up != Node::kNoParent && tree.at(up).type == "decorated_definition") up = tree.at(up).parent;
  if (up == Node::kNoParent || tree.at(up).type != "block") return false;
  uint32_t owner = tree.at(up).parent;
  return owner != Node::kNoParent && tree.at(owner).type == "class_definition";
}

bool IsSeparator(std::string_view type) {
  if (type == "keyword_separator" || type == "positional_separator") return true;
  // Punctuation tokens: "(", ")", ",", "/", "*".
  return std::none_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
}

bool IsJump(std::string_view type) {
  return type == "return_statement" || type == "break_statement" || type == "continue_statement" ||
         type == "raise_statement" || type == "throw_statement" || type == "goto_statement";
}

// The body of an if without an else (kNone when it has an else or an elif): a block,
// or the one statement a brace-less if holds.
uint32_t BodyWithoutElse(const NodeTree& tree, uint32_t i) {
  uint32_t body = kNone;
  for (uint32_t c = tree.FirstChild(i); c != tree.End(i); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (type == "else" || type == "else_clause" || type == "elif_clause") return kNone;
    body = c;
  }
  return body;
}

// The statements of a body: a block's statements (Go's block may wrap them in one more
// node), or the body itself when it is a single statement.
std::vector<uint32_t> Statements(const NodeTree& tree, uint32_t body) {
  std::string_view type = tree.at(body).type;
  if (type != "block" && type != "statement_block") return {body};
  uint32_t list = body;
  uint32_t first = tree.FirstChild(body);
  if (first != tree.End(body) && tree.at(first).type == "{") first = tree.Next(first);
  if (first != tree.End(body) && tree.at(first).type == "statement_list") list = first;
  std::vector<uint32_t> statements;
  for (uint32_t c = tree.FirstChild(list); c != tree.End(list); c = tree.Next(c)) {
    if (!IsSeparator(tree.at(c).type)) statements.push_back(c);
  }
  return statements;
}

// Whether the statement is all there is of the body it stands in: the only statement
// of a block, or the brace-less body of a loop or condition.
bool IsWholeBody(const NodeTree& tree, uint32_t i) {
  uint32_t up = tree.at(i).parent;
  if (up == Node::kNoParent) return false;
  if (tree.at(up).type == "statement_list") up = tree.at(up).parent;  // Go's block
  if (up == Node::kNoParent) return false;
  std::string_view type = tree.at(up).type;
  if (type == "block" || type == "statement_block") return Statements(tree, up).size() == 1;
  return IsNestingType(type);
}

// An if without an else whose body only leaves (if err != nil { return err }): the
// early return the rule asks for, which puts no line of its own under a condition.
// It returns early only when something follows it: an if that is the whole body of a
// loop or of another if (for ... { if ... { if match { return x } } }) is the search
// itself, one more condition a reader holds to see when the return runs.
bool IsGuard(const NodeTree& tree, uint32_t i) {
  uint32_t body = BodyWithoutElse(tree, i);
  if (body == kNone) return false;
  std::vector<uint32_t> statements = Statements(tree, body);
  return statements.size() == 1 && IsJump(tree.at(statements[0]).type) && !IsWholeBody(tree, i);
}

// A Go test's failure report: t.Errorf(...), b.Fatal(...), tb.Skip(...).
bool IsFailureReport(const NodeTree& tree, uint32_t statement) {
  uint32_t call = statement;
  if (tree.at(call).type == "expression_statement") call = tree.FirstChild(call);
  if (call == tree.End(statement) || tree.at(call).type != "call_expression") return false;
  uint32_t callee = tree.FirstChild(call);
  if (tree.at(callee).type != "selector_expression") return false;
  std::string receiver;
  std::string method;
  for (uint32_t c = tree.FirstChild(callee); c != tree.End(callee); c = tree.Next(c)) {
    const Node& part = tree.at(c);
    if (part.type == "identifier" && part.has_content) receiver = part.content;
    if (part.type == "field_identifier" && part.has_content) method = part.content;
  }
  static constexpr std::array<std::string_view, 9> kReports = {
      "Error", "Errorf", "Fatal", "Fatalf", "Fail", "FailNow", "Skip", "Skipf", "SkipNow"};
  return (receiver == "t" || receiver == "b" || receiver == "tb") &&
         std::find(kReports.begin(), kReports.end(), method) != kReports.end();
}

// A Go test's check: an if without an else whose body reports a failure, and at most
// leaves after it (if got != want { t.Errorf(...) }). It is what assert is in other
// languages' tests: no path a reader has to follow, only a result compared.
bool IsTestCheck(const NodeTree& tree, uint32_t i) {
  uint32_t body = BodyWithoutElse(tree, i);
  if (body == kNone) return false;
  std::vector<uint32_t> statements = Statements(tree, body);
  if (statements.empty()) return false;
  if (statements.size() > 1 && IsJump(tree.at(statements.back()).type)) statements.pop_back();
  return std::all_of(statements.begin(), statements.end(),
                     [&](uint32_t s) { return IsFailureReport(tree, s); });
}

bool OpensLevel(const NodeTree& tree, uint32_t i) {
  const Node& n = tree.at(i);
  if (!IsNestingType(n.type)) return false;
  if (n.type == "if_statement") {
    std::string_view parent = n.parent == Node::kNoParent ? "" : tree.at(n.parent).type;
    if (parent == "else_clause" || parent == "if_statement") return false;
    if (IsGuard(tree, i) || IsTestCheck(tree, i)) return false;
  }
  return true;
}

bool IsShortCircuitToken(std::string_view type) { return type == "&&" || type == "||" || type == "and" || type == "or"; }

// Whether an operator token stands in the condition of a Go test's check (if a && b {
// t.Fatal(...) }): the check compares results and counts no decision, and neither do
// the parts of what it compares.
bool InTestCheckCondition(const NodeTree& tree, uint32_t token) {
  uint32_t at = token;
  for (int steps = 0; steps < 64; steps++) {
    uint32_t up = tree.at(at).parent;
    if (up == Node::kNoParent) return false;
    std::string_view type = tree.at(up).type;
    // A body is code of its own; reaching the if from its condition means no block between.
    if (type == "block" || type == "statement_list" || IsFunctionType(type)) return false;
    if (type == "if_statement") return IsTestCheck(tree, up);
    at = up;
  }
  return false;
}

// Whether a short-circuit operator continues the chain of the operation around its own:
// a and b and c parses as (a and b) and c, and the inner `and` adds no new kind of
// path. A chain of one operator is one compound condition, read as "all of these" or
// "any of these"; mixing operators (a and b or c) or parenthesising a different one
// starts another.
bool ContinuesChain(const NodeTree& tree, uint32_t token) {
  uint32_t operation = tree.at(token).parent;
  if (operation == Node::kNoParent) return false;
  uint32_t up = tree.at(operation).parent;
  while (up != Node::kNoParent && tree.at(up).type == "parenthesized_expression") up = tree.at(up).parent;
  if (up == Node::kNoParent) return false;
  for (uint32_t c = tree.FirstChild(up); c != tree.End(up); c = tree.Next(c)) {
    if (tree.at(c).type == tree.at(token).type) return true;
  }
  return false;
}

// A switch on one value is one decision however many cases it has: its cases compare
// that value with constants and read as a table. The cases of a switch without a
// subject are conditions of their own, each a decision like an if. Java writes
// "default:" as a switch_label too; only "case" labels branch.
bool CountsAsDecision(const NodeTree& tree, uint32_t i) {
  const Node& n = tree.at(i);
  if (IsSwitchType(n.type)) return SwitchSubject(tree, i) != kNone;
  if (!IsDecisionType(n.type)) return false;
  if (n.type == "if_statement" && IsTestCheck(tree, i)) return false;
  if (IsShortCircuitToken(n.type)) return !ContinuesChain(tree, i) && !InTestCheckCondition(tree, i);
  if (IsCaseType(n.type)) {
    uint32_t sw = SwitchOf(tree, i);
    if (sw != kNone && SwitchSubject(tree, sw) != kNone) return false;
  }
  if (n.type == "switch_label") {
    uint32_t first = tree.FirstChild(i);
    return first == tree.End(i) || tree.at(first).type != "default";
  }
  return true;
}

// The parameter list: the first one after the name (a Go method's receiver list comes
// before its name), else the first one at all.
uint32_t ParameterList(const NodeTree& tree, uint32_t fn) {
  uint32_t first = kNone;
  bool named = false;
  for (uint32_t c = tree.FirstChild(fn); c != tree.End(fn); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (IsNameType(type)) named = true;
    if (IsParameterListType(type)) {
      if (named) return c;
      if (first == kNone) first = c;
    }
  }
  return first;
}

// Variadic catch-alls take any number of values of one kind: they widen a call, not
// the list of things a caller has to know.
bool IsVariadic(const NodeTree& tree, uint32_t p) {
  std::string_view type = tree.at(p).type;
  if (type == "list_splat_pattern" || type == "dictionary_splat_pattern" || type == "rest_pattern" ||
      type == "variadic_parameter_declaration" || type == "spread_parameter") {
    return true;
  }
  // Python's typed *args: int, TypeScript's ...rest: T[] wrap the pattern.
  if (type == "typed_parameter" || type == "typed_default_parameter" || type == "required_parameter" ||
      type == "optional_parameter") {
    uint32_t first = tree.FirstChild(p);
    if (first == tree.End(p)) return false;
    std::string_view inner = tree.at(first).type;
    return inner == "list_splat_pattern" || inner == "dictionary_splat_pattern" || inner == "rest_pattern";
  }
  return false;
}

// A receiver named in the list: TypeScript's `this: T` and Java's `Type this`.
bool IsReceiver(const NodeTree& tree, uint32_t p) {
  std::string_view type = tree.at(p).type;
  if (type == "receiver_parameter") return true;
  if (type != "required_parameter") return false;
  uint32_t first = tree.FirstChild(p);
  return first != tree.End(p) && tree.at(first).type == "this";
}

// A parameter a caller may leave out, and names when it passes it: one with a default
// value (Python's timeout=30, JavaScript's width = 40) or TypeScript's optional x?: T.
bool HasDefault(const NodeTree& tree, uint32_t p) {
  std::string_view type = tree.at(p).type;
  if (type == "default_parameter" || type == "typed_default_parameter" || type == "assignment_pattern" ||
      type == "optional_parameter") {
    return true;
  }
  if (type != "required_parameter") return false;
  for (uint32_t c = tree.FirstChild(p); c != tree.End(p); c = tree.Next(c)) {
    if (tree.at(c).type == "=") return true;
  }
  return false;
}

// The named parameters of fn; `options` gets how many of them have a default.
int64_t CountParameters(const NodeTree& tree, uint32_t fn, int64_t* options) {
  *options = 0;
  uint32_t list = ParameterList(tree, fn);
  if (list == kNone) return 0;
  int64_t count = 0;
  bool first = true;
  for (uint32_t c = tree.FirstChild(list); c != tree.End(list); c = tree.Next(c)) {
    const Node& p = tree.at(c);
    if (IsSeparator(p.type)) continue;
    bool leading = first;
    first = false;
    if (leading && p.type == "identifier" && (p.content == "self" || p.content == "cls")) continue;
    if (IsVariadic(tree, c) || IsReceiver(tree, c)) continue;
    if (p.type == "parameter_declaration") {
      // Go declares several names with one type: (a, b int).
      int64_t names = 0;
      for (uint32_t g = tree.FirstChild(c); g != tree.End(c); g = tree.Next(g)) {
        if (tree.at(g).type == "identifier") names++;
      }
      count += std::max<int64_t>(names, 1);
    } else {
      count++;
      if (HasDefault(tree, c)) ++*options;
    }
  }
  return count;
}

// The node that stands for fn in its parent: fn itself or the parentheses around it.
uint32_t Unwrapped(const NodeTree& tree, uint32_t fn) {
  uint32_t at = fn;
  while (tree.at(at).parent != Node::kNoParent && tree.at(tree.at(at).parent).type == "parenthesized_expression") {
    at = tree.at(at).parent;
  }
  return at;
}

// Whether `value` is the callee of the call that is its parent.
bool IsCalledOnTheSpot(const NodeTree& tree, uint32_t value) {
  uint32_t up = tree.at(value).parent;
  return up != Node::kNoParent && tree.at(up).type == "call_expression" && tree.FirstChild(up) == value;
}

bool IsModuleWrapper(const NodeTree& tree, uint32_t fn) {
  std::string_view type = tree.at(fn).type;
  if (type != "function_expression" && type != "arrow_function" && type != "function") return false;
  uint32_t value = Unwrapped(tree, fn);
  if (IsCalledOnTheSpot(tree, value)) return true;
  uint32_t args = tree.at(value).parent;
  if (args == Node::kNoParent || tree.at(args).type != "arguments") return false;
  uint32_t call = tree.at(args).parent;
  if (call == Node::kNoParent || tree.at(call).type != "call_expression") return false;
  const Node& callee = tree.at(tree.FirstChild(call));
  if (callee.type == "identifier" && callee.content == "define") return true;
  // A UMD header: (function (root, factory) { ... }(this, function () { ... })).
  uint32_t inner = tree.FirstChild(call);
  while (tree.at(inner).type == "parenthesized_expression") {
    uint32_t paren = inner;
    inner = tree.FirstChild(paren);
    while (inner != tree.End(paren) && IsSeparator(tree.at(inner).type)) inner = tree.Next(inner);
    if (inner == tree.End(paren)) return false;
  }
  std::string_view callee_type = tree.at(inner).type;
  return callee_type == "function_expression" || callee_type == "function";
}

}  // namespace

// The value a switch chooses by (switch (kind), Go's switch x := f(); x, Python's
// match command), or kNone for one whose cases are conditions of their own (Go's bare
// switch, switch (true), select). The subject stands after the keyword and before the
// cases; a Go initializer before it ends with ";".
uint32_t SwitchSubject(const NodeTree& tree, uint32_t sw) {
  uint32_t subject = kNone;
  bool after_keyword = false;
  for (uint32_t c = tree.FirstChild(sw); c != tree.End(sw); c = tree.Next(c)) {
    std::string_view type = tree.at(c).type;
    if (!after_keyword) {
      after_keyword = type == "switch" || type == "match";
      continue;
    }
    if (type == "{" || type == ":" || type == "switch_body" || type == "switch_block" || type == "block") break;
    if (type == ";") {
      subject = kNone;
    } else if (!IsSeparator(type)) {
      subject = c;
    }
  }
  if (subject == kNone) return kNone;
  uint32_t inner = subject;
  while (tree.at(inner).type == "parenthesized_expression") {
    uint32_t paren = inner;
    inner = tree.FirstChild(paren);
    while (inner != tree.End(paren) && IsSeparator(tree.at(inner).type)) inner = tree.Next(inner);
    if (inner == tree.End(paren)) return kNone;
  }
  return tree.at(inner).type == "true" ? kNone : subject;
}

// The switch a case belongs to: its parent, or the body or group between them.
uint32_t SwitchOf(const NodeTree& tree, uint32_t c) {
  uint32_t up = tree.at(c).parent;
  for (int steps = 0; up != Node::kNoParent && steps < 3; steps++) {
    if (IsSwitchType(tree.at(up).type)) return up;
    up = tree.at(up).parent;
  }
  return kNone;
}

NameSource AssignedName(const NodeTree& tree, uint32_t fn, std::string* name) {
  name->clear();
  uint32_t value = fn;
  uint32_t up = tree.at(fn).parent;
  // (function () {}) and Go's x := func() {} (one value in an expression list).
  while (up != Node::kNoParent &&
         (tree.at(up).type == "parenthesized_expression" || tree.at(up).type == "expression_list")) {
    value = up;
    up = tree.at(up).parent;
  }
  if (up == Node::kNoParent) return NameSource::kNone;
  std::string_view type = tree.at(up).type;
  if (type == "export_statement") {
    // export default function () {}: importers name it as they like; "default" is
    // the name it is known by here.
    bool is_default = false;
    for (uint32_t c = tree.FirstChild(up); c != value; c = tree.Next(c)) is_default |= tree.at(c).type == "default";
    if (!is_default) return NameSource::kNone;
    *name = "default";
    return NameSource::kProperty;
  }
  // The assigned-to side comes first: name = value, key: value, field = value.
  bool keyed = type == "pair" || type == "public_field_definition" || type == "field_definition";
  uint32_t target = keyed ? FirstNameChild(tree, up) : tree.FirstChild(up);
  if (target == kNone || target >= value) return NameSource::kNone;  // the function is not the value
  const Node& t = tree.at(target);
  if (type == "variable_declarator" || type == "short_var_declaration" || type == "var_spec" ||
      type == "assignment_statement" || type == "assignment_expression" || type == "assignment") {
    if (IsNameType(t.type) && t.has_content) {
      *name = t.content;
      return NameSource::kVariable;
    }
    if (t.type == "expression_list" && tree.Next(tree.FirstChild(target)) == tree.End(target)) {
      // Go: a single name on the left.
      const Node& only = tree.at(tree.FirstChild(target));
      if (IsNameType(only.type) && only.has_content) *name = only.content;
      return name->empty() ? NameSource::kNone : NameSource::kVariable;
    }
    if (t.type == "member_expression" || t.type == "attribute" || t.type == "selector_expression" ||
        t.type == "field_access") {
      *name = LastNameChild(tree, target);
      return name->empty() ? NameSource::kNone : NameSource::kProperty;
    }
    return NameSource::kNone;
  }
  if (keyed) {
    if (t.has_content) {
      *name = t.content;
      return NameSource::kProperty;
    }
  }
  return NameSource::kNone;
}

std::string DeclaredName(const NodeTree& tree, uint32_t node) {
  const Node& n = tree.at(node);
  if (!n.name.empty()) return n.name;
  for (uint32_t c = tree.FirstChild(node); c != tree.End(node); c = tree.Next(c)) {
    const Node& child = tree.at(c);
    if (IsNameType(child.type) && child.has_content) return child.content;
  }
  return "";
}

std::vector<FunctionFacts> MeasureFunctions(const NodeTree& tree) { return MeasureFunctions(tree, CodeLines(tree)); }

std::vector<FunctionFacts> MeasureFunctions(const NodeTree& tree, const CodeLines& code_lines) {
  std::vector<FunctionFacts> functions;
  // Per node: the index in `functions` of the nearest enclosing function (the node
  // itself for a function), and the number of levels open at the node.
  std::vector<uint32_t> owner(tree.size(), kNone);
  std::vector<uint32_t> depth(tree.size(), 0);
  for (uint32_t i = 0; i < tree.size(); i++) {
    const Node& n = tree.at(i);
    uint32_t parent = n.parent;
    if (IsFunctionType(n.type)) {
      FunctionFacts f;
      f.node = i;
      f.is_method = IsMethodNode(tree, i);
      if (!IsAnonymousFunctionType(n.type)) f.name = DeclaredName(tree, i);
      if (!f.name.empty()) f.name_source = NameSource::kOwn;
      if (IsExpressionFunctionType(n.type)) {
        std::string assigned;
        NameSource source = AssignedName(tree, i, &assigned);
        f.property_value = source == NameSource::kProperty;
        if (f.name.empty()) {
          f.name = std::move(assigned);
          f.name_source = source;
        }
      }
      f.line_count = n.end_line - n.start_line + 1;
      f.module_wrapper = f.name_source == NameSource::kNone && IsModuleWrapper(tree, i);
      f.code_lines = code_lines.Of(i);
      f.parameters = CountParameters(tree, i, &f.options);
      owner[i] = static_cast<uint32_t>(functions.size());
      functions.push_back(std::move(f));
      continue;  // depth[i] stays 0: the body starts counting afresh
    }
    if (parent == Node::kNoParent) continue;
    owner[i] = owner[parent];
    depth[i] = depth[parent] + (OpensLevel(tree, i) ? 1 : 0);
    if (owner[i] == kNone) continue;
    FunctionFacts& f = functions[owner[i]];
    if (CountsAsDecision(tree, i)) f.cyclomatic++;
    f.nesting = std::max<int64_t>(f.nesting, depth[i]);
  }
  return functions;
}

}  // namespace kavelo::service
