/*
 * Turns the import names found in each source file into edges between the files of one tree, then
 * sums what each file reaches along them. A resolver first indexes the files by path and by folder
 * and works out the Java source roots. Each import then goes to the rules of its language, which
 * build candidate paths and look them up in that index; a name that matches no candidate adds no
 * edge. Edges are positions in the caller's list, and the closures come from one depth-first walk
 * per file over them.
 */
#include "context/import_closure.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "base/clean_path.h"
#include "base/regular_file.h"

namespace kavelo {
namespace {

// Both "/" and "." are their own folder, so code that climbs from folder to folder must stop at
// them.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The result is looked up as a key of the index, so it has to be cleaned: ../types from the folder
// /t/web must become /t/types.
std::string Join(const std::string& folder, std::string_view rest) {
  if (rest.empty()) return folder;
  return CleanPath(folder == "/" ? "/" + std::string(rest) : folder + "/" + std::string(rest));
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Dotted(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '.', '/');
  return out;
}

// Keeps a reference to the caller's list, which must outlive it unchanged, since the maps hold
// positions in that list. Only the go.mod cache changes after construction.
class Resolver {
 public:
  explicit Resolver(const std::vector<ImportSource>& files) : files_(files) {
    for (size_t i = 0; i < files.size(); ++i) {
      index_.emplace(files[i].path, i);
      by_folder_[FolderOf(files[i].path)].push_back(i);
    }
    // Roots must be complete before anything is resolved, because a file may import a class from a
    // root that only a later file reveals.
    for (const ImportSource& f : files) AddJavaRoot(f);
  }

  void Resolve(size_t from, std::vector<size_t>* to) {
    const ImportSource& file = files_[from];
    for (const ImportName& name : file.imports.names) {
      switch (name.kind) {
        case ImportName::Kind::kPythonModule:
        case ImportName::Kind::kPythonFrom:
          Python(file, name, to);
          break;
        case ImportName::Kind::kPath:
          Script(file, name.name, to);
          break;
        case ImportName::Kind::kGoPackage:
          Go(file, name.name, to);
          break;
        case ImportName::Kind::kJavaName:
          Java(name, to);
          break;
      }
    }
    // Several imports can name one file, and a Java wildcard can take in the importer itself. For
    // file 1, hits 3, 1, 3 become just 3; unique needs the sort before it.
    std::sort(to->begin(), to->end());
    to->erase(std::unique(to->begin(), to->end()), to->end());
    to->erase(std::remove(to->begin(), to->end(), from), to->end());
  }

 private:
  std::optional<size_t> Find(const std::string& path) const {
    auto it = index_.find(path);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }

  bool AddIfFound(const std::string& path, std::vector<size_t>* to) const {
    std::optional<size_t> found = Find(path);
    if (found) to->push_back(*found);
    return found.has_value();
  }

  // A Python module below `base`: the file, else the package's __init__.py.
  bool PythonModule(const std::string& base, std::vector<size_t>* to) const {
    return AddIfFound(base + ".py", to) || AddIfFound(base + "/__init__.py", to);
  }

  // The folders absolute imports are looked for from, nearest first: the file's own and
  // each above it, each also with its src/. Only the tree's files are ever found, so
  // folders above the tree cost a lookup and find nothing.
  std::vector<std::string> PythonRoots(const ImportSource& file) const {
    // For /t/tests/a.py the order is /t/tests, /t/tests/src, /t, /t/src, / and /src.
    std::vector<std::string> roots;
    for (std::string folder = FolderOf(file.path);; folder = FolderOf(folder)) {
      roots.push_back(folder);
      roots.push_back(Join(folder, "src"));
      if (folder == "/" || folder == ".") break;
    }
    return roots;
  }

