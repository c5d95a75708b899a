#include "ast/node_map.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "ast/visitor_common.h"
#include "base/json_writer.h"

namespace kavelo {
namespace {

constexpr std::array<std::string_view, 12> stringTypes = {
    "string",         "string_literal",       "string_content",       "string_fragment",
    "interpreted_string_literal", "raw_string_literal", "template_string", "quoted_string",
    "double_quoted_string", "single_quoted_string", "template_literal", "string_value"};
constexpr std::array<std::string_view, 5> commentTypes = {
    "comment", "line_comment", "block_comment", "documentation_comment", "doc_comment"};
constexpr std::array<std::string_view, 8> identifierTypes = {
    "identifier",          "field_identifier", "type_identifier", "function_identifier",
    "variable_name",       "property_name",    "method_name",     "class_name"};
constexpr std::array<std::string_view, 7> numericTypes = {
    "number", "integer", "float", "decimal", "int_literal", "float_literal", "numeric_literal"};

// Grammar type names are ASCII, so ASCII lower-casing is the whole of it.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

template <size_t N>
bool EqualsAny(std::string_view type, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), type) != list.end();
}

template <size_t N>
bool LowerContainsAny(std::string_view type, const std::array<std::string_view, N>& list) {
  std::string lower = AsciiLower(type);
  for (std::string_view entry : list) {
    if (lower.find(entry) != std::string::npos) return true;
  }
  return false;
}

enum class Content : unsigned char { kNull, kPlaceholder, kText };

// Everything the map needs to know about a node type, worked out once per grammar
// symbol instead of once per node.
struct TypeInfo {
  bool known = false;
  bool comment = false;
  bool function = false;
  Content content = Content::kNull;
  std::string type_tail;  // "type":"NAME"} with NAME escaped
};

class TypeTable {
 public:
  TypeTable(TSNode root, const LanguageVisitor* visitor)
      : infos_(ts_language_symbol_count(ts_tree_language(root.tree))), visitor_(visitor) {}

  const TypeInfo& Get(TSNode node) {
    TSSymbol symbol = ts_node_symbol(node);
    // The error symbols lie outside the grammar's table; they are rare.
    TypeInfo& info = symbol < infos_.size() ? infos_[symbol] : scratch_;
    if (!info.known || &info == &scratch_) Fill(&info, ts_node_type(node));
    return info;
  }

 private:
  void Fill(TypeInfo* info, std::string_view type) {
    info->known = true;
    info->function = visitor_ != nullptr && visitor_->IsFunctionDefinition(type);
    info->comment = false;
    if (isStringLiteral(type)) {
      info->content = Content::kPlaceholder;
    } else if (isComment(type)) {
      info->comment = true;
    } else if (isIdentifier(type) || isNumericLiteral(type)) {
      info->content = Content::kText;
    } else {
      info->content = Content::kNull;
    }
    info->type_tail = "\"type\":";
    AppendJsonString(&info->type_tail, type);
    info->type_tail.push_back('}');
  }

  std::vector<TypeInfo> infos_;
  TypeInfo scratch_;
  const LanguageVisitor* visitor_;
};

// Writes the fixed-shape parts of a node into a small buffer before one append.
class Chunk {
 public:
  template <size_t N>
  void Put(const char (&literal)[N]) {
    std::memcpy(p_, literal, N - 1);
    p_ += N - 1;
  }
  void Int(int64_t v) { p_ = std::to_chars(p_, p_ + 24, v).ptr; }
  void AppendTo(std::string* out) const { out->append(buf_, static_cast<size_t>(p_ - buf_)); }

 private:
  // The longest chunk is the start block: ~100 bytes of keys and six integers.
  char buf_[320];
  char* p_ = buf_;
};

struct Semantics {
  std::string name;
  std::vector<Parameter> parameters;
  std::string return_type;
  ComplexityMetrics complexity;
};

