#ifndef KAVELO_CLI_APP_H_
#define KAVELO_CLI_APP_H_

#include "cli/command_line.h"

namespace kavelo {

// The declaration of the kavelo application: its four commands and their flags.
AppSpec KaveloApp();

}  // namespace kavelo

#endif  // KAVELO_CLI_APP_H_
