/*
 * Reads a TOML settings file and sorts its top-level keys: `exclude` and `disable` become lists of
 * strings, and any other key must name one of the caller's flags and is turned into the text that
 * flag would have on the command line. The first fault met ends the reading with an error, so a
 * caller never gets partial settings. Exclude patterns are compiled just to check them; the
 * settings carry their text.
 */
#include "project/project_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <optional>

#include "base/regular_file.h"
#include "filter/ignore_rules.h"
#include "gitview/git_patterns.h"

namespace kavelo {
namespace {

// A settings file is a page or two; this is far above any real one.
constexpr size_t kMaxProjectFileBytes = 1 << 20;

std::string Where(const std::string& path, const toml::source_region& at) {
  return path + ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column) + ": ";
}

// The strings of an array, or nullopt (with the first wrong element in *bad) when it is
// not an array of strings.
std::optional<std::vector<std::string>> Strings(const toml::node& node, const toml::node** bad) {
  const toml::array* array = node.as_array();
  *bad = &node;
  // *bad is the node itself by now, so a plain string in place of an array is reported where the
  // value stands.
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> out;
  for (const toml::node& element : *array) {
    const toml::value<std::string>* text = element.as_string();
    if (text == nullptr) {
      *bad = &element;
      return std::nullopt;
    }
    out.push_back(text->get());
  }
  return out;
}

}  // namespace

Result<ProjectSettings> ReadProjectFile(const std::string& path,
                                        std::span<const ProjectFlag> flags) {
  Result<std::string> text = ReadRegularFile(path, kMaxProjectFileBytes);
  if (!text) return Fail(text.error().Wrap("cannot read project file: "));
  toml::table table;
  // The parser reports syntax errors by throwing; they are turned into a failed Result here.
  try {
    table = toml::parse(*text, path);
  } catch (const toml::parse_error& error) {
    return Fail(Where(path, error.source()) + std::string(error.description()));
  }

  ProjectSettings settings;
  settings.path = path;
  for (const auto& [key, node] : table) {
    const std::string name(key.str());
    const std::string at = Where(path, key.source());
    // Tested before the flags, so a flag named "exclude" or "disable" could not be set from the
    // file.
    if (name == "exclude" || name == "disable") {
      const toml::node* bad = nullptr;
      std::optional<std::vector<std::string>> list = Strings(node, &bad);
      if (!list) {
        return Fail(Where(path, bad->source()) + "\"" + name + "\" must be an array of strings");
      }
      if (name == "disable") {
        settings.disable = std::move(*list);
        continue;
      }
      size_t bad_index = 0;
      Result<GitPatternList> compiled = GitPatternList::Compile(*list, &bad_index);
      if (!compiled) {
        // The index fits the array as well as the list, because Strings keeps every element in
        // order; as_array cannot be null once Strings has succeeded.
        return Fail(Where(path, (*node.as_array())[bad_index].source()) + "exclude: " +
                    compiled.error().message);
      }
      // Not an error: the file is still accepted and the person is told through a warning. The
      // shift by 10 turns bytes into KiB.
      if (compiled->unapplied() > 0) {
        settings.warnings.push_back(path + ": exclude: " + std::to_string(compiled->unapplied()) +
                                    " wildcard patterns past the first " +
                                    std::to_string(kMaxWildcardPatternBytes >> 10) +
                                    " KiB of them are not applied");
      }
      settings.exclude = std::move(*list);
      continue;
    }
    auto flag = std::find_if(flags.begin(), flags.end(),
                             [&](const ProjectFlag& f) { return f.name == name; });
    // An unknown key is placed at the key, a wrong value at the value: in `verbose = "yes"` the
    // fault is at column 11.
    if (flag == flags.end()) return Fail(at + "unknown key \"" + name + "\"");
    const std::string value_at = Where(path, node.source());
    if (flag->is_bool) {
      const toml::value<bool>* b = node.as_boolean();
      // Nothing is converted: the string "true" is refused as well.
      if (b == nullptr) return Fail(value_at + "\"" + name + "\" must be true or false");
      settings.flags.emplace_back(name, b->get() ? "true" : "false");
    } else if (const toml::value<std::string>* s = node.as_string(); s != nullptr) {
      // Taken as written; whether the flag accepts the value is not checked here.
      settings.flags.emplace_back(name, s->get());
    } else if (const toml::value<int64_t>* n = node.as_integer(); n != nullptr) {
      // 75 becomes "75", while 7.5 is neither a string nor an integer and fails below.
      settings.flags.emplace_back(name, std::to_string(n->get()));
    } else {
      return Fail(value_at + "\"" + name + "\" must be a string or a whole number");
    }
  }
  return settings;
}

}  // namespace kavelo
