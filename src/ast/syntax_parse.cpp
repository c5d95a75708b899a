#include "ast/syntax_parse.h"

#include <cstdint>
#include <limits>
#include <string>

#include "ast/language_detection.h"

namespace kavelo {

Result<UniqueTree> ParseSyntaxTree(std::string_view source, std::string_view language) {
  if (language.empty()) return Fail("language cannot be empty");
  UniqueParser parser = NewParser();
  if (Status set = setLanguageParser(parser.get(), language); !set) return Fail(set.error());

  const std::string failed = "failed to parse " + std::string(language) + " code";
  // The parser measures its input in 32 bits; a longer file would be cut silently.
  if (source.size() > std::numeric_limits<uint32_t>::max()) return Fail(failed);
  UniqueTree tree(ts_parser_parse_string(parser.get(), nullptr,
                                         source.empty() ? "" : source.data(),
                                         static_cast<uint32_t>(source.size())));
  if (!tree) return Fail(failed);
  if (ts_node_is_null(ts_tree_root_node(tree.get()))) {
    return Fail("no root node found in parsed tree");
  }
  return tree;
}

}  // namespace kavelo
