#ifndef KAVELO_CLI_APP_H_
#define KAVELO_CLI_APP_H_

#include "cli/command_line.h"
#include "cli/environment.h"

namespace kavelo {

// The declaration of the kavelo application: its four commands and their flags.
// `env` is handed to every command and must outlive the application.
AppSpec KaveloApp(const Environment& env);

}  // namespace kavelo

#endif  // KAVELO_CLI_APP_H_
