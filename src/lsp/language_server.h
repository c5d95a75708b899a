#ifndef KAVELO_LSP_LANGUAGE_SERVER_H_
#define KAVELO_LSP_LANGUAGE_SERVER_H_

#include "base/error.h"
#include "lsp/server_options.h"

namespace kavelo {

// Serves one editor over the language server protocol: messages are read from `in_fd`
// and answers, diagnostics and log messages written to `out_fd`, nothing else; the
// server's own log lines go to standard error. Returns once the client sends `exit` or
// the input ends: success after a `shutdown` request, else "exit before shutdown" or
// "the client's input ended before exit" (the protocol's exit status 1).
Status RunLanguageServer(int in_fd, int out_fd, const ServerOptions& options);

}  // namespace kavelo

#endif  // KAVELO_LSP_LANGUAGE_SERVER_H_
