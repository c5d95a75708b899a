#ifndef KAVELO_LSP_JSON_RPC_H_
#define KAVELO_LSP_JSON_RPC_H_

#include <string>
#include <string_view>
#include <variant>

#include "base/json_read.h"

namespace kavelo {

// The error codes of JSON-RPC 2.0 and the two the language server protocol adds.
namespace rpc_error {
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
inline constexpr int kServerNotInitialized = -32002;
}  // namespace rpc_error

// A message the client sent, read and checked.
struct RpcMessage {
  enum class Kind { kRequest, kNotification, kResponse };
  Kind kind = Kind::kNotification;
  Json id;  // requests and responses: a number, a string or null, as sent
  std::string method;
  Json params;  // an object or an array; null when absent
};

// What the client must be told of a message that could not be taken: the error and
// the id to answer with (null when the message's id could not be read).
struct RpcFailure {
  Json id;
  int code = 0;
  std::string message;
};

// Reads one message's body: -32700 for bytes that are not one JSON value, -32600 for a
// value that is not a request, notification or response of JSON-RPC 2.0 (batches
// included: the protocol has none).
std::variant<RpcMessage, RpcFailure> ReadRpcMessage(std::string_view body);

// The bodies of what the server sends. Text from outside (file names, the service's
// messages) may hold bytes that are not UTF-8: they go out as U+FFFD.
std::string RpcResult(const Json& id, const Json& result);
std::string RpcError(const Json& id, int code, std::string_view message);
std::string RpcNotification(std::string_view method, const Json& params);

}  // namespace kavelo

#endif  // KAVELO_LSP_JSON_RPC_H_
