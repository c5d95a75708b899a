/*
 * Writes the findings of a run as one SARIF log. WriteSarifLog goes over the results twice: first
 * to give each rule its index, then to write the log from top to bottom through a single
 * JsonWriter, with the helpers adding their parts in place. The helpers share that writer, so each
 * has to close the objects and arrays it opens and be called where its key or value fits. File
 * paths go through WriteFileLocation, which makes them relative to the cleaned base folder where
 * it can.
 */
#include "output/sarif_log.h"

#include <algorithm>
#include <map>

#include "base/clean_path.h"
#include "base/json_writer.h"
#include "findings/sarif_result_extras.h"
#include "output/rule_texts.h"

namespace kavelo {
namespace {

// Names the base folder in each relative location and again as the key in originalUriBaseIds; the
// two have to match for a reader to resolve the paths.
constexpr char kBaseId[] = "%SRCROOT%";

// Keeps the unreserved characters and "/"; everything else is percent-encoded, ":" too,
// so that no relative reference can read as a scheme.
std::string EncodeUriPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte has to be unsigned: as a negative char, a byte from 0x80 up would index outside kHex.
  // The two bytes of "é", C3 and A9, become "%C3%A9".
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// A rule's short description from its type: "too_many_parameters" reads
// "Too many parameters". Types come from the service, so none is known in advance.
std::string Describe(const std::string& type) {
  if (type.empty()) return "Unknown";
  std::string text = type;
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Findings without a type share the rule "unknown", together with any whose type is that very
// word. Both passes of WriteSarifLog use this, so an id written in a result is one listed among
// the rules.
std::string RuleId(const Finding& f) { return f.Type.empty() ? "unknown" : f.Type; }

std::string_view Level(std::string_view severity) {
  std::string lower;
  // In ASCII a lower case letter lies 32 above its capital.
  for (char c : severity) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  if (lower == "high" || lower == "critical") return "error";
  if (lower == "low") return "note";
  return "warning";
}

// An artifactLocation object.
void WriteFileLocation(JsonWriter& w, const std::string& filePath, const std::string& base) {
  // The path is cleaned before the comparison, so "./src/../a.py" under "/work/p" becomes
  // "/work/p/a.py", and "../q/a.py" is seen to lie outside as "/work/q/a.py".
  std::string absolute =
      CleanPath(filePath[0] == '/' ? filePath : base + "/" + filePath);
  // The slash at the end keeps a sibling out: "/work/p2/a.py" begins with "/work/p" but not with
  // "/work/p/". The root has its slash already, and a second one would match no cleaned path.
  const std::string prefix = base == "/" ? base : base + "/";
  w.BeginObject();
  w.Key("uri");
  // The strict size test means that at least one character is left for the relative URI.
  if (absolute.size() > prefix.size() && absolute.compare(0, prefix.size(), prefix) == 0) {
    w.String(EncodeUriPath(absolute.substr(prefix.size())));
    w.Key("uriBaseId");
    w.String(kBaseId);
  } else {
    w.String("file://" + EncodeUriPath(absolute));
  }
  w.EndObject();
}

void WriteArtifactLocation(JsonWriter& w, const std::string& filePath, const std::string& base) {
  w.Key("artifactLocation");
  WriteFileLocation(w, filePath, base);
}

// The files whose tokens were counted, each with what reading it costs a model (and,
// where known, what reading it with the files it imports costs) in its properties.
void WriteArtifacts(JsonWriter& w, const std::vector<ScanResult>& results, const std::string& base) {
  // A count of 0 is still a count, so an empty file is listed; a result without a path is not, as
  // an artifact here is named by its location.
  auto counted = [](const ScanResult& r) { return r.Tokens.has_value() && !r.FilePath.empty(); };
  // Returns before the key is written, so a log without counted files has no "artifacts" member
  // rather than an empty one.
  if (std::none_of(results.begin(), results.end(), counted)) return;
  w.Key("artifacts");
  w.BeginArray();
  for (const ScanResult& r : results) {
    if (!counted(r)) continue;
    w.BeginObject();
    w.Key("location");
    WriteFileLocation(w, r.FilePath, base);
    w.Key("properties");
    w.BeginObject();
    w.Key("tokens");
    w.Int(*r.Tokens);
    // The two numbers describe the same set of files, so they are written together or not at all.
    if (r.ImportsClosureFiles && r.ImportsClosureTokens) {
      w.Key("importsClosureFiles");
      w.Int(*r.ImportsClosureFiles);
      w.Key("importsClosureTokens");
      w.Int(*r.ImportsClosureTokens);
    }
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
}

void WriteLocation(JsonWriter& w, const std::string& filePath, const Finding& f,
                   const std::string& base) {
  w.BeginArray();
  w.BeginObject();
  w.Key("physicalLocation");
  w.BeginObject();
  WriteArtifactLocation(w, filePath, base);
  if (f.Line >= 1) {
    w.Key("region");
    w.BeginObject();
    w.Key("startLine");
    w.Int(f.Line);
    if (f.Column >= 1) {
      w.Key("startColumn");
      w.Int(f.Column);
    }
    if (f.EndLine >= f.Line) {
      w.Key("endLine");
      w.Int(f.EndLine);
    }
    w.EndObject();
  }
  w.EndObject();
  w.EndObject();
  w.EndArray();
}

// Whether the run covered every file it was given: a dashboard must not read the
// absence of a failed file's findings as their fix. One notification per failed file.
void WriteInvocations(JsonWriter& w, const std::vector<FailedFile>& failed,
                      const std::string& base) {
  w.Key("invocations");
  w.BeginArray();
  w.BeginObject();
  w.Key("executionSuccessful");
  w.Bool(failed.empty());
  if (!failed.empty()) {
    w.Key("toolExecutionNotifications");
    w.BeginArray();
    for (const FailedFile& file : failed) {
      w.BeginObject();
      w.Key("level");
      w.String("error");
      w.Key("message");
      w.BeginObject();
      w.Key("text");
      w.String("could not be scanned: " + file.cause);
      w.EndObject();
      // A failure without a path still gets its notification, just without a location.
      if (!file.path.empty()) {
        w.Key("locations");
        w.BeginArray();
        w.BeginObject();
        w.Key("physicalLocation");
        w.BeginObject();
        WriteArtifactLocation(w, file.path, base);
        w.EndObject();
        w.EndObject();
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  w.EndArray();
}

}  // namespace

std::string WriteSarifLog(const std::vector<ScanResult>& results, std::string_view toolVersion,
                          std::string_view baseDir, const std::vector<FailedFile>& failed,
                          const FindingNotes* notes) {
  const std::string base = CleanPath(baseDir);
  // Rules in order of first appearance, and each rule's index for its results.
  std::vector<std::string> rules;
  std::map<std::string, size_t> ruleIndex;
  for (const ScanResult& r : results) {
    if (!r.Findings) continue;
    for (const Finding& f : *r.Findings) {
      // emplace adds the id with the next free index and reports true only if it was new, so the
      // map and the list grow together: the types a, b, a give a index 0 and b index 1, and the
      // third changes nothing.
      if (ruleIndex.emplace(RuleId(f), rules.size()).second) rules.push_back(RuleId(f));
    }
  }

  std::string out;
  JsonWriter w(&out, 2);
  w.BeginObject();
  w.Key("version");
  w.String("2.1.0");
  w.Key("$schema");
  w.String("https://json.schemastore.org/sarif-2.1.0.json");
  w.Key("runs");
  w.BeginArray();
  w.BeginObject();

  w.Key("tool");
  w.BeginObject();
  w.Key("driver");
  w.BeginObject();
  w.Key("name");
  w.String("kavelo");
  w.Key("version");
  w.String(toolVersion);
  w.Key("rules");
  w.BeginArray();
  for (const std::string& id : rules) {
    w.BeginObject();
    w.Key("id");
    w.String(id);
    w.Key("shortDescription");
    w.BeginObject();
    w.Key("text");
    w.String(Describe(id == "unknown" ? "" : id));
    w.EndObject();
    // A dashboard shows these beside each alert: what the rule measures and why.
    if (const RuleText* text = FindRuleText(id)) {
      w.Key("fullDescription");
      w.BeginObject();
      w.Key("text");
      w.String(text->measures);
      w.EndObject();
      w.Key("help");
      w.BeginObject();
      w.Key("text");
      w.String(text->why);
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  w.EndObject();

  w.Key("originalUriBaseIds");
  w.BeginObject();
  w.Key(kBaseId);
  w.BeginObject();
  w.Key("uri");
  w.String("file://" + EncodeUriPath(base == "/" ? base : base + "/"));
  w.EndObject();
  w.EndObject();
  // The service counts columns in characters, a tab as four.
  w.Key("columnKind");
  w.String("unicodeCodePoints");

  WriteArtifacts(w, results, base);

  WriteInvocations(w, failed, base);

  w.Key("results");
  w.BeginArray();
  // Counted by index because the notes are found by the same two positions, including those of
  // results passed over for having no findings.
  for (size_t ri = 0; ri < results.size(); ri++) {
    const ScanResult& r = results[ri];
    if (!r.Findings) continue;
    for (size_t fi = 0; fi < r.Findings->size(); fi++) {
      const Finding& f = (*r.Findings)[fi];
      w.BeginObject();
      w.Key("ruleId");
      w.String(RuleId(f));
      w.Key("ruleIndex");
      // The first pass went over the same findings, so the id is in the map and the lookup adds
      // nothing.
      w.UInt(ruleIndex[RuleId(f)]);
      w.Key("level");
      w.String(Level(f.Severity));
      w.Key("message");
      w.BeginObject();
      w.Key("text");
      // A result needs some text to show, so an empty message falls back on the description of its
      // type.
      w.String(f.Message.empty() ? Describe(f.Type) : f.Message);
      w.EndObject();
      if (!r.FilePath.empty()) {
        w.Key("locations");
        WriteLocation(w, r.FilePath, f, base);
      }
      // notes needs an entry for each finding at the same positions as in results; no bounds are
      // checked here.
      if (notes != nullptr) WriteSarifResultExtras(w, (*notes)[ri][fi]);
      w.EndObject();
    }
  }
  w.EndArray();

  w.EndObject();
  w.EndArray();
  w.EndObject();
  out.push_back('\n');
  return out;
}

}  // namespace kavelo
