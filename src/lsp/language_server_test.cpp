/*
 * Tests the language server end to end: it runs on its own thread behind two pipes while the test
 * plays the client through an LspStream. One table-driven test feeds it bad or unusual input and
 * checks that it still answers afterwards; the others cover frames arriving in pieces, the
 * initialize answer, the order of phases and the final status. Tests that check the status call
 * Finish, which ends the input, drains the output and joins the thread before the result is read.
 */
#include "lsp/language_server.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/lsp_stream.h"

namespace kavelo {
namespace {

using testing::LspStream;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kWait = 10s;

// The server on a thread of the test, over two pipes.
class ServerOnPipes {
 public:
  explicit ServerOnPipes(ServerOptions options) : options_(std::move(options)) {
    if (::pipe(to_server_) != 0 || ::pipe(from_server_) != 0) return;
    // Started in the constructor's body, when all members exist, including result_, which the
    // thread writes and which is declared after thread_.
    thread_ = std::thread([this] {
      // Once the server returns, the thread closes the output's write end; without that the test's
      // side would never see the end of the output.
      result_ = RunLanguageServer(to_server_[0], from_server_[1], options_);
      ::close(from_server_[1]);
    });
    stream_.emplace(to_server_[1], from_server_[0]);
  }
  // The input must end before the join, or a server blocked in read would never return. The read
  // end of its output closes after the join, so a server still writing does not hit a closed pipe.
  ~ServerOnPipes() {
    EndInput();
    if (thread_.joinable()) thread_.join();
    for (int fd : {to_server_[0], from_server_[0]}) ::close(fd);
  }

  LspStream& stream() { return *stream_; }
  void EndInput() {
    if (to_server_[1] >= 0) ::close(to_server_[1]);
    // Finish and the destructor both call this; the -1 keeps the second call from closing a number
    // that may by then belong to another file.
    to_server_[1] = -1;
  }
  // How the server ended, once its output has ended.
  const Status& Finish() {
    EndInput();
    // The output is drained before the join, since a server blocked on a full pipe could not
    // finish.
    stream_->ReadToEnd(kWait);
    // The join orders the thread's write to result_ before the read below, and leaves the
    // destructor nothing to join.
    thread_.join();
    return result_;
  }

