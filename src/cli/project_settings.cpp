#include "cli/project_settings.h"

#include <optional>
#include <vector>

#include "project/project_file.h"
#include "project/project_file_search.h"

namespace kavelo {
namespace {

// The flag that picks the file cannot sensibly be set by the file.
constexpr char kConfigFlag[] = "config";

std::string Folder(const std::string& file) {
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

}  // namespace

Result<CommandContext> ApplyProjectFile(const CommandContext& ctx, const std::string& cwd,
                                        ScanSettings* settings) {
  std::optional<std::string> file;
  if (ctx.Given(kConfigFlag)) {
    if (ctx.String(kConfigFlag).empty()) return Fail("--config needs a file name");
    file = ctx.String(kConfigFlag);
  } else {
    file = FindProjectFile(cwd);
  }
  if (!file) return ctx;

  std::vector<ProjectFlag> flags;
  for (const FlagSpec& f : ctx.Flags()) {
    if (f.name != kConfigFlag) flags.push_back({f.name, f.is_bool});
  }
  Result<ProjectSettings> project = ReadProjectFile(*file, flags);
  if (!project) return Fail(project.error());

  CommandContext applied = ctx;
  for (const auto& [name, value] : project->flags) applied.Supply(name, value);
  settings->exclude = std::move(project->exclude);
  settings->exclude_base = Folder(*file);
  settings->exclude_source = *file;
  settings->disabled_rules.insert(project->disable.begin(), project->disable.end());
  return applied;
}

}  // namespace kavelo
