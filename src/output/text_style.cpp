/*
 * Wraps text in ANSI sequences when styling is on; the separator rule uses the same path and adds
 * its line feed after the reset.
 */
#include "output/text_style.h"

namespace kavelo {

std::string TextStyle::operator()(std::string_view text, std::string_view color) const {
  if (!styled) return std::string(text);
  std::string out;
  // The 4 is the length of kReset.
  out.reserve(color.size() + text.size() + 4);
  out.append(color).append(text).append(style::kReset);
  return out;
}

std::string TextStyle::Rule() const {
  std::string rule;
  for (int i = 0; i < 41; i++) rule += "\u2500";
  return (*this)(rule, style::kDim) + "\n";
}

}  // namespace kavelo
