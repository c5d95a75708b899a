#ifndef KAVELO_CONTEXT_IMPORT_CLOSURE_H_
#define KAVELO_CONTEXT_IMPORT_CLOSURE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "context/import_names.h"

namespace kavelo {

// What changing a file costs an assistant: the file, and every file of the tree it
// imports, directly or through others, each counted once.
//
// An import counts when it names a file among `files` (the files a walk took):
// - Python: `import a.b` and `from a.b import c` as a/b.py or a/b/__init__.py (or
//   a/b/c.py when c is a module), looked for from the importing file's folder upwards,
//   and in the src/ folder beside each; relative imports from the file's own package,
//   up as many folders as leading dots less one.
// - JavaScript and TypeScript: paths starting with "./" or "../", as written, with one
//   of the languages' extensions added, with .js read as .ts (as TypeScript's module
//   resolution does), or as a folder's index file.
// - Go: import paths under the module path of the nearest go.mod above the file: every
//   file of the package's folder but its tests.
// - Java: names under a source root (the folder that holds a file's package folders, as
//   its package declaration says): the class's file, a nested class's or a static
//   member's outer class, or every file of a package imported with ".*".
// Anything else (the standard library, installed packages, files that do not exist)
// is outside the tree and costs nothing here. Cycles are followed once.
struct ImportSource {
  std::string path;  // absolute and link-resolved, as the walk gives it
  uint64_t tokens = 0;
  FileImports imports;
};

struct ImportClosure {
  uint64_t files = 0;
  uint64_t tokens = 0;
};

// The closure of each file, in the order given.
std::vector<ImportClosure> ImportClosures(const std::vector<ImportSource>& files);

// The files each file's imports name directly, as indexes into `files`, for tests and
// for the closures above.
std::vector<std::vector<size_t>> ResolveImports(const std::vector<ImportSource>& files);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_IMPORT_CLOSURE_H_
