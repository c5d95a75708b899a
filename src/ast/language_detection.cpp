#include "ast/language_detection.h"

#include <array>
#include <utility>

#include "base/clean_path.h"
#include "base/path_extension.h"
#include "base/utf8.h"

extern "C" {
const TSLanguage* tree_sitter_python(void);
const TSLanguage* tree_sitter_javascript(void);
const TSLanguage* tree_sitter_typescript(void);
const TSLanguage* tree_sitter_tsx(void);
const TSLanguage* tree_sitter_go(void);
const TSLanguage* tree_sitter_java(void);
}

namespace kavelo {
namespace {

constexpr std::array<std::string_view, 5> nodePatterns = {"package.json", "server.js", "app.js",
                                                          "index.js", "main.js"};
constexpr std::array<std::string_view, 4> nodeDirectoryMarkers = {"node_modules", "server",
                                                                  "backend", "api"};

// Lower-cases for comparison with ASCII markers. Besides A-Z, only two characters have
// an ASCII lower case: U+0130 (capital I with dot) and U+212A (Kelvin sign). Every other
// character keeps its bytes, which are all >= 0x80 and so can neither form nor break a
// match with an ASCII marker.
std::string LowerForMarkers(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b));
      i++;
      continue;
    }
    Utf8Char c = DecodeUtf8(s.substr(i));
    if (c.valid && c.code_point == 0x130) {
      out.push_back('i');
    } else if (c.valid && c.code_point == 0x212A) {
      out.push_back('k');
    } else {
      out.append(s.substr(i, c.length));
    }
    i += c.length;
  }
  return out;
}

struct Grammar {
  std::string_view language;
  const TSLanguage* (*entry)(void);
};

constexpr std::array<Grammar, 7> kGrammars = {{
    {"python", tree_sitter_python},
    {"javascript", tree_sitter_javascript},
    {"nodejs", tree_sitter_javascript},
    {"typescript", tree_sitter_typescript},
    {"tsx", tree_sitter_tsx},
    {"go", tree_sitter_go},
    {"java", tree_sitter_java},
}};

}  // namespace

bool isNodeJSFile(std::string_view filename) {
  size_t slash = filename.rfind('/');
  std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  std::string lower_base = LowerForMarkers(base);
  for (std::string_view pattern : nodePatterns) {
    if (lower_base == pattern) return true;
  }
  std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : filename.substr(0, slash + 1);
  std::string lower_dir = LowerForMarkers(CleanPath(dir));
  for (std::string_view marker : nodeDirectoryMarkers) {
    if (lower_dir.find(marker) != std::string::npos) return true;
  }
  return false;
}

std::string DetectLanguage(std::string_view filename) {
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".py", "python"}, {".ts", "typescript"}, {".tsx", "tsx"}, {".go", "go"},
      {".java", "java"}, {".c", "c"},           {".h", "c"},     {".cpp", "cpp"},
      {".cc", "cpp"},    {".cxx", "cpp"},       {".rs", "rust"},
  };
  std::string ext = PathExtension(filename);
  if (ext == ".js" || ext == ".mjs") return isNodeJSFile(filename) ? "nodejs" : "javascript";
  for (const auto& [extension, language] : kByExtension) {
    if (ext == extension) return std::string(language);
  }
  return "";
}

Status setLanguageParser(TSParser* parser, std::string_view language) {
  for (const Grammar& grammar : kGrammars) {
    if (grammar.language == language) {
      // A grammar of an incompatible ABI is refused here silently; the parse that
      // follows then yields no tree and reports that instead.
      ts_parser_set_language(parser, grammar.entry());
      return {};
    }
  }
  return Fail("unsupported language: " + std::string(language));
}

}  // namespace kavelo
