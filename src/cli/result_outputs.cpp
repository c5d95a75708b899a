/*
 * Reads the flags that say where results go and which gates judge them. The table from
 * ResultFileFormats drives both the declaring and the reading of the file flags, so a format added
 * there is covered by both without a change here.
 */
#include "cli/result_outputs.h"

#include <optional>
#include <string>

namespace kavelo {
namespace {

// Has three outcomes: an empty optional when the flag is absent, an error when its value is empty,
// and otherwise the text.
Result<std::optional<std::string>> OptionalText(const CommandContext& ctx, const std::string& flag,
                                                const std::string& what) {
  if (!ctx.Given(flag)) return std::optional<std::string>();
  std::string value = ctx.String(flag);
  if (value.empty()) return Fail("--" + flag + " needs " + what);
  return std::optional<std::string>(std::move(value));
}

}  // namespace

std::vector<FlagSpec> ResultFileFlags() {
  std::vector<FlagSpec> flags;
  for (const ResultFileFormat& format : ResultFileFormats()) {
    flags.push_back({std::string(format.flag), false, std::string(format.usage), ""});
  }
  return flags;
}

Result<ResultOutputs> ReadResultOutputs(const CommandContext& ctx) {
  ResultOutputs outputs;
  for (const ResultFileFormat& format : ResultFileFormats()) {
    auto path = OptionalText(ctx, std::string(format.flag), "a file name");
    if (!path) return Fail(path.error());
    // Keeps a pointer to the table's entry, not a copy, so the entry must outlive `outputs`;
    // OutputFiles reads the flag name through it.
    if (*path) outputs.files.push_back({&format, std::move(**path)});
  }
  auto failOn = OptionalText(ctx, "fail-on", "a severity: low, medium, high or critical");
  if (!failOn) return Fail(failOn.error());
  auto failUnder = OptionalText(ctx, "fail-under", "a score from 0 to 100");
  if (!failUnder) return Fail(failUnder.error());
  Result<Gates> gates = ParseGates(*failOn, *failUnder);
  if (!gates) return Fail(gates.error());
  outputs.gates = *gates;
  return outputs;
}

std::vector<OutputFile> OutputFiles(const ResultOutputs& outputs) {
  std::vector<OutputFile> files;
  for (const ResultFile& file : outputs.files) files.push_back({std::string(file.format->flag), file.path});
  return files;
}

}  // namespace kavelo
