#ifndef KAVELO_CLI_COMMAND_LINE_H_
#define KAVELO_CLI_COMMAND_LINE_H_

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"

namespace kavelo {

// A small command-line layer: an application with ordered commands, each with ordered
// boolean and text flags. Flags come only before the first positional argument of a
// command, take one or two dashes, and "--" ends them (and is dropped). A text flag
// takes "--name=value" or "--name value"; a boolean flag takes no separate argument
// but accepts "--name=false".
struct FlagSpec {
  std::string name;
  bool is_bool = false;
  std::string usage;
  std::string default_value;  // text flags only
};

// What an action sees of its invocation.
class CommandContext {
 public:
  // False when the flag was not given.
  bool Bool(const std::string& name) const;
  // The flag's default when it was not given.
  std::string String(const std::string& name) const;
  // Whether the flag was written on the command line (even with an empty value) or
  // supplied.
  bool Given(const std::string& name) const { return given_.count(name) != 0; }
  // Whether the flag was written on the command line itself.
  bool OnCommandLine(const std::string& name) const {
    return given_.count(name) != 0 && supplied_.count(name) == 0;
  }
  const std::vector<std::string>& Args() const { return args_; }

  // The flags the command declares, so that settings from elsewhere (a project file)
  // can be checked against them by name.
  const std::vector<FlagSpec>& Flags() const { return *flags_; }

  // Gives a declared flag that the command line did not give the value `value` (the
  // command line's text form: "true" or "false" for a boolean), as though it had been
  // written: the command line wins. False for an undeclared or already given flag.
  bool Supply(const std::string& name, const std::string& value);

 private:
  friend class CommandLine;
  std::map<std::string, std::string> values_;
  std::set<std::string> given_;
  std::set<std::string> supplied_;
  std::vector<std::string> args_;
  const std::vector<FlagSpec>* flags_ = &kNoFlags;
  static const std::vector<FlagSpec> kNoFlags;
};

struct CommandSpec {
  std::string name;
  std::string usage;
  std::function<Status(const CommandContext&)> action;
  std::vector<FlagSpec> flags;
};

struct AppSpec {
  std::string name;
  std::string usage;
  std::vector<CommandSpec> commands;
  // Prints the version for "--version" (one or two dashes) before any command.
  std::function<void()> print_version;
};

// How a run ended: the exit status, and the error that the shell must print (if any).
// An action's error ends the run with 1, or with 2 when it is of kind kGate.
struct RunOutcome {
  int exit_status = 0;
  std::optional<Error> error;
};

class CommandLine {
 public:
  explicit CommandLine(AppSpec app) : app_(std::move(app)) {}

  // Runs the command that args (without the program name) select. Help and usage
  // errors are written here (help and "Incorrect Usage:" blocks on stdout, the unknown
  // command message on stderr); an action's error is handed back unchanged.
  RunOutcome Run(const std::vector<std::string>& args) const;

  std::string AppHelp() const;
  std::string CommandHelp(const CommandSpec& command) const;

 private:
  const CommandSpec* Find(const std::string& name) const;
  RunOutcome RunCommand(const CommandSpec& command, const std::vector<std::string>& args) const;

  AppSpec app_;
};

}  // namespace kavelo

#endif  // KAVELO_CLI_COMMAND_LINE_H_
