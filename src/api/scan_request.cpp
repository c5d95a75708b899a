/*
 * Builds the body once as a single string with a gap where the node map belongs, then cuts it at
 * the gap into head and tail. The whole-body writer goes through the same split and joins the
 * three pieces, so both ways of sending give the same bytes.
 */
#include "api/scan_request.h"

#include "base/json_writer.h"

namespace kavelo {

ScanRequestParts WriteScanRequestParts(std::string_view path, std::string_view language,
                                       bool has_map, const std::optional<FileMetrics>& metrics) {
  std::string out;
  JsonWriter w(&out);
  w.BeginObject();
  w.Key("files");
  w.BeginArray();
  w.BeginObject();
  w.Key("path");
  w.String(path);
  w.Key("language");
  w.String(language);
  w.Key("ast_nodes");
  const size_t map_at = out.size();
  if (has_map) {
    // The empty value takes the map's place, so the tail then opens with the comma before
    // "metrics", or with the closing brackets.
    w.Raw("");
  } else {
    w.Null();
  }
  if (metrics) {
    w.Key("metrics");
    w.BeginObject();
    w.Key("lines");
    w.Int(metrics->Lines);
    w.Key("functions");
    w.Int(metrics->Functions);
    w.Key("classes");
    w.Int(metrics->Classes);
    w.Key("size_bytes");
    w.Int(metrics->SizeBytes);
    w.EndObject();
  }
  w.EndObject();
  w.EndArray();
  w.EndObject();
  ScanRequestParts parts;
  // The tail is copied before the resize drops it from `out`; the other order would lose it. With
  // no map and no metrics it is `null}]}`.
  parts.tail = out.substr(map_at);
  out.resize(map_at);
  parts.head = std::move(out);
  return parts;
}

std::string WriteScanRequest(const ASTResult& ast, std::string_view path) {
  ScanRequestParts parts =
      WriteScanRequestParts(path, ast.Language, !ast.Nodes.empty(), ast.Metrics);
  std::string out;
  out.reserve(parts.head.size() + ast.Nodes.size() + parts.tail.size());
  out.append(parts.head).append(ast.Nodes).append(parts.tail);
  return out;
}

}  // namespace kavelo
