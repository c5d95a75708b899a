/*
 * Supplies the inputs on which the splitting is compared with the reference: hand-picked texts
 * from HostileTexts and random mixtures from MixedCharacterStrings. Both build their lists afresh
 * on each call from fixed seeds, so every run sees the same texts and a name in a failure message
 * leads back to the same bytes. Some texts hold invalid UTF-8 on purpose, so code that needs
 * well-formed input must repair them first.
 */
#ifndef KAVELO_CONTEXT_TEST_TEXTS_H_
#define KAVELO_CONTEXT_TEST_TEXTS_H_

// For tests: texts that the counter and the pre-tokenizer are held to the reference on.

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kavelo::testing {

struct Text {
  std::string name;
  std::string text;
};

// Appends whole units until at least `bytes` bytes are there, so the result can overshoot: a
// 3-byte unit and bytes = 4 give 6. The unit must not be empty unless bytes is 0, or the loop
// never ends.
inline std::string Repeat(std::string_view unit, size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += unit;
  return out;
}

// Texts that take every turn of the two patterns, and the sizes that break slow ways.
inline std::vector<Text> HostileTexts() {
  // The standard fixes mt19937's output for a given seed, and the plain % 26 avoids the
  // distributions, whose results may differ between libraries.
  std::mt19937 random(38);
  std::string letters(1500, 'a');
  for (char& c : letters) c = static_cast<char>('a' + random() % 26);
  return {
      {"empty", ""},
      {"cjk", "漢字とかなカナ、한국어 문장。中文测试，标点符号！　全角スペース"},
      {"emoji with joiners",
       "👨‍👩‍👧‍👦 family 👍🏽 🏳️‍🌈 flags 🇫🇷🇩🇪 keycap 1️⃣ #️⃣ 🧑🏿‍💻\n"},
      {"combining marks",
       "e\u0301te\u0301 a\u0308\u0323b \u0301lead Z\u0324\u0308ALGO\u0301 x\u20DD "
       "नमस्ते दुनिया مَرْحَبًا ไทยภาษา Ä\u0301BC\u0301d 1\u0301 \u0301\u0302\u0303"},
      {"letter case and contractions",
       "HTTPServer getHTTPResponseCode XMLHttpRequest ǅungla ǅǅa don't I'M we'RE you'll "
       "they'Ve 'sup ''s 'LL o'clock ʰʲa ᵃᵇC DŽx"},
      {"crlf", "line one\r\nline two\r\n\r\n  \r\n\tx\r\r\n\n\r"},
      {"runs of spaces, tabs and digits",
       std::string(1000, ' ') + "x" + std::string(200, '\t') + "y \t \n \n  z\n\n\n   " +
           "12345678901234567890 1.5e10 0x7fff ٣٤٥٦ ①②③④ ⅫⅫ ½¾ 10_000_000" + std::string(300, ' ')},
      {"white space of other kinds",
       "a\u00A0b\u2028c\u2029d\u3000e\uFEFFf\u0085g\vh\fi \u00A0 \u2003\u2003j\u200Bk"},
      {"symbols and slashes",
       "a //comment\n//x +\n/\n/ <<=>>= !== ... ---> ((()))[]{}; /* */ #!/usr/bin/env\r\n/"},
      {"special tokens as text",
       "<|endoftext|> <|endofprompt|><|fim_prefix|>x<|fim_middle|>y<|fim_suffix|><|endoftext|>"},
      {"invalid utf-8",
       "ok \xff\xfe abc \xc3 x\xe2\x82 y\xed\xa0\x80 z\xf0\x9f\x98 \xc0\xaf \xf4\x90\x80\x80 "
       "\x80\x80 \xe0\x80\xaf end\xe2"},
      {"byte-order mark", "\xEF\xBB\xBFimport os\n"},
      {"a 1 MB line",
       Repeat("{\"key_123\": [1, 22, 333, 4444], \"name\": \"Ωmega\", \"ok\": true}, ", 1 << 20)},
      {"one long word (a long merge)", letters},
      {"one long repeated letter", std::string(1000, 'z')},
      {"long run of one symbol", std::string(1000, '=') + "\n" + std::string(1000, '-')},
  };
}

// Short strings drawn from characters of every class the patterns tell apart: what
// no hand-picked table foresees.
inline std::vector<Text> MixedCharacterStrings() {
  // Entries are strings because many characters take several bytes. The space is listed twice and
  // so is drawn twice as often as the others. The last three entries are broken UTF-8 sequences.
  const std::vector<std::string> alphabet = {
      "a", "b", "s", "t", "r", "e", "v", "l", "d", "m", "S", "T", "R", "E", "L", "D", "X",
      "'", " ", " ", "\t", "\r", "\n", "/", ".", "(", "_", "-", "0", "7", "42",
      "\u01C5", "\u02B0", "\u4E2D", "\u3042", "\u00C4", "\u00DF",        // Lt Lm Lo Lo Lu Ll
      "\u0301", "\u0903", "\u20DD", "\uFE0F",                             // marks
      "\u216B", "\u00BD", "\u0663",                                       // Nl No Nd
      "\u00A0", "\u2028", "\u3000", "\uFEFF", "\v", "\u0085", "\u200D",   // spaces, and not
      "\U0001F600", "\uFFFD", "\xff", "\xc3", "\xe2\x82"};
  std::mt19937 random(20381);
  std::vector<Text> texts;
  for (int i = 0; i < 1000; ++i) {
    std::string text;
    // Counts alphabet entries, from 1 to 40, not bytes. Length and entries come from one
    // generator, so changing the alphabet or the order of draws changes the texts that follow.
    const size_t length = 1 + random() % 40;
    for (size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    texts.push_back({"mixed " + std::to_string(i), text});
  }
  return texts;
}

}  // namespace kavelo::testing

#endif  // KAVELO_CONTEXT_TEST_TEXTS_H_
