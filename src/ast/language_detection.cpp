#include "ast/language_detection.h"

#include <array>

#include "ast/language_facts.h"
#include "base/clean_path.h"
#include "base/path_extension.h"
#include "base/utf8.h"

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
  std::string ext = PathExtension(filename);
  for (const LanguageFacts& language : kLanguages) {
    for (std::string_view extension : language.extensions) {
      if (ext != extension) continue;
      if (language.name == "javascript" && ext != ".jsx" && isNodeJSFile(filename)) {
        return "nodejs";
      }
      return std::string(language.name);
    }
  }
  return "";
}

Status setLanguageParser(TSParser* parser, std::string_view language) {
  const LanguageFacts* facts = FindLanguage(language);
  if (facts == nullptr || facts->grammar == nullptr) {
    return Fail("unsupported language: " + std::string(language));
  }
  // A grammar of an incompatible ABI is refused here silently; the parse that follows
  // then yields no tree and reports that instead.
  ts_parser_set_language(parser, facts->grammar());
  return {};
}

}  // namespace kavelo
