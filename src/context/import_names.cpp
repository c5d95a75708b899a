/*
 * Reads the imports of one source text out of its tree-sitter tree. FindImports picks a finder by
 * language name, and the finder appends ImportName records to the one FileImports it is handed, or
 * sets its java_package. The finders match nodes by the grammar's type and field names, then cut
 * the names out of the source by byte offset, so source must be the very text the tree was parsed
 * from. Names are recorded as written; nothing here resolves them to files.
 */
#include "context/import_names.h"

#include <cstring>

namespace kavelo {
namespace {

// The view points into source and lives no longer than that buffer. Offsets that don't fit source
// give an empty view, where substr would throw for a begin past the end.
std::string_view TextOf(TSNode node, std::string_view source) {
  const uint32_t begin = ts_node_start_byte(node);
  const uint32_t end = ts_node_end_byte(node);
  if (end > source.size() || begin > end) return {};
  return source.substr(begin, end - begin);
}

bool Is(TSNode node, const char* type) { return std::strcmp(ts_node_type(node), type) == 0; }

// A string literal's text without its quotes.
std::string Unquoted(TSNode literal, std::string_view source) {
  std::string_view text = TextOf(literal, source);
  // One byte is cut from each end, so "fmt" with its quotes, 5 bytes, gives the 3 from offset 1.
  // Below two bytes, size() - 2 would wrap around. Escapes inside the literal stay as written.
  if (text.size() < 2) return "";
  return std::string(text.substr(1, text.size() - 2));
}

// ---- Python ----

// dotted_name as written, without the spaces a name may hold ("a . b").
std::string DottedName(TSNode node, std::string_view source) {
  std::string out;
  // The backslash and line ends go too, so a name continued on the next line comes out joined.
  for (char c : TextOf(node, source)) {
    if (c != ' ' && c != '\t' && c != '\\' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The name an imported item has in the module it comes from ("b" of "b as c").
std::string ImportedItem(TSNode item, std::string_view source) {
  if (Is(item, "aliased_import")) {
    TSNode name = ts_node_child_by_field_name(item, "name", 4);
    return ts_node_is_null(name) ? "" : DottedName(name, source);
  }
  return DottedName(item, source);
}

// Any node that isn't an import_statement is read as a from-import, so callers must pass only
// these two types. "import a, b as c" gives two records, a and b; "from ..p import x, y" gives
// one, with level 2, name p and members x and y.
void PythonStatement(TSNode node, std::string_view source, FileImports* out) {
  if (Is(node, "import_statement")) {
    const uint32_t n = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < n; ++i) {
      ImportName name;
      name.kind = ImportName::Kind::kPythonModule;
      name.name = ImportedItem(ts_node_named_child(node, i), source);
      if (!name.name.empty()) out->names.push_back(std::move(name));
    }
    return;
  }
  // import_from_statement
  ImportName name;
  name.kind = ImportName::Kind::kPythonFrom;
  TSNode module = ts_node_child_by_field_name(node, "module_name", 11);
  if (ts_node_is_null(module)) return;
  if (Is(module, "relative_import")) {
    const uint32_t n = ts_node_named_child_count(module);
    for (uint32_t i = 0; i < n; ++i) {
      TSNode part = ts_node_named_child(module, i);
      if (Is(part, "import_prefix")) {
        // Each comparison adds 0 or 1, so ".." gives level 2 and other characters in the prefix
        // add nothing.
        for (char c : TextOf(part, source)) name.level += c == '.';
      } else {
        name.name = DottedName(part, source);
      }
    }
  } else {
    name.name = DottedName(module, source);
  }
  const uint32_t n = ts_node_named_child_count(node);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode item = ts_node_named_child(node, i);
    // The module is itself a named child of the statement and would otherwise be listed as a
    // member. Nodes are compared, not text, so "from a import a" keeps its member a.
    if (ts_node_eq(item, module)) continue;
    if (Is(item, "wildcard_import")) {
      name.members.push_back("*");
    } else if (Is(item, "dotted_name") || Is(item, "aliased_import")) {
      name.members.push_back(ImportedItem(item, source));
    }
  }
  // No check for an empty name here: "from .. import x" has none, and its level and members still
  // say what is imported.
  out->names.push_back(std::move(name));
}

// Statements that hold statements; imports are looked for below these only, so that
// expressions, however large, are not walked.
bool HoldsStatements(const char* type) {
  // The walk descends only through listed types, so a type missing here hides every import beneath
  // it. Both a statement and the block between it and its body must be listed.
  static const char* const kHolders[] = {
      "module", "block", "if_statement", "elif_clause", "else_clause", "try_statement",
      "except_clause", "except_group_clause", "finally_clause", "with_statement", "for_statement",
      "while_statement", "function_definition", "class_definition", "decorated_definition"};
  for (const char* holder : kHolders) {
    if (std::strcmp(type, holder) == 0) return true;
  }
  return false;
}

void FindPythonImports(TSNode root, std::string_view source, FileImports* out) {
  // An explicit stack keeps deeply nested code from using up the call stack. The root is expanded
  // whatever its type.
  std::vector<TSNode> stack = {root};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    // Children in reverse, so that imports come out in the order written.
    for (uint32_t i = ts_node_named_child_count(node); i-- > 0;) {
      TSNode child = ts_node_named_child(node, i);
      const char* type = ts_node_type(child);
      if (std::strcmp(type, "import_statement") == 0 || std::strcmp(type, "import_from_statement") == 0) {
        stack.push_back(child);  // a leaf for the walk: taken when popped
      } else if (HoldsStatements(type)) {
        stack.push_back(child);
      }
    }
    // Recorded when popped, not when pushed: the loop above meets siblings last to first, so
    // recording there would put a later import before an earlier one.
    if (Is(node, "import_statement") || Is(node, "import_from_statement")) PythonStatement(node, source, out);
  }
}

// ---- JavaScript and TypeScript ----

void AddPath(TSNode literal, std::string_view source, FileImports* out) {
  // The null test comes first, since a null node has no type to compare. An argument that isn't a
  // plain string literal, as in require(name), is passed over because its path can't be read from
  // the text.
  if (ts_node_is_null(literal) || !Is(literal, "string")) return;
  ImportName name;
  name.kind = ImportName::Kind::kPath;
  name.name = Unquoted(literal, source);
  if (!name.name.empty()) out->names.push_back(std::move(name));
}

// require("x") and import("x"): found by their text, then confirmed as calls in the
// tree, so that no walk of every expression is needed.
void FindCalls(TSNode root, std::string_view source, std::string_view callee, FileImports* out) {
  for (size_t at = source.find(callee); at != std::string_view::npos; at = source.find(callee, at + 1)) {
    const uint32_t begin = static_cast<uint32_t>(at);
    TSNode node = ts_node_descendant_for_byte_range(root, begin, begin + static_cast<uint32_t>(callee.size()));
    // A hit may lie in a comment, a string or a longer name. In "requireAll" the smallest node
    // around the hit is the whole identifier, whose end differs, so the hit is dropped.
    if (ts_node_start_byte(node) != begin || ts_node_end_byte(node) != begin + callee.size()) continue;
    // The keyword of import() is a token inside a node of the same extent.
    TSNode call = ts_node_parent(node);
    // Climbs to the outermost node of the same extent, the one a call would hold as its function;
    // call ends up as the first wider node, or null.
    while (!ts_node_is_null(call) && ts_node_start_byte(call) == begin &&
           ts_node_end_byte(call) == begin + callee.size()) {
      node = call;
      call = ts_node_parent(call);
    }
    // In "obj.require(...)" the name's parent is a member expression, and in "f(require)" it is
    // the argument list, so neither counts as a call of require.
    if (ts_node_is_null(call) || !Is(call, "call_expression")) continue;
    TSNode function = ts_node_child_by_field_name(call, "function", 8);
    if (!ts_node_eq(function, node)) continue;
    TSNode arguments = ts_node_child_by_field_name(call, "arguments", 9);
    if (ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) continue;
    AddPath(ts_node_named_child(arguments, 0), source, out);
  }
}

// Top-level statements come first, then require() calls, then import() calls, so names follow the
// source order only within each of these groups.
void FindScriptImports(TSNode root, std::string_view source, FileImports* out) {
  const uint32_t n = ts_node_named_child_count(root);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode statement = ts_node_named_child(root, i);
    if (!Is(statement, "import_statement") && !Is(statement, "export_statement")) continue;
    TSNode source_node = ts_node_child_by_field_name(statement, "source", 6);
    if (ts_node_is_null(source_node)) {
      // TypeScript's import x = require("y")
      for (uint32_t j = 0; j < ts_node_named_child_count(statement); ++j) {
        TSNode clause = ts_node_named_child(statement, j);
        if (Is(clause, "import_require_clause")) {
          source_node = ts_node_child_by_field_name(clause, "source", 6);
        }
      }
    }
    // An export without a source, such as "export const x = 1", arrives here as a null node, which
    // AddPath ignores.
    AddPath(source_node, source, out);
  }
  FindCalls(root, source, "require", out);
  // This search also hits the keyword of static import statements, but its parent there is no
  // call_expression, so they aren't recorded twice.
  FindCalls(root, source, "import", out);
}

// ---- Go ----

void FindGoImports(TSNode root, std::string_view source, FileImports* out) {
  // Only the path is kept; a local name given to the package is not recorded.
  auto spec = [&](TSNode node) {
    TSNode path = ts_node_child_by_field_name(node, "path", 4);
    if (ts_node_is_null(path)) return;
    ImportName name;
    name.kind = ImportName::Kind::kGoPackage;
    name.name = Unquoted(path, source);
    if (!name.name.empty()) out->names.push_back(std::move(name));
  };
  const uint32_t n = ts_node_named_child_count(root);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode declaration = ts_node_named_child(root, i);
    if (!Is(declaration, "import_declaration")) continue;
    // A lone import holds its import_spec directly, while the parenthesized form wraps its specs
    // in an import_spec_list, so both shapes are handled.
    for (uint32_t j = 0; j < ts_node_named_child_count(declaration); ++j) {
      TSNode child = ts_node_named_child(declaration, j);
      if (Is(child, "import_spec")) spec(child);
      if (!Is(child, "import_spec_list")) continue;
      for (uint32_t k = 0; k < ts_node_named_child_count(child); ++k) {
        TSNode item = ts_node_named_child(child, k);
        if (Is(item, "import_spec")) spec(item);
      }
    }
  }
}

