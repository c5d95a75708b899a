/*
 * Gives each encoding its name and finds an encoding by name, comparing with EncodingName itself
 * so that the two directions stay in agreement.
 */
#include "context/encoding.h"

namespace kavelo {

std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kCl100kBase:
      return "cl100k_base";
    case Encoding::kO200kBase:
      break;
  }
  return "o200k_base";
}

std::optional<Encoding> EncodingNamed(std::string_view name) {
  for (Encoding e : {Encoding::kO200kBase, Encoding::kCl100kBase}) {
    if (EncodingName(e) == name) return e;
  }
  return std::nullopt;
}

}  // namespace kavelo
