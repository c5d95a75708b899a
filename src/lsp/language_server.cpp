/*
 * Runs the server's message loop: a frame is read, parsed, checked against the current phase and
 * passed to the handler registered for its method, which finishes before the next frame is read.
 * The phase moves one way, from starting through running to shut down, and decides which requests
 * are accepted. A message that cannot be taken is answered with an error or dropped, and the loop
 * goes on until exit or the end of the input.
 */
#include "lsp/language_server.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "base/terminal_text.h"
#include "lsp/frame_reader.h"
#include "lsp/frame_writer.h"
#include "lsp/json_rpc.h"

namespace kavelo {
namespace {

// window/logMessage and window/showMessage types.
constexpr int kMessageError = 1;

class LanguageServer {
 public:
  LanguageServer(int in_fd, int out_fd, const ServerOptions& options)
      : options_(options), reader_(in_fd, options.max_message_bytes), writer_(out_fd) {}

  Status Run();

 private:
  enum class Phase { kStarting, kRunning, kShutDown };
  using Handler = std::function<void(const RpcMessage&)>;

  void Take(const Frame& frame);
  void Handle(const RpcMessage& message);

  void Initialize(const RpcMessage& message);
  void Shutdown(const RpcMessage& message);

  void Send(const std::string& body);
  void Answer(const Json& id, const Json& result) { Send(RpcResult(id, result)); }
  void AnswerError(const Json& id, int code, const std::string& text) {
    Send(RpcError(id, code, text));
  }
  // A line on standard error and the same in the client's log.
  void Log(int type, const std::string& text);

  // Held by reference, so the options must outlive the server; RunLanguageServer's local object
  // meets this.
  const ServerOptions& options_;
  FrameReader reader_;
  FrameWriter writer_;
  Phase phase_ = Phase::kStarting;
  // Set by the exit handler and tested by Run before each read, so nothing after exit is read as a
  // message.
  bool exited_ = false;
  std::map<std::string, Handler> requests_;
  std::map<std::string, Handler> notifications_;
};

Status LanguageServer::Run() {
  // Both tables are filled before the first read, since Handle treats a method it does not find as
  // unknown.
  requests_["initialize"] = [this](const RpcMessage& m) { Initialize(m); };
  requests_["shutdown"] = [this](const RpcMessage& m) { Shutdown(m); };
  notifications_["initialized"] = [](const RpcMessage&) {};
  notifications_["exit"] = [this](const RpcMessage&) { exited_ = true; };

  while (!exited_) {
    Frame frame = reader_.Next();
    if (frame.kind == Frame::Kind::kEnd) {
      // A clean end has an empty problem and is not logged, but it still fails the run.
      if (!frame.problem.empty()) Log(kMessageError, frame.problem);
      return Fail("the client's input ended before exit");
    }
    Take(frame);
  }
  if (phase_ != Phase::kShutDown) return Fail("exit before shutdown");
  return {};
}

void LanguageServer::Take(const Frame& frame) {
  // Run has already dealt with kEnd, so what is left here is a malformed or an oversized frame.
  if (frame.kind != Frame::Kind::kMessage) {
    // Nothing of the message can be read, its id included, so there is nobody to
    // answer: the frame is dropped and reading goes on at the next header.
    Log(kMessageError, "dropped a frame: " + frame.problem);
    return;
  }
  std::variant<RpcMessage, RpcFailure> read = ReadRpcMessage(frame.body);
  if (const RpcFailure* failure = std::get_if<RpcFailure>(&read)) {
    AnswerError(failure->id, failure->code, failure->message);
    return;
  }
  Handle(std::get<RpcMessage>(read));
}

void LanguageServer::Handle(const RpcMessage& message) {
  switch (message.kind) {
    case RpcMessage::Kind::kResponse:
      // The server asks the client nothing that needs an answer.
      return;
    case RpcMessage::Kind::kNotification: {
      // Before initialize only exit counts; after shutdown too.
      if (phase_ != Phase::kRunning && message.method != "exit") return;
      // An unknown notification is dropped silently, as it has no id to answer.
      const auto handler = notifications_.find(message.method);
      if (handler != notifications_.end()) handler->second(message);
      return;
    }
    case RpcMessage::Kind::kRequest:
      break;
  }
  const auto handler = requests_.find(message.method);
  // The lookup comes before the phase checks, so an unknown method gets -32601 in every phase,
  // even before initialize.
  if (handler == requests_.end()) {
    AnswerError(message.id, rpc_error::kMethodNotFound, "method not found: " + message.method);
    return;
  }
  if (phase_ == Phase::kStarting && message.method != "initialize") {
    AnswerError(message.id, rpc_error::kServerNotInitialized, "the server is not initialized");
    return;
  }
  if (phase_ == Phase::kShutDown) {
    AnswerError(message.id, rpc_error::kInvalidRequest, "the server is shut down");
    return;
  }
  handler->second(message);
}

void LanguageServer::Initialize(const RpcMessage& message) {
  // Handle lets initialize through while the server is running, so a repeated one is refused here;
  // after shutdown, Handle refuses it first.
  if (phase_ != Phase::kStarting) {
    AnswerError(message.id, rpc_error::kInvalidRequest, "initialize was sent twice");
    return;
  }
  if (!message.params.is_object()) {
    AnswerError(message.id, rpc_error::kInvalidParams, "initialize needs its parameters");
    return;
  }
  // Failed parameters return above this line, so the client may send initialize again after
  // correcting them.
  phase_ = Phase::kRunning;
  const Json capabilities = {{"positionEncoding", "utf-16"}};
  Answer(message.id, {{"capabilities", capabilities},
                      {"serverInfo", {{"name", "kavelo"}, {"version", options_.version}}}});
}

void LanguageServer::Shutdown(const RpcMessage& message) {
  phase_ = Phase::kShutDown;
  Answer(message.id, nullptr);
}

// A failed write does not stop the loop. It is reported straight to standard error because Log
// itself calls Send, and on a broken writer the two would call each other without end.
void LanguageServer::Send(const std::string& body) {
  if (Status sent = writer_.Write(body); !sent) {
    std::fprintf(stderr, "kavelo lsp: %s\n", sent.error().message.c_str());
  }
}

// Only the standard error copy goes through VisibleText; the client gets the text as it is.
void LanguageServer::Log(int type, const std::string& text) {
  const std::string shown = VisibleText(text);
  std::fprintf(stderr, "kavelo lsp: %s\n", shown.c_str());
  Send(RpcNotification("window/logMessage", {{"type", type}, {"message", text}}));
}

}  // namespace

Status RunLanguageServer(int in_fd, int out_fd, const ServerOptions& options) {
  LanguageServer server(in_fd, out_fd, options);
  return server.Run();
}

}  // namespace kavelo