 private:
  ServerOptions options_;
  int to_server_[2] = {-1, -1};
  int from_server_[2] = {-1, -1};
  std::thread thread_;
  std::optional<LspStream> stream_;
  Status result_;
};

ServerOptions SmallServer() {
  ServerOptions options;
  options.version = "9.9.9";
  // Small enough that the table's body with 5000 spaces goes over the bound.
  options.max_message_bytes = 4096;
  return options;
}

// The size counts bytes, not characters: "17" becomes "Content-Length: 2", a blank line and 17.
std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void Initialize(LspStream& stream) {
  ASSERT_TRUE(stream.Request(1, "initialize", {{"processId", nullptr}, {"capabilities", Json::object()}}));
  std::optional<Json> answer = stream.AnswerTo(1, kWait);
  ASSERT_TRUE(answer) << "no answer to initialize";
  ASSERT_TRUE((*answer)["result"].contains("capabilities")) << answer->dump();
}

// Each case sends its bytes to an initialized server, then a request for a method that
// does not exist. Whatever the bytes were, the server must go on and answer that
// request with -32601; before it, it must have answered exactly the errors listed (id
// and code), and nothing else but log messages.
struct ProtocolCase {
  const char* name;
  std::string input;
  std::vector<std::pair<Json, int>> errors;
};

TEST(LanguageServerProtocol, AnswersOrDropsWhatItCannotTakeAndGoesOn) {
  const std::string big(5000, ' ');
  // Rows with an empty list are either dropped by the reader or parsed as a notification or
  // response, which gets no answer. After a bad header the reader skips to the next
  // Content-Length, which is the probe's. The last row writes its own header, so its 45 must match
  // the body's byte count.
  const std::vector<ProtocolCase> cases = {
      {"invalid JSON", Framed("{\"jsonrpc\":\"2.0\",\"id\":3,"), {{nullptr, -32700}}},
      {"a body that is not UTF-8 JSON", Framed("\xff\xfe"), {{nullptr, -32700}}},
      {"a batch", Framed(R"([{"jsonrpc":"2.0","id":4,"method":"shutdown"}])"), {{nullptr, -32600}}},
      {"not an object", Framed("17"), {{nullptr, -32600}}},
      {"no method", Framed(R"({"jsonrpc":"2.0","id":5})"), {{5, -32600}}},
      {"wrong version", Framed(R"({"jsonrpc":"1.0","id":6,"method":"shutdown"})"), {{6, -32600}}},
      {"method not a string", Framed(R"({"jsonrpc":"2.0","id":"s","method":7})"), {{"s", -32600}}},
      {"params not structured", Framed(R"({"jsonrpc":"2.0","id":8,"method":"x","params":3})"),
       {{8, -32600}}},
      {"an id of the wrong type", Framed(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"),
       {{nullptr, -32600}}},
      {"an unknown request", Framed(R"({"jsonrpc":"2.0","id":9,"method":"kavelo/frob"})"),
       {{9, -32601}}},
      {"an unknown notification", Framed(R"({"jsonrpc":"2.0","method":"kavelo/frob"})"), {}},
      {"a response to nothing", Framed(R"({"jsonrpc":"2.0","id":99,"result":null})"), {}},
      {"Content-Length not a number", "Content-Length: 1x\r\n\r\n{}", {}},
      {"a header line without a colon", "Content-Length 2\r\n\r\n{}", {}},
      {"no Content-Length", "Content-Type: application/vscode-jsonrpc\r\n\r\n{}", {}},
      {"two Content-Lengths that differ", "Content-Length: 2\r\nContent-Length: 3\r\n\r\n{}", {}},
      {"an endless header line", std::string(10000, 'x'), {}},
      {"an oversized Content-Length with no body", "Content-Length: 99999999999999\r\n\r\n", {}},
      {"a body over the bound", Framed("{\"jsonrpc\":\"2.0\",\"id\":10,\"method\":\"x\",\"p\":\"" + big + "\"}"),
       {}},
      {"junk between frames", "\r\n\r\nhello\r\n", {}},
      {"headers in other letter case, bare line ends, another header",
       "content-length: 45\nContent-Type: application/vscode-jsonrpc; charset=utf-8\n\n"
       R"({"jsonrpc":"2.0","id":11,"method":"kavelo/x"})",
       {{11, -32601}}},
  };
  for (const ProtocolCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServerOnPipes server(SmallServer());
    LspStream& stream = server.stream();
    Initialize(stream);
    // Marks where this case's messages start, leaving out those seen during initialize.
    const size_t before = stream.seen().size();
    ASSERT_TRUE(stream.SendRaw(c.input));
    // The string id keeps the probe's answer apart from the cases' own ids.
    ASSERT_TRUE(stream.Request("probe", "kavelo/unknown"));
    std::optional<Json> probe = stream.AnswerTo("probe", kWait);
    ASSERT_TRUE(probe) << "the server did not go on";
    EXPECT_EQ((*probe)["error"]["code"], -32601);

    std::vector<std::pair<Json, int>> errors;
    // The bound leaves out the last message, where the probe's answer is expected: with before at
    // 1 and 3 messages seen, only index 1 is checked.
    for (size_t i = before; i + 1 < stream.seen().size(); i++) {
      const Json& m = stream.seen()[i];
      if (m.value("method", "") == "window/logMessage") continue;
      // Must come before the lookups below, because [] on a const Json is undefined for a missing
      // key.
      ASSERT_TRUE(m.contains("error")) << "unexpected message: " << m.dump();
      errors.emplace_back(m["id"], m["error"]["code"].get<int>());
    }
    // Compares count and order as well as values, so an extra or repeated error fails the case.
    EXPECT_EQ(errors, c.errors);
    ASSERT_TRUE(stream.Request(2, "shutdown", nullptr));
    ASSERT_TRUE(stream.AnswerTo(2, kWait));
    ASSERT_TRUE(stream.Notify("exit"));
    EXPECT_TRUE(server.Finish()) << "exit after shutdown must succeed";
    // Checked after Finish, when the server can write no more.
    EXPECT_EQ(stream.garbage(), "") << "the server wrote something that is not a frame";
  }
}

TEST(LanguageServerProtocol, FramesSplitAnywhereAreReadWhole) {
  ServerOnPipes server(SmallServer());
  LspStream& stream = server.stream();
  Initialize(stream);
  const std::string frame = Framed(R"({"jsonrpc":"2.0","id":12,"method":"kavelo/x"})");
  // One byte per write lets a read end anywhere, even between \r and \n or inside the length. The
  // yield makes such splits likely but does not force them.
  for (char c : frame) {
    ASSERT_TRUE(stream.SendRaw(std::string(1, c)));
    std::this_thread::yield();
  }
  std::optional<Json> answer = stream.AnswerTo(12, kWait);
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["error"]["code"], -32601);
}

TEST(LanguageServerLifecycle, AnswersInitializeWithItsCapabilities) {
  ServerOnPipes server(SmallServer());
  LspStream& stream = server.stream();
  ASSERT_TRUE(stream.Request(1, "initialize", {{"capabilities", Json::object()}}));
  std::optional<Json> answer = stream.AnswerTo(1, kWait);
  ASSERT_TRUE(answer);
  const Json& result = (*answer)["result"];
  // The extra parentheses are needed because the macro would otherwise split its arguments at the
  // commas inside the braces.
  EXPECT_EQ(result["serverInfo"], (Json{{"name", "kavelo"}, {"version", "9.9.9"}}));
  EXPECT_EQ(result["capabilities"]["positionEncoding"], "utf-16");
}

TEST(LanguageServerLifecycle, RequestsOutsideTheRunningPhaseAreRefused) {
  ServerOnPipes server(SmallServer());
  LspStream& stream = server.stream();
  // shutdown is a registered method, so the phase check refuses it with -32002; an unknown method
  // would get -32601.
  ASSERT_TRUE(stream.Request(1, "shutdown", nullptr));
  std::optional<Json> early = stream.AnswerTo(1, kWait);
  ASSERT_TRUE(early);
  EXPECT_EQ((*early)["error"]["code"], -32002);

  // The refusal left the phase unchanged, so initialize still succeeds.
  Initialize(stream);
  ASSERT_TRUE(stream.Request(2, "initialize", {{"capabilities", Json::object()}}));
  std::optional<Json> twice = stream.AnswerTo(2, kWait);
  ASSERT_TRUE(twice);
  EXPECT_EQ((*twice)["error"]["code"], -32600);

  ASSERT_TRUE(stream.Request(3, "shutdown", nullptr));
  std::optional<Json> shutdown = stream.AnswerTo(3, kWait);
  ASSERT_TRUE(shutdown);
  EXPECT_TRUE((*shutdown)["result"].is_null());
  // The first shutdown was accepted, so the same request now meets the shut-down check and gets
  // -32600.
  ASSERT_TRUE(stream.Request(4, "shutdown", nullptr));
  std::optional<Json> late = stream.AnswerTo(4, kWait);
  ASSERT_TRUE(late);
  EXPECT_EQ((*late)["error"]["code"], -32600);
}

TEST(LanguageServerLifecycle, EndsWithAnErrorUnlessExitFollowsShutdown) {
  {
    ServerOnPipes server(SmallServer());
    Initialize(server.stream());
    ASSERT_TRUE(server.stream().Notify("exit"));
    const Status& result = server.Finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "exit before shutdown");
  }
  {
    ServerOnPipes server(SmallServer());
    Initialize(server.stream());
    // No exit was sent, so it is Finish closing the pipe that ends the server, at a frame
    // boundary.
    const Status& result = server.Finish();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the client's input ended before exit");
  }
}

}  // namespace
}  // namespace kavelo