  void Python(const ImportSource& file, const ImportName& name, std::vector<size_t>* to) const {
    std::vector<std::string> bases;
    // One dot means the importing file's own folder and each further dot climbs one more, so level
    // 2 from app/models/user.py starts at app.
    if (name.level > 0) {
      std::string folder = FolderOf(file.path);
      for (int up = 1; up < name.level; ++up) folder = FolderOf(folder);
      bases.push_back(Join(folder, Dotted(name.name)));
    } else {
      for (const std::string& root : PythonRoots(file)) bases.push_back(Join(root, Dotted(name.name)));
    }
    for (const std::string& base : bases) {
      if (name.kind == ImportName::Kind::kPythonModule) {
        if (PythonModule(base, to)) return;
        continue;
      }
      // from BASE import m: m may be a module of the package; else the names come from
      // the package or module itself.
      bool found = false;
      for (const std::string& member : name.members) {
        if (member != "*" && PythonModule(Join(base, member), to)) found = true;
      }
      // One module among the members is enough to leave out the package's own __init__.py.
      if (!found) {
        // An empty name, as in "from . import x", makes base the package's folder itself; trying
        // base + ".py" would pick up an unrelated file beside that folder.
        found = name.name.empty() ? AddIfFound(base + "/__init__.py", to) : PythonModule(base, to);
      }
      if (found) return;
    }
  }

  void Script(const ImportSource& file, const std::string& path, std::vector<size_t>* to) const {
    if (!(path.rfind("./", 0) == 0 || path.rfind("../", 0) == 0 || path == "." || path == "..")) return;
    const std::string base = Join(FolderOf(file.path), path);
    static const char* const kExtensions[] = {".ts", ".tsx", ".d.ts", ".js", ".jsx", ".mjs", ".cjs", ".mts", ".cts"};
    if (AddIfFound(base, to)) return;
    // TypeScript sources import each other by the names they compile to.
    static const std::pair<const char*, const char*> kCompiled[] = {
        {".js", ".ts"}, {".js", ".tsx"}, {".jsx", ".tsx"}, {".mjs", ".mts"}, {".cjs", ".cts"}};
    // Reached only when no file has the exact path: for ./lib/index.js the .js is cut off and
    // lib/index.ts is tried, then lib/index.tsx.
    for (const auto& [written, source] : kCompiled) {
      if (EndsWith(base, written) &&
          AddIfFound(base.substr(0, base.size() - std::strlen(written)) + source, to)) {
        return;
      }
    }
    // The array's order settles ties, so a.ts is taken before a.tsx.
    for (const char* extension : kExtensions) {
      if (AddIfFound(base + extension, to)) return;
    }
    for (const char* extension : kExtensions) {
      if (AddIfFound(base + "/index" + extension, to)) return;
    }
  }

  // The nearest go.mod at or above `folder`: its folder and module path.
  const std::pair<std::string, std::string>* GoModule(const std::string& folder) {
    // A folder without a module is remembered as nullopt, so its go.mod is looked for once. The
    // returned pointers stay valid as the map grows, since unordered_map does not move its
    // elements and nothing here erases them.
    auto it = go_modules_.find(folder);
    if (it != go_modules_.end()) return it->second ? &*it->second : nullptr;
    std::optional<std::pair<std::string, std::string>> module;
    constexpr size_t kMaxGoModBytes = 1 << 20;
    if (Result<std::string> text = ReadRegularFile(Join(folder, "go.mod"), kMaxGoModBytes)) {
      std::istringstream lines(*text);
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string keyword, path;
        if (words >> keyword >> path && keyword == "module") {
          if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
          module.emplace(folder, path);
          break;
        }
      }
    }
    // A go.mod without a module line does not stop the climb. The copied pair keeps the folder
    // where the module was found, which Go uses as the root.
    if (!module && folder != "/" && folder != ".") {
      if (const auto* above = GoModule(FolderOf(folder))) module = *above;
    }
    auto& kept = go_modules_[folder];
    kept = module;
    return kept ? &*kept : nullptr;
  }

