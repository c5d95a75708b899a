#include "ast/syntax_parse.h"

#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "ast/language_detection.h"

namespace kavelo {

Status CheckParserInputSize(uint64_t bytes, std::string_view language) {
  // A longer file would be cut silently.
  if (bytes > std::numeric_limits<uint32_t>::max()) {
    return Fail("failed to parse " + std::string(language) + " code");
  }
  return {};
}

Result<UniqueTree> ParseSyntaxTree(std::string_view source, std::string_view language) {
  if (language.empty()) return Fail("language cannot be empty");
  UniqueParser parser = NewParser();
  if (Status set = setLanguageParser(parser.get(), language); !set) return Fail(set.error());

  if (Status fits = CheckParserInputSize(source.size(), language); !fits) return Fail(fits.error());
  const std::string failed = "failed to parse " + std::string(language) + " code";
  UniqueTree tree;
  try {
    tree.reset(ts_parser_parse_string(parser.get(), nullptr, source.empty() ? "" : source.data(),
                                      static_cast<uint32_t>(source.size())));
  } catch (const std::bad_alloc&) {
    // Refused mid-parse (see TreeArena): the parser's state is half changed, so it is
    // abandoned rather than deleted; its blocks go back with the arena.
    (void)parser.release();
    return Fail(failed + ": out of memory");
  }
  if (!tree) return Fail(failed);
  if (ts_node_is_null(ts_tree_root_node(tree.get()))) {
    return Fail("no root node found in parsed tree");
  }
  return tree;
}

}  // namespace kavelo
