#include "api/scan_request.h"

#include "base/json_writer.h"

namespace kavelo {

std::string WriteScanRequest(const ASTResult& ast, std::string_view path) {
  std::string out;
  out.reserve(ast.Nodes.size() + path.size() + 160);
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("files");
  w.BeginArray();
  w.BeginObject();
  w.Key("path");
  w.String(path);
  w.Key("language");
  w.String(ast.Language);
  w.Key("ast_nodes");
  if (ast.Nodes.empty()) {
    w.Null();
  } else {
    w.Raw(ast.Nodes);
  }
  if (ast.Metrics) {
    w.Key("metrics");
    w.BeginObject();
    w.Key("lines");
    w.Int(ast.Metrics->Lines);
    w.Key("functions");
    w.Int(ast.Metrics->Functions);
    w.Key("classes");
    w.Int(ast.Metrics->Classes);
    w.Key("size_bytes");
    w.Int(ast.Metrics->SizeBytes);
    w.EndObject();
  }
  w.EndObject();
  w.EndArray();
  w.EndObject();
  return out;
}

}  // namespace kavelo
