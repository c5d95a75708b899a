/*
 * Turns a message body into a checked RpcMessage, or into an RpcFailure carrying what an error
 * answer needs, and builds the bodies the server sends. The checks run from the outside in, from
 * JSON syntax to the type of the params, and the first to fail decides the answer.
 */
#include "lsp/json_rpc.h"

namespace kavelo {
namespace {

// The -1 keeps the output on one line. The replace handler matters because the library's default
// one throws on invalid UTF-8.
std::string Dump(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

RpcFailure Invalid(Json id, std::string why) {
  return RpcFailure{std::move(id), rpc_error::kInvalidRequest, "invalid request: " + std::move(why)};
}

bool IsId(const Json& id) { return id.is_number() || id.is_string() || id.is_null(); }

}  // namespace

std::variant<RpcMessage, RpcFailure> ReadRpcMessage(std::string_view body) {
  Json message;
  try {
    message = Json::parse(body);
  } catch (const Json::exception& e) {
    return RpcFailure{nullptr, rpc_error::kParseError, std::string("parse error: ") + e.what()};
  }
  if (message.is_array()) return Invalid(nullptr, "batches are not supported");
  if (!message.is_object()) return Invalid(nullptr, "a message is a JSON object");
  // The id is echoed in the answer whenever it can be read, so the client can match
  // even an error to its request.
  const auto id = message.find("id");
  const bool has_id = id != message.end();
  // A missing id and an unusable one both become null here, so later steps need has_id to tell a
  // request from a notification.
  Json answer_id = has_id && IsId(*id) ? *id : Json(nullptr);
  const auto version = message.find("jsonrpc");
  if (version == message.end() || *version != "2.0") {
    return Invalid(answer_id, "\"jsonrpc\" must be \"2.0\"");
  }
  if (has_id && !IsId(*id)) return Invalid(nullptr, "\"id\" must be a number, a string or null");

  RpcMessage out;
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response needs an id as well as a result or an error: {"jsonrpc":"2.0","id":5} falls
    // through to the failure below. The result itself is not kept.
    if (has_id && (message.contains("result") || message.contains("error"))) {
      out.kind = RpcMessage::Kind::kResponse;
      out.id = answer_id;
      return out;
    }
    return Invalid(answer_id, "no \"method\"");
  }
  if (!method->is_string()) return Invalid(answer_id, "\"method\" must be a string");
  const auto params = message.find("params");
  // Null is taken as absent: clients send "params": null with shutdown and exit.
  if (params != message.end() && !params->is_null() && !params->is_object() &&
      !params->is_array()) {
    return Invalid(answer_id, "\"params\" must be an object or an array");
  }
  // The key's presence decides, not its value: "id": null makes a request, answered with a null
  // id.
  out.kind = has_id ? RpcMessage::Kind::kRequest : RpcMessage::Kind::kNotification;
  out.id = answer_id;
  out.method = method->get<std::string>();
  if (params != message.end() && !params->is_null()) out.params = std::move(*params);
  return out;
}

std::string RpcResult(const Json& id, const Json& result) {
  return Dump(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string RpcError(const Json& id, int code, std::string_view message) {
  return Dump(Json{{"jsonrpc", "2.0"},
                   {"id", id},
                   {"error", Json{{"code", code}, {"message", std::string(message)}}}});
}

std::string RpcNotification(std::string_view method, const Json& params) {
  return Dump(Json{{"jsonrpc", "2.0"}, {"method", std::string(method)}, {"params", params}});
}

}  // namespace kavelo
