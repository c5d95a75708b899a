#ifndef KAVELO_CONTEXT_UTF8_REPAIR_H_
#define KAVELO_CONTEXT_UTF8_REPAIR_H_

#include <string>
#include <string_view>

namespace kavelo {

// Text that is not valid UTF-8 is counted as a decoder that never fails reads it: each
// maximal ill-formed part (a byte that starts no character, or the valid beginning of
// a character cut short) becomes one U+FFFD, as the WHATWG decoder and so the
// reference tokenizer's TextDecoder do. Over-long forms, encoded surrogates and values
// above U+10FFFF are ill-formed.

// Whether text is well-formed UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// text with every maximal ill-formed part replaced by U+FFFD (EF BF BD), into *out.
void ReplaceInvalidUtf8(std::string_view text, std::string* out);

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_UTF8_REPAIR_H_