Semantics AskVisitor(const LanguageVisitor& visitor, TSNode node, std::string_view source) {
  Semantics s;
  s.name = visitor.ExtractFunctionName(node, source);
  s.parameters = visitor.ExtractParameters(node, source);
  s.return_type = visitor.ExtractReturnType(node, source);
  s.complexity = visitor.ExtractComplexity(node, source);
  // The count always describes the list that a second extraction gives.
  s.complexity.ParameterCount =
      static_cast<int64_t>(visitor.ExtractParameters(node, source).size());
  return s;
}

void AppendParameters(std::string* out, const std::vector<Parameter>& parameters) {
  out->append("\"parameters\":[");
  for (size_t i = 0; i < parameters.size(); i++) {
    const Parameter& p = parameters[i];
    if (i > 0) out->push_back(',');
    out->append("{\"name\":");
    AppendJsonString(out, p.Name);
    if (!p.Type.empty()) {
      out->append(",\"type\":");
      AppendJsonString(out, p.Type);
    }
    if (!p.DefaultValue.empty()) {
      out->append(",\"default_value\":");
      AppendJsonString(out, p.DefaultValue);
    }
    if (p.IsOptional) out->append(",\"is_optional\":true");
    out->push_back('}');
  }
  out->append("],");
}

class MapWriter {
 public:
  MapWriter(TSNode root, std::string_view source, const CoordinateConverter& coords,
            const LanguageVisitor* visitor, std::string* out)
      : source_(source), coords_(coords), visitor_(visitor), types_(root, visitor), out_(out) {}

  bool IsComment(TSNode node) { return types_.Get(node).comment; }

  // Opens the node's object; its children follow, then Leave writes its own members.
  void Enter(TSNode node) {
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      out_->append(parent.has_children ? "," : "\"children\":[");
      parent.has_children = true;
    }
    out_->push_back('{');
    frames_.push_back({coords_.calculateVisualColumn(ts_node_start_point(node), &columns_), false});
  }

  // Closes the node; returns false when that was the node the walk began with.
  bool Leave(TSNode node) {
    Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.has_children) out_->append("],");
    WriteMembers(node, frame.start_col);
    return !frames_.empty();
  }

 private:
  struct Frame {
    int64_t start_col;
    bool has_children;
  };

  void WriteMembers(TSNode node, int64_t start_col) {
    const TypeInfo& info = types_.Get(node);
    const uint32_t start_byte = ts_node_start_byte(node);
    const uint32_t end_byte = ts_node_end_byte(node);
    const TSPoint start = ts_node_start_point(node);
    const TSPoint end = ts_node_end_point(node);
    const int64_t end_col = coords_.calculateVisualColumn(end, &columns_);

    Semantics semantics;
    const bool function = info.function;
    if (function) {
      semantics = AskVisitor(*visitor_, node, source_);
      const ComplexityMetrics& c = semantics.complexity;
      if (c.CyclomaticComplexity > 0 || c.NestingDepth > 0) {
        Chunk chunk;
        chunk.Put("\"complexity\":{\"cyclomatic_complexity\":");
        chunk.Int(c.CyclomaticComplexity);
        chunk.Put(",\"nesting_depth\":");
        chunk.Int(c.NestingDepth);
        chunk.Put(",\"parameter_count\":");
        chunk.Int(c.ParameterCount);
        chunk.Put(",\"line_count\":");
        chunk.Int(c.LineCount);
        chunk.Put("},");
        chunk.AppendTo(out_);
      }
    }

    switch (info.content) {
      case Content::kNull:
        out_->append("\"content\":null,");
        break;
      case Content::kPlaceholder:
        out_->append("\"content\":\"\\u003cSTRING\\u003e\",");
        break;
      case Content::kText: {
        out_->append("\"content\":");
        size_t from = std::min<size_t>(start_byte, source_.size());
        size_t to = std::clamp<size_t>(end_byte, from, source_.size());
        AppendJsonString(out_, source_.substr(from, to - from));
        out_->push_back(',');
        break;
      }
    }

    Chunk ends;
    ends.Put("\"end_byte\":");
    ends.Int(end_byte);
    ends.Put(",\"end_column\":");
    ends.Int(end_col);
    ends.Put(",\"end_line\":");
    ends.Int(static_cast<int64_t>(end.row) + 1);
    ends.Put(",\"end_point\":{\"column\":");
    ends.Int(end.column);
    ends.Put(",\"row\":");
    ends.Int(end.row);
    ends.Put("},");
    ends.AppendTo(out_);

    if (function) {
      if (!semantics.name.empty()) {
        out_->append("\"name\":");
        AppendJsonString(out_, semantics.name);
        out_->push_back(',');
      }
      if (!semantics.parameters.empty()) AppendParameters(out_, semantics.parameters);
      if (!semantics.return_type.empty()) {
        out_->append("\"return_type\":");
        AppendJsonString(out_, semantics.return_type);
        out_->push_back(',');
      }
    }

    Chunk starts;
    if (info.content == Content::kPlaceholder) starts.Put("\"sanitized\":true,");
    starts.Put("\"start_byte\":");
    starts.Int(start_byte);
    starts.Put(",\"start_column\":");
    starts.Int(start_col);
    starts.Put(",\"start_line\":");
    starts.Int(static_cast<int64_t>(start.row) + 1);
    starts.Put(",\"start_point\":{\"column\":");
    starts.Int(start.column);
    starts.Put(",\"row\":");
    starts.Int(start.row);
    starts.Put("},");
    starts.AppendTo(out_);
    out_->append(info.type_tail);
  }

  std::string_view source_;
  const CoordinateConverter& coords_;
  const LanguageVisitor* visitor_;
  TypeTable types_;
  std::string* out_;
  std::vector<Frame> frames_;
  // Start points come in pre-order and end points in post-order, which together run
  // through the source front to back: one shared cursor keeps columns linear.
  ColumnCursor columns_;
};

