// The local service as a program on the command line: its answers to --version,
// --help, --list-rules and unknown flags, and the rule texts the client's SARIF log
// takes from it.
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "testing/run_program.h"
#include "testing/service_process.h"
#include "testing/temp_dir.h"

#ifdef KAVELO_SERVICE_BIN

namespace kavelo {
namespace {

using testing::ProgramOutput;
using testing::ProgramRun;
using testing::RunProgram;
using testing::ServiceProcess;
using testing::TempDir;

// Runs the service binary to its end, so it suits only flags that make the program print and exit.
// A service that has to stay up is started through ServiceProcess.
ProgramOutput Service(std::vector<std::string> args) {
  ProgramRun run;
  run.program = KAVELO_SERVICE_BIN;
  run.args = std::move(args);
  return RunProgram(run);
}

TEST(ServiceProgramTest, AnswersVersionHelpAndUnknownFlagsLikeTheClient) {
  ProgramRun client;
  client.program = KAVELO_BIN;
  client.args = {"--version"};
  ProgramOutput client_version = RunProgram(client);
  // Fatal, because the substr below throws std::out_of_range when the output is shorter than the
  // program's name.
  ASSERT_EQ(client_version.exit_status, 0);
  // "kavelo 0.1.0\ncommit abc...\n...": the service names the same release and commit.
  std::string release_and_commit = client_version.out.substr(std::string("kavelo").size());
  // The inner find starts at "commit", so the outer one lands on the line feed that ends the
  // commit line, and + 1 keeps it: " 0.1.0\ncommit abc\ntree-sitter 0.20.6\n" becomes "
  // 0.1.0\ncommit abc\n".
  release_and_commit = release_and_commit.substr(0, release_and_commit.find('\n', release_and_commit.find("commit")) + 1);

  ProgramOutput version = Service({"--version"});
  EXPECT_EQ(version.exit_status, 0) << version.err;
  // The whole output is compared, so the service may print nothing after its commit line, while
  // the client goes on to list its components.
  EXPECT_EQ(version.out, "kavelo-service" + release_and_commit);
  EXPECT_EQ(version.err, "");

  ProgramOutput help = Service({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out.rfind("usage: kavelo-service [flags]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--list-rules"), std::string::npos);

  // Both spellings must be reported as --frob: the message leaves out "=" and the value.
  for (const char* flag : {"--frob", "--frob=1"}) {
    ProgramOutput unknown = Service({flag});
    EXPECT_EQ(unknown.exit_status, 1) << flag;
    EXPECT_EQ(unknown.out, "") << flag;
    EXPECT_EQ(unknown.err.rfind("kavelo-service: unknown flag: --frob\n", 0), 0u) << unknown.err;
  }
}

// Source that gives a finding of every rule the service has.
void WriteEveryPattern(const TempDir& dir) {
  // The sizes in this sample have to pass the service's thresholds. When a threshold rises the
  // sample must grow with it; the last loop of the SARIF test names the rule that fell silent.
  std::string py = "def p(a, b, c, d, e, f, g):\n    return eval(a) * 37\n\n\n";
  // Six blocks nested inside one function.
  py += "def deep(rows):\n    for r in rows:\n        if r:\n            while r:\n                if r > 1:\n"
        "                    for x in r:\n                        if x:\n                            r -= x\n"
        "    return rows\n\n\n";
  py += "def branchy(v):\n";
  for (int i = 0; i < 12; i++) py += "    if v == " + std::to_string(i) + ":\n        return " + std::to_string(i) + "\n";
  // Twelve characters and 130 digits make a line of 142.
  py += "    total = " + std::string(130, '1') + "\n";
  for (int i = 0; i < 50; i++) py += "    total += v\n";
  py += "    return total\n";
  // Together with the functions above and the line below, this brings the file to 543 lines.
  for (int i = 0; i < 450; i++) py += "WIDTH_" + std::to_string(i) + " = 1\n";
  py += "value = (1 +\n";  // a parse error
  dir.Write("every.py", py);
  dir.Write("every.ts", "export function total(items, rate) {\n  return items.length * rate;\n}\n");
}

// The SARIF log explains each rule with the service's own words.
TEST(ServiceProgramTest, SarifRulesCarryTheServicesTexts) {
  ProgramOutput listed = Service({"--list-rules"});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  nlohmann::json catalog = nlohmann::json::parse(listed.out);
  ASSERT_TRUE(catalog.is_array());
  std::map<std::string, nlohmann::json> by_id;
  for (const auto& rule : catalog) {
    for (const char* key : {"id", "severity", "threshold", "measures", "why"}) {
      // contains() comes first because operator[] on a const object must not be given a missing
      // key. The threshold has to be a string as well, not a number.
      ASSERT_TRUE(rule.contains(key) && rule[key].is_string() && !rule[key].get<std::string>().empty())
          << key << " in " << rule.dump();
    }
    by_id[rule["id"]] = rule;
  }

  ServiceProcess service(KAVELO_SERVICE_BIN, {});
  ASSERT_FALSE(service.url().empty());
  TempDir dir;
  // The form in which `init` stores a token, placed under the directory that becomes HOME below,
  // so the scan finds one without `init` having run.
  dir.Write(".kavelo/config", "{\n  \"token\": \"kavelo_e2e_token\"\n}");
  WriteEveryPattern(dir);
  ProgramRun scan;
  scan.program = KAVELO_BIN;
  scan.args = {"scan", "--sarif", "out.sarif", "every.py", "every.ts"};
  scan.env["HOME"] = dir.path();
  scan.env["KAVELO_API_URL"] = service.url();
  scan.cwd = dir.path();
  ProgramOutput out = RunProgram(scan);
  ASSERT_EQ(out.exit_status, 0) << out.out << out.err;
  Result<std::string> text = ReadWholeFile(dir.Join("out.sarif"));
  ASSERT_TRUE(text.has_value());
  nlohmann::json log = nlohmann::json::parse(*text);
  // A member missing on this path does not throw: operator[] on a non-const value inserts null.
  // The loop over the rules then runs zero times, and the last loop reports the whole catalog as
  // unseen.
  const auto& rules = log["runs"][0]["tool"]["driver"]["rules"];

  std::map<std::string, bool> seen;
  for (const auto& rule : rules) {
    std::string id = rule["id"];
    ASSERT_TRUE(by_id.contains(id)) << id << " is not in --list-rules";
    EXPECT_EQ(rule["fullDescription"]["text"], by_id[id]["measures"]) << id;
    EXPECT_EQ(rule["help"]["text"], by_id[id]["why"]) << id;
    seen[id] = true;
  }
  // The other direction of the comparison: the loop above shows that the log's rules are listed,
  // this one that the listed rules are in the log. operator[] yields false for an id not seen.
  for (const auto& [id, rule] : by_id) EXPECT_TRUE(seen[id]) << id << " was not reported by the sample source";
}

}  // namespace
}  // namespace kavelo

#endif  // KAVELO_SERVICE_BIN