  void Go(const ImportSource& file, const std::string& path, std::vector<size_t>* to) {
    const auto* module = GoModule(FolderOf(file.path));
    if (module == nullptr) return;
    // The test for a slash after the module path keeps example.com/shop from claiming
    // example.com/shopping.
    const auto& [root, module_path] = *module;
    std::string package;
    if (path == module_path) {
      package = root;
    } else if (path.size() > module_path.size() && path.compare(0, module_path.size(), module_path) == 0 &&
               path[module_path.size()] == '/') {
      package = Join(root, path.substr(module_path.size() + 1));
    } else {
      return;
    }
    auto it = by_folder_.find(package);
    if (it == by_folder_.end()) return;
    for (size_t i : it->second) {
      const std::string& p = files_[i].path;
      if (EndsWith(p, ".go") && !EndsWith(p, "_test.go")) to->push_back(i);
    }
  }

  // Strips the package from the folder: /t/java/com/shop with package com.shop leaves /t/java. The
  // slash put before the package makes the comparison match whole folder names. Without a package
  // the folder itself is the root.
  void AddJavaRoot(const ImportSource& file) {
    if (!EndsWith(file.path, ".java")) return;
    std::string folder = FolderOf(file.path);
    const std::string package = Dotted(file.imports.java_package);
    if (!package.empty()) {
      if (!EndsWith(folder, "/" + package)) return;  // not where its package says
      folder = folder.substr(0, folder.size() - package.size() - 1);
    }
    if (std::find(java_roots_.begin(), java_roots_.end(), folder) == java_roots_.end()) {
      java_roots_.push_back(folder);
    }
  }

  void Java(const ImportName& name, std::vector<size_t>* to) const {
    for (const std::string& root : java_roots_) {
      // A static wildcard names the members of a class, not the files of a package, so it takes
      // the class lookup below.
      if (name.wildcard && !name.is_static) {
        auto it = by_folder_.find(Join(root, Dotted(name.name)));
        if (it == by_folder_.end()) continue;
        for (size_t i : it->second) {
          if (EndsWith(files_[i].path, ".java")) to->push_back(i);
        }
        return;
      }
      // The class, or the class that holds a nested class or a static member.
      std::string qualified = name.name;
      // Drops one trailing name per round: com.shop.util.Strings.trim finds no file, then
      // com.shop.util.Strings does. A root is tried down to the first name before the next root.
      while (true) {
        if (AddIfFound(Join(root, Dotted(qualified)) + ".java", to)) return;
        const size_t dot = qualified.rfind('.');
        if (dot == std::string::npos) break;
        qualified.resize(dot);
      }
    }
  }

  const std::vector<ImportSource>& files_;
  std::unordered_map<std::string, size_t> index_;
  std::unordered_map<std::string, std::vector<size_t>> by_folder_;
  std::unordered_map<std::string, std::optional<std::pair<std::string, std::string>>> go_modules_;
  std::vector<std::string> java_roots_;
};

}  // namespace

std::vector<std::vector<size_t>> ResolveImports(const std::vector<ImportSource>& files) {
  Resolver resolver(files);
  std::vector<std::vector<size_t>> edges(files.size());
  for (size_t i = 0; i < files.size(); ++i) resolver.Resolve(i, &edges[i]);
  return edges;
}

std::vector<ImportClosure> ImportClosures(const std::vector<ImportSource>& files) {
  const std::vector<std::vector<size_t>> edges = ResolveImports(files);
  std::vector<ImportClosure> closures(files.size());
  // A walk from each file; `reached` holds the number of the walk that last reached a
  // file, so that nothing is cleared between walks.
  std::vector<size_t> reached(files.size(), SIZE_MAX);
  std::vector<size_t> stack;
  for (size_t start = 0; start < files.size(); ++start) {
    ImportClosure& closure = closures[start];
    stack.assign(1, start);
    reached[start] = start;
    while (!stack.empty()) {
      const size_t at = stack.back();
      stack.pop_back();
      closure.files += 1;
      closure.tokens += files[at].tokens;
      for (size_t next : edges[at]) {
        // Marking a file when it is pushed, not when it is popped, keeps it from being on the
        // stack twice and so from being counted twice.
        if (reached[next] != start) {
          reached[next] = start;
          stack.push_back(next);
        }
      }
    }
  }
  return closures;
}

}  // namespace kavelo
