#ifndef KAVELO_CONTEXT_CHAR_CLASS_H_
#define KAVELO_CONTEXT_CHAR_CLASS_H_

#include <cstdint>

namespace kavelo {

// What the encodings' patterns ask of a character: its general category, folded into
// the groups that the patterns tell apart. White space is ECMAScript's (the reference
// tokenizer's patterns run as JavaScript regular expressions): the Zs characters, tab,
// vertical tab, form feed, U+FEFF and the line terminators; of these only CR and LF
// are line breaks to the patterns.
enum class CharClass : uint8_t {
  kOther = 0,        // punctuation, symbols, controls, format, unassigned
  kUpper = 1,        // Lu, Lt
  kLower = 2,        // Ll
  kOtherLetter = 3,  // Lm, Lo
  kMark = 4,         // Mn, Mc, Me (not letters, but joined to them)
  kNumber = 5,       // Nd, Nl, No
  kSpace = 6,        // white space other than CR and LF
  kLineBreak = 7,    // CR, LF
};
inline constexpr int kCharClassCount = 8;

// The tables, generated at build time from the Unicode Character Database's general
// categories (generate/char_class_main.cpp): the class of code point c is
// kCharClassBlocks[kCharClassBlockOf[c >> kCharClassBlockBits] * block size + low bits].
inline constexpr int kCharClassBlockBits = 7;
extern const uint16_t kCharClassBlockOf[0x110000 >> kCharClassBlockBits];
extern const uint8_t kCharClassBlocks[];
// The version of the Unicode data the tables were made from, as "15.0.0".
extern const char kCharClassUnicodeVersion[];

inline CharClass CharClassOf(uint32_t code_point) {
  if (code_point >= 0x110000) return CharClass::kOther;
  constexpr uint32_t kLow = (1u << kCharClassBlockBits) - 1;
  return static_cast<CharClass>(
      kCharClassBlocks[static_cast<uint32_t>(kCharClassBlockOf[code_point >> kCharClassBlockBits])
                           << kCharClassBlockBits |
                       (code_point & kLow)]);
}

}  // namespace kavelo

#endif  // KAVELO_CONTEXT_CHAR_CLASS_H_