// Moves the cursor to the first node at or after its position, among the siblings,
// that is not a comment. False when there is none.
bool SkipComments(TreeCursor* cursor, MapWriter* writer) {
  while (writer->IsComment(cursor->Current())) {
    if (!cursor->NextSibling()) return false;
  }
  return true;
}

}  // namespace

bool isStringLiteral(std::string_view type) { return EqualsAny(type, stringTypes); }
bool isComment(std::string_view type) { return LowerContainsAny(type, commentTypes); }
bool isIdentifier(std::string_view type) { return LowerContainsAny(type, identifierTypes); }
bool isNumericLiteral(std::string_view type) { return EqualsAny(type, numericTypes); }

std::string sanitizeASTWithSemantics(TSNode node, std::string_view source,
                                     const CoordinateConverter& coords,
                                     const LanguageVisitor* visitor) {
  std::string out;
  if (ts_node_is_null(node)) return out;
  MapWriter writer(node, source, coords, visitor, &out);
  if (writer.IsComment(node)) return out;
  // A map runs to 50-100 times its source; reserving spares most regrowth copies, and
  // pages never written are never touched.
  out.reserve(source.size() * 64 + 4096);

  TreeCursor cursor(node);
  writer.Enter(node);
  for (;;) {
    if (cursor.FirstChild()) {
      if (SkipComments(&cursor, &writer)) {
        writer.Enter(cursor.Current());
        continue;
      }
      cursor.Parent();
    }
    // The current node is complete: close it and every ancestor it completes.
    for (;;) {
      if (!writer.Leave(cursor.Current())) return out;
      if (cursor.NextSibling() && SkipComments(&cursor, &writer)) {
        writer.Enter(cursor.Current());
        break;
      }
      cursor.Parent();
    }
  }
}

}  // namespace kavelo
