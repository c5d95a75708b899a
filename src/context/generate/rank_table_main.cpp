// Builds the token counter's rank tables from the byte-pair ranks that the pinned
// js-tiktoken package ships, at build time:
//
//   rank_table_main OUT.cpp DIR NAME=RANKS.cjs...
//
// For each encoding NAME it writes DIR/NAME.ranks (the layout of context/rank_hash.h)
// and OUT.cpp, which places every table in the program's read-only data under the
// symbol kavelo_rank_table_NAME. The tables are mapped from the program file, so every
// thread and every running copy of the program shares one.
//
// The pre-tokenizer (context/pre_tokenizer.cpp) is written by hand from each
// encoding's pattern, so a package whose pattern differs from the one it was written
// for stops the build here instead of counting with a pattern nobody checked.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/rank_hash.h"

namespace {

const std::map<std::string, std::string> kPatterns = {
    {"o200k_base",
     R"([^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)?|[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)?|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+)"},
    {"cl100k_base",
     R"(('s|'S|'t|'T|'re|'rE|'Re|'RE|'ve|'vE|'Ve|'VE|'m|'M|'ll|'lL|'Ll|'LL|'d|'D)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)"},
};

[[noreturn]] void Die(const std::string& message) {
  std::cerr << "rank_table_main: " << message << "\n";
  std::exit(1);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DecodeBase64(const std::string& text) {
  auto value = [&](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    Die("not base64: " + text);
  };
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | static_cast<uint32_t>(value(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return out;
}

// The ranks come as "! OFFSET TOKEN TOKEN ..." lines of base64 tokens, ranks counting
// up from OFFSET.
std::vector<std::string> ReadRanks(const nlohmann::json& encoding, const std::string& name) {
  std::vector<std::string> tokens;
  std::istringstream lines(encoding.at("bpe_ranks").get<std::string>());
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream fields(line);
    std::string marker;
    size_t offset = 0;
    if (!(fields >> marker >> offset)) Die(name + ": a ranks line without its offset");
    std::string token;
    for (size_t rank = offset; fields >> token; ++rank) {
      if (rank >= tokens.size()) tokens.resize(rank + 1);
      if (!tokens[rank].empty()) Die(name + ": rank " + std::to_string(rank) + " given twice");
      tokens[rank] = DecodeBase64(token);
    }
  }
  for (size_t rank = 0; rank < tokens.size(); ++rank) {
    if (tokens[rank].empty()) Die(name + ": no token of rank " + std::to_string(rank));
  }
  return tokens;
}

std::vector<uint32_t> Layout(const std::vector<std::string>& tokens) {
  size_t slots = 1;
  while (slots < tokens.size() * 2) slots <<= 1;  // at most half full: short probes
  std::vector<uint32_t> offsets{0};
  std::string bytes;
  for (const std::string& token : tokens) {
    bytes += token;
    offsets.push_back(static_cast<uint32_t>(bytes.size()));
  }
  std::vector<uint32_t> slot(slots, 0);
  for (size_t rank = 0; rank < tokens.size(); ++rank) {
    const auto* p = reinterpret_cast<const unsigned char*>(tokens[rank].data());
    size_t i = kavelo::HashTokenBytes(p, tokens[rank].size()) & (slots - 1);
    while (slot[i] != 0) {
      const std::string& other = tokens[slot[i] - 1];
      if (other == tokens[rank]) Die("two ranks for one token");
      i = (i + 1) & (slots - 1);
    }
    slot[i] = static_cast<uint32_t>(rank + 1);
  }
  std::vector<uint32_t> words{kavelo::kRankTableMagic, static_cast<uint32_t>(tokens.size()),
                              static_cast<uint32_t>(slots), static_cast<uint32_t>(bytes.size())};
  words.insert(words.end(), offsets.begin(), offsets.end());
  words.insert(words.end(), slot.begin(), slot.end());
  bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
  size_t at = words.size();
  words.resize(at + bytes.size() / 4);
  std::memcpy(words.data() + at, bytes.data(), bytes.size());
  return words;
}

std::string AssemblerString(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Die("usage: rank_table_main OUT.cpp DIR NAME=RANKS.cjs...");
  const std::string out_cpp = argv[1];
  const std::string dir = argv[2];
  std::string assembly;
  for (int a = 3; a < argc; ++a) {
    const std::string arg = argv[a];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) Die("expected NAME=RANKS.cjs, got " + arg);
    const std::string name = arg.substr(0, eq);
    auto pattern = kPatterns.find(name);
    if (pattern == kPatterns.end()) Die("no pre-tokenizer is written for " + name);

    // The module is "module.exports = {...};": the object is JSON.
    const std::string text = ReadFile(arg.substr(eq + 1));
    const size_t open = text.find('{');
    const size_t close = text.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      Die(name + ": no object in " + arg.substr(eq + 1));
    }
    nlohmann::json encoding = nlohmann::json::parse(text.substr(open, close - open + 1));
    if (encoding.at("pat_str").get<std::string>() != pattern->second) {
      Die(name + ": the package's pattern is not the one context/pre_tokenizer.cpp follows; "
          "check the pre-tokenizer against the new pattern before taking this package");
    }
    const std::vector<uint32_t> words = Layout(ReadRanks(encoding, name));
    const std::string blob = dir + "/" + name + ".ranks";
    std::ofstream out(blob, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()),
              static_cast<std::streamsize>(words.size() * sizeof(uint32_t)));
    if (!out.flush()) Die("cannot write " + blob);

    // The digest puts the table's content into the compiler's input, so that a compiler
    // cache that hashes sources cannot hand back an object made from another table.
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(kavelo::HashTokenBytes(
                      reinterpret_cast<const unsigned char*>(words.data()),
                      words.size() * sizeof(uint32_t))));
    const std::string symbol = "kavelo_rank_table_" + name;
    assembly += "  # " + name + " content digest " + digest + "\n  .globl " + symbol + "\n  .type " + symbol + ", @object\n  .balign 64\n" +
                symbol + ":\n  .incbin " + AssemblerString(blob) + "\n  .size " + symbol +
                ", " + std::to_string(words.size() * sizeof(uint32_t)) + "\n";
  }
  std::ofstream cpp(out_cpp, std::ios::binary);
  cpp << "// Generated by src/context/generate/rank_table_main.cpp; not to be edited.\n"
      << "asm(R\"(\n  .section .rodata.kavelo_rank_tables, \"a\"\n" << assembly
      << "  .previous\n)\");\n";
  if (!cpp.flush()) Die("cannot write " + out_cpp);
  return 0;
}
