#include "context/char_class.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::RunProgram;

// Code points that the Unicode data the tables are made from leaves unassigned (Cn).
std::vector<bool> Unassigned() {
  std::vector<bool> unassigned(0x110000, true);
  std::ifstream in(KAVELO_UNICODE_CATEGORIES);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) continue;
    if (line.find("Cn", semicolon) != std::string::npos) continue;
    const size_t dots = line.find("..");
    const unsigned long first = std::stoul(line.substr(0, std::min(dots, semicolon)), nullptr, 16);
    const unsigned long last =
        dots < semicolon ? std::stoul(line.substr(dots + 2, semicolon), nullptr, 16) : first;
    for (unsigned long c = first; c <= last && c < 0x110000; ++c) unassigned[c] = false;
  }
  return unassigned;
}

// Every code point's class against the reference's own regular expressions. The
// reference (node) may know a newer Unicode than the data the build reads: characters
// assigned since then are unassigned here and may differ; so may U+0295, which Unicode
// 16 moved from Ll to Lo. Anything else is a fault of the generated tables.
TEST(CharClassTest, AgreesWithTheReferenceOnEveryAssignedCodePoint) {
  ProgramRun run;
  run.program = "/usr/bin/env";
  run.args = {"node", std::string(KAVELO_SOURCE_DIR) + "/tests/reference/char_classes.js"};
  const ProgramOutput reference = RunProgram(run);
  ASSERT_EQ(reference.exit_status, 0) << reference.err;
  ASSERT_EQ(reference.out.size(), 0x110000u);

  const std::vector<bool> unassigned = Unassigned();
  size_t newer = 0;
  for (uint32_t c = 0; c < 0x110000; ++c) {
    const int want = reference.out[c] - '0';
    const int got = static_cast<int>(CharClassOf(c));
    if (got == want) continue;
    if (unassigned[c] || c == 0x0295) {
      ++newer;
      continue;
    }
    ADD_FAILURE() << "U+" << std::hex << c << ": class " << got << ", the reference's " << want;
  }
  // Most of the code space is assigned in both or unassigned in both.
  EXPECT_LT(newer, 40000u) << "Unicode " << kCharClassUnicodeVersion;
  EXPECT_EQ(static_cast<int>(CharClassOf(0x110000)), static_cast<int>(CharClass::kOther));
}

}  // namespace
}  // namespace kavelo
