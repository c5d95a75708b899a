/*
 * Turns an argument list into at most one command call and an exit status. Run settles help,
 * version and unknown words itself and passes the remaining arguments to RunCommand, which fills a
 * CommandContext with defaults, overlays the flags that SplitFlag takes apart and calls the
 * action. Flag values are kept as text throughout, and Bool and String read them back by name.
 * Unknown commands and help topics end with 3, usage errors with 1.
 */
#include "cli/command_line.h"

#include <cstdio>
#include <optional>

#include "cli/console.h"

namespace kavelo {
namespace {

constexpr char kHelpUsage[] = "show help";
constexpr char kVersionUsage[] = "print the version";

// Accepts just these spellings; mixed forms such as "tRUE" give nullopt, which RunCommand reports
// as a usage error.
std::optional<bool> ParseBool(const std::string& s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return std::nullopt;
}

// A flag argument split into its name and optional "=value".
struct FlagToken {
  std::string name;
  std::optional<std::string> value;
};

// Classifies one argument: positional (nullopt with *bad false), a flag, or bad syntax.
std::optional<FlagToken> SplitFlag(const std::string& arg, bool* bad) {
  *bad = false;
  // An empty argument and a lone "-" count as positional.
  if (arg.size() < 2 || arg[0] != '-') return std::nullopt;
  size_t dashes = arg[1] == '-' ? 2 : 1;
  std::string rest = arg.substr(dashes);
  // Rejects "---x" and "--=v". A bare "--" would land here too, which is why RunCommand tests for
  // it before splitting.
  if (rest.empty() || rest[0] == '-' || rest[0] == '=') {
    *bad = true;
    return std::nullopt;
  }
  FlagToken t;
  // Only the first "=" splits: "--name=a=b" gives the value "a=b", and "--name=" gives an empty
  // value, which differs from having none.
  size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    t.name = rest;
  } else {
    t.name = rest.substr(0, eq);
    t.value = rest.substr(eq + 1);
  }
  return t;
}

std::string Pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

}  // namespace

const std::vector<FlagSpec> CommandContext::kNoFlags;

bool CommandContext::Supply(const std::string& name, const std::string& value) {
  // given_ also holds names supplied earlier, so the first supplied value stays and a second
  // attempt returns false.
  if (given_.count(name) != 0) return false;
  bool declared = false;
  for (const FlagSpec& f : *flags_) declared = declared || f.name == name;
  if (!declared) return false;
  values_[name] = value;
  given_.insert(name);
  supplied_.insert(name);
  return true;
}

bool CommandContext::Bool(const std::string& name) const {
  auto it = values_.find(name);
  // Only the exact text "true" counts. RunCommand turns "1" or "T" into it, while Supply stores
  // its text unchanged.
  return it != values_.end() && it->second == "true";
}

std::string CommandContext::String(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? std::string() : it->second;
}

const CommandSpec* CommandLine::Find(const std::string& name) const {
  for (const CommandSpec& c : app_.commands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string CommandLine::AppHelp() const {
  std::string out = "NAME:\n   " + app_.name + " - " + app_.usage + "\n\n";
  out += "USAGE:\n   " + app_.name + " [global options] command [command options] [arguments...]\n\n";
  out += "COMMANDS:\n";
  // The built-in help row takes part in the alignment, so the column is at least as wide as "help,
  // h".
  size_t width = std::string("help, h").size();
  for (const CommandSpec& c : app_.commands) width = std::max(width, c.name.size());
  for (const CommandSpec& c : app_.commands) out += "   " + Pad(c.name, width) + "  " + c.usage + "\n";
  out += "   " + Pad("help, h", width) + "  Shows a list of commands or help for one command\n\n";
  out += "GLOBAL OPTIONS:\n   --help, -h  " + std::string(kHelpUsage) + "\n";
  if (app_.print_version) out += "   --version   " + std::string(kVersionUsage) + "\n";
  return out;
}

std::string CommandLine::CommandHelp(const CommandSpec& command) const {
  std::string out = "NAME:\n   " + app_.name + " " + command.name + " - " + command.usage + "\n\n";
  out += "USAGE:\n   " + app_.name + " " + command.name + " [command options] [arguments...]\n\n";
  out += "OPTIONS:\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const FlagSpec& f : command.flags) {
    if (f.is_bool) {
      rows.emplace_back("--" + f.name, f.usage + " (default: false)");
    } else if (f.default_value.empty()) {
      rows.emplace_back("--" + f.name + " value", f.usage);
    } else {
      rows.emplace_back("--" + f.name + " value", f.usage + " (default: \"" + f.default_value + "\")");
    }
  }
  rows.emplace_back("--help, -h", kHelpUsage);
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.first.size());
  for (const auto& r : rows) out += "   " + Pad(r.first, width) + "  " + r.second + "\n";
  return out;
}

