#ifndef KAVELO_CONTEXT_ENCODING_H_
#define KAVELO_CONTEXT_ENCODING_H_

#include <optional>
#include <string_view>

namespace kavelo {

// The byte-pair encodings whose token counts kavelo gives: o200k_base (the default)
// and cl100k_base.
enum class Encoding { kO200kBase, kCl100kBase };

std::string_view EncodingName(Encoding encoding);
// The encoding of that name; nullopt for any other.
std::optional<Encoding> EncodingNamed(std::string_view name);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_ENCODING_H_
