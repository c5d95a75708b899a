/*
 * Finds the project file of an invocation, reads it against the flags it may set, and carries its
 * settings over. Both entry points go through ReadProject, so they choose the file, reject its
 * faults and print its warnings alike. They differ in what they take: one fills flags, exclusions
 * and disabled rules, the other the exclusions alone.
 */
#include "cli/project_settings.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "base/terminal_text.h"
#include "project/project_file.h"
#include "project/project_file_search.h"

namespace kavelo {
namespace {

// The flag that picks the file cannot sensibly be set by the file.
constexpr char kConfigFlag[] = "config";

// Cuts at the last slash: "/a/b.toml" gives "/a", "/b.toml" gives "/" rather than an empty string,
// and a bare "b.toml" gives ".".
std::string Folder(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The project file of the invocation, read against `flags` (the keys it may hold),
// or nullopt when there is none.
Result<std::optional<ProjectSettings>> ReadProject(const CommandContext& ctx, const std::string& cwd,
                                                   const std::vector<FlagSpec>& flags) {
  std::optional<std::string> file;
  // A file named by --config replaces the search; FindProjectFile is not consulted then.
  if (ctx.Given(kConfigFlag)) {
    if (ctx.String(kConfigFlag).empty()) return Fail("--config needs a file name");
    file = ctx.String(kConfigFlag);
  } else {
    file = FindProjectFile(cwd);
  }
  if (!file) return std::optional<ProjectSettings>();
  std::vector<ProjectFlag> keys;
  for (const FlagSpec& f : flags) {
    if (f.name != kConfigFlag) keys.push_back({f.name, f.is_bool});
  }
  Result<ProjectSettings> project = ReadProjectFile(*file, keys);
  if (!project) return Fail(project.error());
  // Said even with --json: files the project meant to keep out may be uploaded.
  for (const std::string& warning : project->warnings) {
    // Flushed first so that the warning does not overtake output still held in the standard output
    // buffer.
    std::fflush(stdout);
    std::fprintf(stderr, "⚠️  Warning: %s\n", VisibleText(warning).c_str());
  }
  return std::optional<ProjectSettings>(std::move(*project));
}

// Moves the exclude list out of `project`, so it must not be read there afterwards; the path is
// copied and stays usable.
void TakeExclude(ProjectSettings& project, ScanSettings* settings) {
  settings->exclude = std::move(project.exclude);
  settings->exclude_base = Folder(project.path);
  settings->exclude_source = project.path;
}

}  // namespace

Result<CommandContext> ApplyProjectFile(const CommandContext& ctx, const std::string& cwd,
                                        ScanSettings* settings) {
  Result<std::optional<ProjectSettings>> project = ReadProject(ctx, cwd, ctx.Flags());
  if (!project) return Fail(project.error());
  if (!*project) return ctx;
  CommandContext applied = ctx;
  for (const auto& [name, value] : (*project)->flags) applied.Supply(name, value);
  TakeExclude(**project, settings);
  // Adds to the rules already disabled in `settings`, whereas TakeExclude replaces the exclude
  // list.
  settings->disabled_rules.insert((*project)->disable.begin(), (*project)->disable.end());
  return applied;
}

Status ApplyProjectExclude(const CommandContext& ctx, const std::string& cwd,
                           const std::vector<FlagSpec>& scan_flags, ScanSettings* settings) {
  Result<std::optional<ProjectSettings>> project = ReadProject(ctx, cwd, scan_flags);
  if (!project) return Fail(project.error());
  if (*project) TakeExclude(**project, settings);
  return {};
}

}  // namespace kavelo
