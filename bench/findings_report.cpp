// Counts what the local service would report on real code, so that a change to a rule
// shows its effect on more than the fixtures.
//
//   findings_report [--list RULE] LIST_FILE...
//
// Each LIST_FILE names source files, one path a line. --list prints every finding of
// RULE as well (dynamic_evaluation is always listed).
//
// Every file goes through the client's own analysis (Parse) and then through the
// service's reading of the submission and its rules, exactly as a scan would. Printed:
// findings per rule and severity, the share of magic_number among all findings,
// dynamic_evaluation per language with every hit listed for checking by hand, the mean
// of the files' scores per language (the score the service gives each file, whose
// plain mean the client shows), and how often the service's line count of a file
// agrees with the count an editor shows.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ast/language_detection.h"
#include "ast/parser.h"
#include "base/files.h"
#include "service/rules.h"
#include "service/scan_request.h"
#include "service/score.h"

namespace {

using kavelo::service::Finding;
using kavelo::service::ScanInput;

// The lines an editor shows: a final line break ends the last line rather than
// starting another one.
int64_t EditorLines(const std::string& source) {
  int64_t breaks = 0;
  for (char c : source) breaks += c == '\n';
  return breaks + (!source.empty() && source.back() != '\n' ? 1 : 0);
}

std::string RequestBody(const kavelo::ASTResult& ast) {
  std::string body = "{\"files\":[{\"path\":\"file\",\"language\":\"" + ast.Language + "\",\"ast_nodes\":";
  body += ast.Nodes;
  if (ast.Metrics) body += ",\"metrics\":{\"lines\":" + std::to_string(ast.Metrics->Lines) + "}";
  body += "}]}";
  return body;
}

struct Tally {
  std::map<std::string, std::map<std::string, int64_t>> by_rule;  // rule -> severity -> count
  std::map<std::string, int64_t> dynamic_by_language;
  std::map<std::string, int64_t> files_by_language;
  std::map<std::string, int64_t> score_by_language;  // sum of the files' scores
  std::string listed_rule = "dynamic_evaluation";
  std::vector<std::string> listed;
  int64_t findings = 0;
  int64_t files = 0;
  int64_t failures = 0;
  int64_t lines_agree = 0;
  std::vector<std::string> lines_disagree;
};

void ScanFile(const std::string& path, Tally* tally) {
  std::string language = kavelo::DetectLanguage(path);
  if (language == "javascript" && kavelo::isNodeJSFile(path)) language = "nodejs";
  kavelo::Result<std::string> source = kavelo::ReadWholeFile(path);
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message.c_str());
    tally->failures++;
    return;
  }
  kavelo::Result<kavelo::ASTResult> ast = kavelo::Parse(*source, language);
  if (!ast) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), ast.error().message.c_str());
    tally->failures++;
    return;
  }
  kavelo::Result<ScanInput> input = kavelo::service::ReadScanRequest(RequestBody(*ast));
  if (!input) {
    std::fprintf(stderr, "%s: service refused the map: %s\n", path.c_str(), input.error().message.c_str());
    tally->failures++;
    return;
  }
  tally->files++;
  tally->files_by_language[input->language]++;
  int64_t editor = EditorLines(*source);
  int64_t counted = kavelo::service::FileLineCount(*input);
  if (editor == counted) {
    tally->lines_agree++;
  } else if (tally->lines_disagree.size() < 5) {
    tally->lines_disagree.push_back(path + ": editor " + std::to_string(editor) + ", service " +
                                    std::to_string(counted));
  }
  std::vector<Finding> findings = kavelo::service::FindIssues(*input);
  tally->score_by_language[input->language] += kavelo::service::ScoreFindings(findings);
  for (const Finding& f : findings) {
    tally->findings++;
    tally->by_rule[f.type][kavelo::service::SeverityName(f.severity)]++;
    if (f.type == "dynamic_evaluation") tally->dynamic_by_language[input->language]++;
    if (f.type == tally->listed_rule || f.type == "dynamic_evaluation") {
      tally->listed.push_back(path + ":" + std::to_string(f.start_line) + ": " + f.type + ": " + f.message);
    }
  }
}

double Percent(int64_t part, int64_t whole) { return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole); }

void Print(const Tally& t) {
  std::printf("files %lld (", static_cast<long long>(t.files));
  bool first = true;
  for (const auto& [language, n] : t.files_by_language) {
    std::printf("%s%s %lld", first ? "" : ", ", language.c_str(), static_cast<long long>(n));
    first = false;
  }
  std::printf("), not analysed %lld, findings %lld\n\n", static_cast<long long>(t.failures),
              static_cast<long long>(t.findings));
  std::printf("%-22s %8s %8s %8s %8s %7s\n", "rule", "high", "medium", "low", "total", "share");
  for (const auto& [rule, severities] : t.by_rule) {
    int64_t total = 0;
    for (const auto& [severity, n] : severities) total += n;
    auto at = [&](const char* s) {
      auto it = severities.find(s);
      return static_cast<long long>(it == severities.end() ? 0 : it->second);
    };
    std::printf("%-22s %8lld %8lld %8lld %8lld %6.1f%%\n", rule.c_str(), at("high"), at("medium"), at("low"),
                static_cast<long long>(total), Percent(total, t.findings));
  }
  std::printf("\ndynamic_evaluation by language:");
  for (const auto& [language, n] : t.files_by_language) {
    auto it = t.dynamic_by_language.find(language);
    std::printf(" %s %lld", language.c_str(), static_cast<long long>(it == t.dynamic_by_language.end() ? 0 : it->second));
  }
  std::printf("\n");
  for (const std::string& hit : t.listed) std::printf("  %s\n", hit.c_str());
  std::printf("\nmean score per file:");
  int64_t all_scores = 0;
  for (const auto& [language, n] : t.files_by_language) {
    int64_t sum = t.score_by_language.at(language);
    all_scores += sum;
    std::printf(" %s %.1f", language.c_str(), static_cast<double>(sum) / static_cast<double>(n));
  }
  std::printf("; all %.1f\n", t.files == 0 ? 0.0 : static_cast<double>(all_scores) / static_cast<double>(t.files));
  std::printf("\nline count agrees with the editor's: %lld of %lld files (%.1f%%)\n",
              static_cast<long long>(t.lines_agree), static_cast<long long>(t.files), Percent(t.lines_agree, t.files));
  for (const std::string& d : t.lines_disagree) std::printf("  %s\n", d.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Tally tally;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--list") {
    tally.listed_rule = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: findings_report [--list RULE] LIST_FILE...\n");
    return 2;
  }
  for (int i = first; i < argc; i++) {
    std::ifstream list(argv[i]);
    if (!list) {
      std::fprintf(stderr, "findings_report: cannot read %s\n", argv[i]);
      return 1;
    }
    for (std::string path; std::getline(list, path);) {
      if (!path.empty()) ScanFile(path, &tally);
    }
  }
  Print(tally);
  return 0;
}