RunOutcome CommandLine::Run(const std::vector<std::string>& args) const {
  if (args.empty()) {
    Print(AppHelp());
    return {};
  }
  const std::string& first = args[0];
  if (first == "-h" || first == "--help" || first == "-help" || first == "--h") {
    Print(AppHelp());
    return {};
  }
  // Without a print_version callback these words fall through to the flag branch below and are
  // reported as not defined.
  if (app_.print_version && (first == "--version" || first == "-version")) {
    app_.print_version();
    return {};
  }
  if (first == "help" || first == "h") {
    if (args.size() < 2) {
      Print(AppHelp());
      return {};
    }
    const CommandSpec* c = Find(args[1]);
    if (c == nullptr) {
      // stdout is buffered and stderr is not, so flushing first keeps the message after anything
      // already printed.
      std::fflush(stdout);
      std::fprintf(stderr, "No help topic for '%s'\n", args[1].c_str());
      return {3, std::nullopt};
    }
    Print(CommandHelp(*c));
    return {};
  }
  // The application has no other global flags, so anything with a dash that gets this far is an
  // error. A lone "-" or "--" goes on to the command lookup instead.
  if (first.size() > 1 && first[0] == '-' && first != "--") {
    bool bad = false;
    std::optional<FlagToken> t = SplitFlag(first, &bad);
    // For an argument with a dash and more characters, SplitFlag returns a token unless it sets
    // bad, so t has a value in the second case.
    std::string message = bad ? "bad flag syntax: " + first
                              : "flag provided but not defined: -" + t->name;
    Print("Incorrect Usage: " + message + "\n\n" + AppHelp());
    return {1, Error(message)};
  }
  const CommandSpec* command = Find(first);
  if (command == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "No help topic for '%s'\n", first.c_str());
    return {3, std::nullopt};
  }
  return RunCommand(*command, std::vector<std::string>(args.begin() + 1, args.end()));
}

RunOutcome CommandLine::RunCommand(const CommandSpec& command,
                                   const std::vector<std::string>& args) const {
  CommandContext ctx;
  ctx.flags_ = &command.flags;
  for (const FlagSpec& f : command.flags) {
    // Boolean flags get no entry; Bool reads a missing one as false.
    if (!f.is_bool) ctx.values_[f.name] = f.default_value;
  }
  auto usage_error = [&](const std::string& message) {
    Print("Incorrect Usage: " + message + "\n\n" + CommandHelp(command));
    return RunOutcome{1, Error(message)};
  };

  size_t i = 0;
  for (; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // Steps over the "--" itself, so that it does not end up among the positional arguments.
      i++;
      break;
    }
    bool bad = false;
    std::optional<FlagToken> t = SplitFlag(arg, &bad);
    if (bad) return usage_error("bad flag syntax: " + arg);
    if (!t) break;  // the first positional argument ends the flags
    // Help ends the run with status 0 without calling the action, but a faulty flag before it is
    // reported first.
    if (t->name == "h" || t->name == "help") {
      Print(CommandHelp(command));
      return {};
    }
    const FlagSpec* declared = nullptr;
    for (const FlagSpec& f : command.flags) {
      if (f.name == t->name) declared = &f;
    }
    if (declared == nullptr) return usage_error("flag provided but not defined: -" + t->name);
    // Marked as given whatever its value, so "--name=false" also keeps Supply from changing the
    // flag.
    ctx.given_.insert(declared->name);
    if (declared->is_bool) {
      bool v = true;
      if (t->value) {
        std::optional<bool> parsed = ParseBool(*t->value);
        if (!parsed) {
          return usage_error("invalid boolean value \"" + *t->value + "\" for -" + t->name +
                             ": parse error");
        }
        v = *parsed;
      }
      ctx.values_[declared->name] = v ? "true" : "false";
    } else if (t->value) {
      ctx.values_[declared->name] = *t->value;
    } else {
      if (i + 1 >= args.size()) return usage_error("flag needs an argument: -" + t->name);
      // The next argument is taken whatever it looks like: in "--output --json", "--json" becomes
      // the value of output and is not parsed as a flag.
      ctx.values_[declared->name] = args[++i];
    }
  }
  // i is now the first positional argument or the end. For "--verbose src --json", with verbose a
  // boolean flag, i is 1 and args_ becomes "src" and "--json".
  ctx.args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());

  Status status = command.action(ctx);
  // Only a kGate error yields 2, which lets a calling script tell it from an ordinary failure.
  if (!status) return {status.error().kind == ErrorKind::kGate ? 2 : 1, status.error()};
  return {};
}

}  // namespace kavelo
