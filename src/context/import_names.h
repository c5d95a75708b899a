#ifndef KAVELO_CONTEXT_IMPORT_NAMES_H_
#define KAVELO_CONTEXT_IMPORT_NAMES_H_

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo {

// What one file imports, as written, before it is looked for among the tree's files.
struct ImportName {
  enum class Kind : uint8_t {
    kPythonModule,  // import a.b.c
    kPythonFrom,    // from a.b import x, y / from ..a import x (level 2)
    kPath,          // JavaScript and TypeScript: import, export ... from, require(), import()
    kGoPackage,     // import "example.com/mod/pkg"
    kJavaName,      // import a.b.C; import a.b.*; import static a.b.C.m;
  };
  Kind kind = Kind::kPath;
  std::string name;                  // the dotted module, the path or the qualified name
  std::vector<std::string> members;  // kPythonFrom: the names imported ("*" for all)
  int level = 0;                     // kPythonFrom: how many leading dots
  bool wildcard = false;             // kJavaName: ".*"
  bool is_static = false;            // kJavaName: "import static"
};

struct FileImports {
  std::vector<ImportName> names;
  std::string java_package;  // Java: the package the file declares, "" for none
};

// The imports of a parsed file of `language` (as DetectLanguage names it): Python's at
// any depth of statements (imports inside try, if and functions are common), the
// module-level ones of JavaScript, TypeScript, Go and Java, and JavaScript's require()
// and import() calls wherever they stand. Other languages import nothing here.
FileImports FindImports(std::string_view language, TSNode root, std::string_view source);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_IMPORT_NAMES_H_
