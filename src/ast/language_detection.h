#ifndef KAVELO_AST_LANGUAGE_DETECTION_H_
#define KAVELO_AST_LANGUAGE_DETECTION_H_

#include <tree_sitter/api.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kavelo {

// The language name of a file, from its path text alone (no file is opened): one of
// "python", "javascript", "nodejs", "typescript", "tsx", "go", "java", "c", "cpp",
// "rust", or "" for a type that is not recognised.
std::string DetectLanguage(std::string_view filename);

// Whether a ".js" or ".mjs" path belongs to Node.js code: its base name is one of the
// usual entry files, or its directory text mentions a server-side folder. Only '/'
// separates path elements.
bool isNodeJSFile(std::string_view filename);

// Gives a new parser the grammar of `language` (exact, case-sensitive name). Fails with
// "unsupported language: NAME" for names without a grammar, leaving the parser as it was.
Status setLanguageParser(TSParser* parser, std::string_view language);

}  // namespace kavelo

#endif  // KAVELO_AST_LANGUAGE_DETECTION_H_
