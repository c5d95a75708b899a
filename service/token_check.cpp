#include "service/token_check.h"

#include "base/regular_file.h"
#include "base/token_form.h"

namespace kavelo::service {
namespace {

// Room for some twenty thousand tokens, far more than a local service is given. The
// bound, and refusing what is not a regular file, keep a list named by mistake (a
// device, a FIFO with no writer) from exhausting memory or hanging the start.
constexpr size_t kMaxTokenListBytes = size_t{1} << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithBearer(std::string_view header) {
  static constexpr std::string_view kScheme = "bearer";
  if (header.size() <= kScheme.size() || header[kScheme.size()] != ' ') return false;
  for (size_t i = 0; i < kScheme.size(); i++) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

bool HasTokenForm(std::string_view token) { return IsWellFormedToken(token); }

Status CheckAuthorization(std::string_view header, const TokenList* allowed) {
  if (header.empty()) return Fail("missing bearer token");
  if (!StartsWithBearer(header)) return Fail("the Authorization header is not a bearer token");
  std::string_view token = header.substr(7);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  if (!HasTokenForm(token)) return Fail("malformed token: expected kavelo_<random>_<hash>");
  if (allowed != nullptr && !allowed->contains(std::string(token))) return Fail("unknown token");
  return {};
}

Result<TokenList> LoadTokenList(const std::string& path) {
  Result<std::string> text = ReadRegularFile(path, kMaxTokenListBytes);
  if (!text) return Fail(text.error().Wrap("failed to read token list: "));
  TokenList tokens;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.empty() || line.front() == '#') continue;
    tokens.emplace(line);
  }
  return tokens;
}

}  // namespace kavelo::service