// ---- Java ----

void FindJavaImports(TSNode root, std::string_view source, FileImports* out) {
  const uint32_t n = ts_node_named_child_count(root);
  for (uint32_t i = 0; i < n; ++i) {
    TSNode declaration = ts_node_named_child(root, i);
    const bool package = Is(declaration, "package_declaration");
    if (!package && !Is(declaration, "import_declaration")) continue;
    ImportName name;
    name.kind = ImportName::Kind::kJavaName;
    // Walks all children, not just the named ones, because the "static" keyword is an anonymous
    // token. "import static a.b.C.*;" gives name a.b.C with both wildcard and is_static set.
    const uint32_t count = ts_node_child_count(declaration);
    for (uint32_t j = 0; j < count; ++j) {
      TSNode child = ts_node_child(declaration, j);
      if (Is(child, "scoped_identifier") || Is(child, "identifier")) name.name = DottedName(child, source);
      if (Is(child, "asterisk")) name.wildcard = true;
      if (Is(child, "static")) name.is_static = true;
    }
    if (name.name.empty()) continue;
    // The package declaration shares the name reading above but describes the file itself, so it
    // stays out of names.
    if (package) {
      out->java_package = name.name;
    } else {
      out->names.push_back(std::move(name));
    }
  }
}

}  // namespace

FileImports FindImports(std::string_view language, TSNode root, std::string_view source) {
  FileImports out;
  // Checked once here, so the finders can use root without a null test of their own.
  if (ts_node_is_null(root)) return out;
  if (language == "python") {
    FindPythonImports(root, source, &out);
  } else if (language == "javascript" || language == "nodejs" || language == "typescript" ||
             language == "tsx") {
    FindScriptImports(root, source, &out);
  } else if (language == "go") {
    FindGoImports(root, source, &out);
  } else if (language == "java") {
    FindJavaImports(root, source, &out);
  }
  return out;
}

}  // namespace kavelo
