#ifndef KAVELO_SERVICE_TEST_NODE_MAPS_H_
#define KAVELO_SERVICE_TEST_NODE_MAPS_H_

// Small hand-made node maps for the service's tests.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelo::testing {

using Json = nlohmann::json;

// A node on one line (or from line to end_line) with children.
inline Json N(std::string type, int line, int column, int end_line, int end_column,
              std::vector<Json> children = {}) {
  Json n = {{"type", std::move(type)},   {"start_line", line},     {"start_column", column},
            {"end_line", end_line},      {"end_column", end_column}, {"content", nullptr}};
  if (!children.empty()) n["children"] = std::move(children);
  return n;
}

// A leaf that carries text, such as an identifier or a number.
inline Json Text(std::string type, std::string content, int line = 1, int column = 1) {
  Json n = N(std::move(type), line, column, line, column + static_cast<int>(content.size()));
  n["content"] = std::move(content);
  return n;
}

inline Json Named(Json node, std::string name) {
  node["name"] = std::move(name);
  return node;
}

// A submission of one file; lines < 0 sends no metrics.
inline std::string RequestBody(const std::string& language, const Json& ast_nodes, int lines = -1) {
  Json file = {{"path", "sample"}, {"language", language}, {"ast_nodes", ast_nodes}};
  if (lines >= 0) file["metrics"] = {{"lines", lines}, {"functions", 0}, {"classes", 0}, {"size_bytes", 0}};
  return Json{{"files", Json::array({file})}}.dump();
}

}  // namespace kavelo::testing

#endif  // KAVELO_SERVICE_TEST_NODE_MAPS_H_
