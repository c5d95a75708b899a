#include "ast/node_map.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "ast/visible_walk.h"
#include "ast/visitor_common.h"
#include "base/decimal.h"
#include "base/json_writer.h"
#include "base/string_sink.h"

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

// Everything the walk needs to know about a node type, worked out once per grammar
// symbol instead of once per node.
struct TypeInfo {
  bool known = false;
  bool comment = false;
  bool function = false;
  bool decision = false;  // counts as a decision point for the visitor
  bool nesting = false;   // opens a nesting level for the visitor
  Content content = Content::kNull;
  NodeCountFlags counts;
  std::string type_tail;  // "type":"NAME"} with NAME escaped
  // The same in a zero-padded block when it fits: copied whole, a fixed-size copy
  // compiles to a few moves instead of a call; what follows overwrites the padding.
  std::array<char, 64> tail_block{};
};

class TypeTable {
 public:
  TypeTable(const TSLanguage* language, const LanguageVisitor* visitor)
      : language_(language), infos_(ts_language_symbol_count(language_)), visitor_(visitor) {
    measures_ = visitor != nullptr && visitor->ComplexityTypeLists(&decision_, &nesting_);
  }

  bool IsFor(const TSLanguage* language, const LanguageVisitor* visitor) const {
    return language == language_ && visitor == visitor_;
  }

  // Whether the visitor's complexity is measured over the type lists below, so that the
  // walk can measure every function itself.
  bool measures() const { return measures_; }
  TypeList decision_types() const { return decision_; }
  TypeList nesting_types() const { return nesting_; }

  // `symbol` as the walk gives it, the alias where there is one. The pointer stays
  // valid as long as the table.
  const TypeInfo* Get(TSSymbol symbol) {
    // The error symbols lie outside the grammar's own table.
    TypeInfo& info = symbol < infos_.size() ? infos_[symbol] : outside_[symbol];
    if (!info.known) {
      const char* name = ts_language_symbol_name(language_, symbol);
      Fill(&info, name != nullptr ? name : "");
    }
    return &info;
  }

 private:
  void Fill(TypeInfo* info, std::string_view type) {
    info->known = true;
    info->function = visitor_ != nullptr && visitor_->IsFunctionDefinition(type);
    info->decision = measures_ && IsOneOf(type, decision_);
    info->nesting = measures_ && IsOneOf(type, nesting_);
    info->comment = false;
    info->content = Content::kNull;
    if (isStringLiteral(type)) {
      info->content = Content::kPlaceholder;
    } else if (isComment(type)) {
      info->comment = true;
    } else if (isIdentifier(type) || isNumericLiteral(type)) {
      info->content = Content::kText;
    }
    info->counts = CountFlagsOf(type);
    info->type_tail = "\"type\":";
    AppendJsonString(&info->type_tail, type);
    info->type_tail.push_back('}');
    info->tail_block.fill(0);
    if (info->type_tail.size() <= info->tail_block.size()) {
      std::memcpy(info->tail_block.data(), info->type_tail.data(), info->type_tail.size());
    }
  }

  const TSLanguage* language_;
  std::vector<TypeInfo> infos_;
  std::unordered_map<TSSymbol, TypeInfo> outside_;
  const LanguageVisitor* visitor_;
  bool measures_ = false;
  TypeList decision_;
  TypeList nesting_;
};

}  // namespace

// One table for each grammar (and visitor) a scratch has written maps of.
struct NodeTypeTables {
  std::vector<std::unique_ptr<TypeTable>> tables;

  TypeTable& For(const TSLanguage* language, const LanguageVisitor* visitor) {
    for (const std::unique_ptr<TypeTable>& table : tables) {
      if (table->IsFor(language, visitor)) return *table;
    }
    tables.push_back(std::make_unique<TypeTable>(language, visitor));
    return *tables.back();
  }
};

void NodeTypeTablesDeleter::operator()(NodeTypeTables* tables) const { delete tables; }

namespace {

TypeTable& TypeTableFor(AnalysisScratch& scratch, TSNode root, const LanguageVisitor* visitor) {
  auto& tables = scratch.NodeTypes();
  if (tables == nullptr) tables.reset(new NodeTypeTables);
  return tables->For(ts_tree_language(root.tree), visitor);
}

// Writes the map front to back through a pointer into the windows a sink lends: no
// fragment is appended on its own, and no byte is written twice.
class Output {
 public:
  explicit Output(ByteSink* sink) : sink_(sink) { Grow(0); }
  ~Output() { sink_->Close(static_cast<size_t>(p_ - begin_)); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // A run of fixed writes: literals and integers, at most kMaxFragment bytes in all
  // (debug builds check). Its cursor is a local of the caller: a store through a char*
  // may change any member, so a cursor kept in a member would be loaded and stored
  // again around every write.
  static constexpr size_t kMaxFragment = 512;
  class Fragment {
   public:
    template <size_t N>
    void Lit(const char (&literal)[N]) {
      Check(N - 1);
      std::memcpy(p_, literal, N - 1);
      p_ += N - 1;
    }
    // Digits straight into place: integers are most of the map's text.
    void UInt(uint64_t v) {
      Check(kMaxDecimalDigits);
      p_ = WriteDecimal(p_, v);
    }
    [[gnu::always_inline]] void Int(int64_t v) {
      if (v < 0) {
        Check(1);
        *p_++ = '-';
        UInt(0 - static_cast<uint64_t>(v));
      } else {
        UInt(static_cast<uint64_t>(v));
      }
    }
    // The first n bytes of a block of text, copied whole (a fixed-size copy is a few
    // moves); what follows overwrites the rest.
    template <size_t N>
    void Copy(const std::array<char, N>& text, size_t n) {
      Check(N);
      std::memcpy(p_, text.data(), N);
      p_ += n;
    }

   private:
    friend class Output;
    Fragment(char* p, [[maybe_unused]] char* end) : p_(p) {
#ifndef NDEBUG
      end_ = end;
#endif
    }
    void Check([[maybe_unused]] size_t n) const {
#ifndef NDEBUG
      assert(end_ - p_ >= static_cast<ptrdiff_t>(n) && "fragment longer than kMaxFragment");
#endif
    }
    char* p_;
#ifndef NDEBUG
    char* end_;
#endif
  };
  Fragment Begin() {
    Ensure(kMaxFragment);
    return Fragment(p_, p_ + kMaxFragment);
  }
  void End(const Fragment& fragment) { p_ = fragment.p_; }

  // Copies the whole block and keeps its first n bytes.
  template <size_t N>
  void Block(const std::array<char, N>& block, size_t n) {
    Ensure(N);
    std::memcpy(p_, block.data(), N);
    p_ += n;
  }
  void Raw(std::string_view s) {
    Ensure(s.size());
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  // A JSON string. Text with nothing to escape, the usual identifier or number, is
  // copied as it is; anything else goes through the shared escaper.
  void String(std::string_view s) {
    if (NeedsNoEscape(s)) {
      Ensure(s.size() + 2);
      *p_++ = '"';
      std::memcpy(p_, s.data(), s.size());
      p_ += s.size();
      *p_++ = '"';
      return;
    }
    std::string escaped;
    AppendJsonString(&escaped, s);
    Raw(escaped);
  }

 private:
  // Bytes that go out as they are: printable ASCII but for the quote, the backslash
  // and the three that the wire escapes.
  static constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x80; b++) plain[b] = true;
    for (unsigned char b : {'"', '\\', '<', '>', '&'}) plain[b] = false;
    return plain;
  }();

  static bool NeedsNoEscape(std::string_view s) {
    for (char c : s) {
      if (!kPlainBytes[static_cast<unsigned char>(c)]) return false;
    }
    return true;
  }

  void Ensure(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) Grow(n);
  }

  // Hands the window written so far to the sink for one of at least n bytes.
  void Grow(size_t n) {
    std::span<char> window = sink_->Next(static_cast<size_t>(p_ - begin_), n);
    begin_ = p_ = window.data();
    end_ = window.data() + window.size();
  }

  ByteSink* sink_;
  char* begin_ = nullptr;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// A row and its line (the row plus one) in decimal, kept for the next node on that row.
struct RowDigits {
  bool known = false;
  uint32_t value = 0;
  uint8_t row_length = 0;
  uint8_t line_length = 0;
  std::array<char, 16> row{};
  std::array<char, 16> line{};

  void Set(uint32_t r) {
    if (known && r == value) return;
    known = true;
    value = r;
    row_length = static_cast<uint8_t>(WriteDecimal32(row.data(), r) - row.data());
    line_length = static_cast<uint8_t>(WriteDecimal(line.data(), uint64_t{r} + 1) - line.data());
  }
};

struct Semantics {
  std::string name;
  std::vector<Parameter> parameters;
  std::string return_type;
  ComplexityMetrics complexity;
};

// `measured`, when given, is the complexity that the walk measured itself; it equals
// what ExtractComplexity would answer.
Semantics AskVisitor(const LanguageVisitor& visitor, TSNode node, std::string_view source,
                     const ComplexityMetrics* measured, AnalysisScratch& scratch) {
  Semantics s;
  s.name = visitor.ExtractFunctionName(node, source, scratch);
  s.parameters = visitor.ExtractParameters(node, source, scratch);
  s.return_type = visitor.ExtractReturnType(node, source, scratch);
  s.complexity =
      measured != nullptr ? *measured : visitor.ExtractComplexity(node, source, scratch);
  // The count is that of the parameter list. Visitors answer the same for the same
  // node every time, so the list already extracted serves; a second extraction would
  // only repeat the work.
  s.complexity.ParameterCount = static_cast<int64_t>(s.parameters.size());
  return s;
}

class MapWriter {
 public:
  MapWriter(TSNode root, std::string_view source, const CoordinateConverter& coords,
            const LanguageVisitor* visitor, FileMetrics* counts, AnalysisScratch& scratch,
            ByteSink* out, std::vector<MarkedComment>* marked)
      : source_(source), coords_(coords), visitor_(visitor), counts_(counts), scratch_(scratch),
        types_(TypeTableFor(scratch, root, visitor)), out_(out), marked_(marked) {}

  void Write(TSNode root) {
    VisibleWalk walk(root);
    KaveloNodeFacts facts;
    for (;;) {
      switch (walk.Next(&facts)) {
        case KAVELO_WALK_DONE:
          return;
        case KAVELO_WALK_LEAVE:
          Leave();
          break;
        case KAVELO_WALK_ENTER: {
          const TypeInfo* info = types_.Get(facts.symbol);
          if (info->comment) {
            PassComment(facts.node, info);
            if (marked_ != nullptr) KeepIfMarked(facts);
            walk.Skip();
          } else {
            Count(info);
            Enter(facts, info);
          }
          break;
        }
      }
    }
  }

 private:
  struct Frame {
    TSNode node;
    const TypeInfo* info;
    uint32_t start_byte;
    uint32_t end_byte;
    TSPoint start;
    TSPoint end;
    int64_t start_col;
    bool has_children;  // a child was written: the "children" list is open
    // Over the subtrees of the children seen so far: decision points, and the most
    // nesting nodes on one path down.
    int64_t decisions = 0;
    int64_t depth_below = 0;
  };

  // Adds a finished subtree's measures to the node it lies in.
  static void AddTo(Frame& parent, int64_t decisions, int64_t depth) {
    parent.decisions += decisions;
    parent.depth_below = std::max(parent.depth_below, depth);
  }

  void Count(const TypeInfo* info) {
    if (counts_ == nullptr) return;
    counts_->Functions += info->counts.function;
    counts_->Classes += info->counts.class_like;
  }

  // A comment leaves the map with its subtree, but every node of it still counts.
  void CountSubtree(TSNode node, const TypeInfo* info) {
    if (counts_ == nullptr) return;
    if (ts_node_child_count(node) == 0) {
      Count(info);
    } else {
      countFunctionsAndClasses(node, counts_);
    }
  }

  // A comment leaves the map with its subtree, but every node of it still counts, and
  // its subtree still belongs to the enclosing function's complexity.
  void PassComment(TSNode node, const TypeInfo* info) {
    CountSubtree(node, info);
    if (types_.measures() && !frames_.empty()) {
      SubtreeComplexity m =
          MeasureSubtree(node, types_.decision_types(), types_.nesting_types(), scratch_);
      AddTo(frames_.back(), m.DecisionPoints, m.NestingDepth);
    }
  }

  // A comment addressed to the client is kept with its place; the rest are only passed.
  void KeepIfMarked(const KaveloNodeFacts& comment) {
    if (comment.end_byte > source_.size() || comment.start_byte > comment.end_byte) return;
    std::string_view text =
        source_.substr(comment.start_byte, comment.end_byte - comment.start_byte);
    if (text.find(kClientCommentMarker) == std::string_view::npos) return;
    size_t line_start = comment.start_byte;
    while (line_start > 0 && source_[line_start - 1] != '\n') line_start--;
    bool alone = true;
    for (size_t i = line_start; i < comment.start_byte; i++) {
      if (source_[i] != ' ' && source_[i] != '\t' && source_[i] != '\f') alone = false;
    }
    marked_->push_back({int64_t{comment.start_point.row} + 1, int64_t{comment.end_point.row} + 1,
                        alone, std::string(text)});
  }

  // Opens the node's object; its children follow, then Leave writes its own members
  // (their keys all sort after "children").
  void Enter(const KaveloNodeFacts& node, const TypeInfo* info) {
    Output::Fragment f = out_.Begin();
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      if (parent.has_children) {
        f.Lit(",{");
      } else {
        f.Lit("\"children\":[{");
        parent.has_children = true;
      }
    } else {
      f.Lit("{");
    }
    out_.End(f);
    frames_.push_back({node.node, info, node.start_byte, node.end_byte, node.start_point,
                       node.end_point, coords_.calculateVisualColumn(node.start_point, &columns_),
                       false, 0, 0});
  }

  void Leave() {
    // Written from its place on the stack, and only then taken off.
    const Frame& frame = frames_.back();
    const int64_t decisions = frame.decisions + (frame.info->decision ? 1 : 0);
    const int64_t depth = frame.depth_below + (frame.info->nesting ? 1 : 0);
    if (frames_.size() > 1) AddTo(frames_[frames_.size() - 2], decisions, depth);
    if (frame.info->function) {
      LeaveFunction(frame, decisions, depth);
    } else {
      WriteMembers(frame, nullptr);
    }
    frames_.pop_back();
  }

  // Only function nodes have semantics; the record is made only for them.
  [[gnu::noinline]] void LeaveFunction(const Frame& frame, int64_t decisions, int64_t depth) {
    ComplexityMetrics measured{decisions + 1, depth, 0, LineCount(frame.node)};
    Semantics semantics = AskVisitor(*visitor_, frame.node, source_,
                                     types_.measures() ? &measured : nullptr, scratch_);
    WriteMembers(frame, &semantics);
  }

  // Closes the node's object: what follows its children, in key order.
  void WriteMembers(const Frame& frame, const Semantics* semantics) {
    const TypeInfo& info = *frame.info;
    const TSPoint end = frame.end;
    const int64_t end_col = coords_.calculateVisualColumn(end, &columns_);

    Output::Fragment f = out_.Begin();
    if (frame.has_children) f.Lit("],");
    if (semantics != nullptr) {
      const ComplexityMetrics& c = semantics->complexity;
      if (c.CyclomaticComplexity > 0 || c.NestingDepth > 0) {
        f.Lit("\"complexity\":{\"cyclomatic_complexity\":");
        f.Int(c.CyclomaticComplexity);
        f.Lit(",\"nesting_depth\":");
        f.Int(c.NestingDepth);
        f.Lit(",\"parameter_count\":");
        f.Int(c.ParameterCount);
        f.Lit(",\"line_count\":");
        f.Int(c.LineCount);
        f.Lit("},");
      }
    }

    const uint32_t start_byte = frame.start_byte;
    const uint32_t end_byte = frame.end_byte;
    switch (info.content) {
      case Content::kNull:
        f.Lit("\"content\":null,");
        break;
      case Content::kPlaceholder:
        f.Lit("\"content\":\"\\u003cSTRING\\u003e\",");
        break;
      case Content::kText: {
        f.Lit("\"content\":");
        out_.End(f);
        size_t from = std::min<size_t>(start_byte, source_.size());
        size_t to = std::clamp<size_t>(end_byte, from, source_.size());
        out_.String(source_.substr(from, to - from));
        f = out_.Begin();
        f.Lit(",");
        break;
      }
    }

    WritePosition(f, "\"end_byte\":", end_byte, ",\"end_column\":", end_col, ",\"end_line\":",
                  &end_rows_, ",\"end_point\":{\"column\":", end);
    out_.End(f);

    if (semantics != nullptr) WriteSemantics(*semantics);

    const TSPoint start = frame.start;
    f = out_.Begin();
    if (info.content == Content::kPlaceholder) f.Lit("\"sanitized\":true,");
    WritePosition(f, "\"start_byte\":", start_byte, ",\"start_column\":", frame.start_col,
                  ",\"start_line\":", &start_rows_, ",\"start_point\":{\"column\":", start);
    out_.End(f);
    if (info.type_tail.size() <= info.tail_block.size()) {
      out_.Block(info.tail_block, info.type_tail.size());
    } else {
      out_.Raw(info.type_tail);
    }
  }

  // One end of a node: its byte, visual column, line and point, each key with the
  // separator before it, in key order.
  template <size_t A, size_t B, size_t C, size_t D>
  static void WritePosition(Output::Fragment& f, const char (&byte_key)[A], uint32_t byte,
                            const char (&column_key)[B], int64_t column,
                            const char (&line_key)[C], RowDigits* rows,
                            const char (&point_key)[D], TSPoint point) {
    f.Lit(byte_key);
    f.UInt(byte);
    f.Lit(column_key);
    f.Int(column);
    f.Lit(line_key);
    rows->Set(point.row);
    f.Copy(rows->line, rows->line_length);
    f.Lit(point_key);
    f.UInt(point.column);
    f.Lit(",\"row\":");
    f.Copy(rows->row, rows->row_length);
    f.Lit("},");
  }

  // A key and a JSON string, and what follows the string.
  template <size_t N, size_t M>
  void KeyedString(const char (&key)[N], std::string_view value, const char (&after)[M]) {
    Output::Fragment f = out_.Begin();
    f.Lit(key);
    out_.End(f);
    out_.String(value);
    f = out_.Begin();
    f.Lit(after);
    out_.End(f);
  }

  void WriteSemantics(const Semantics& s) {
    if (!s.name.empty()) KeyedString("\"name\":", s.name, ",");
    if (!s.parameters.empty()) {
      for (size_t i = 0; i < s.parameters.size(); i++) {
        const Parameter& p = s.parameters[i];
        if (i == 0) {
          KeyedString("\"parameters\":[{\"name\":", p.Name, "");
        } else {
          KeyedString(",{\"name\":", p.Name, "");
        }
        if (!p.Type.empty()) KeyedString(",\"type\":", p.Type, "");
        if (!p.DefaultValue.empty()) KeyedString(",\"default_value\":", p.DefaultValue, "");
        Output::Fragment f = out_.Begin();
        if (p.IsOptional) f.Lit(",\"is_optional\":true");
        f.Lit("}");
        out_.End(f);
      }
      Output::Fragment f = out_.Begin();
      f.Lit("],");
      out_.End(f);
    }
    if (!s.return_type.empty()) KeyedString("\"return_type\":", s.return_type, ",");
  }

  std::string_view source_;
  const CoordinateConverter& coords_;
  const LanguageVisitor* visitor_;
  FileMetrics* counts_;
  AnalysisScratch& scratch_;
  TypeTable& types_;
  Output out_;
  std::vector<MarkedComment>* marked_;
  std::vector<Frame> frames_;
  // Start points come in pre-order and end points in post-order, which together run
  // through the source front to back: one shared cursor keeps columns linear.
  ColumnCursor columns_;
  // The digits of the last start and end rows written: node after node lies on the
  // same rows, so most rows are written by copying.
  RowDigits start_rows_, end_rows_;
};

}  // namespace

bool isStringLiteral(std::string_view type) { return EqualsAny(type, stringTypes); }
bool isComment(std::string_view type) { return LowerContainsAny(type, commentTypes); }
bool isIdentifier(std::string_view type) { return LowerContainsAny(type, identifierTypes); }
bool isNumericLiteral(std::string_view type) { return EqualsAny(type, numericTypes); }

bool WriteNodeMapAndCount(TSNode node, std::string_view source, const CoordinateConverter& coords,
                          const LanguageVisitor* visitor, FileMetrics* counts,
                          AnalysisScratch& scratch, ByteSink* out,
                          std::vector<MarkedComment>* marked) {
  if (ts_node_is_null(node)) return false;
  MapWriter(node, source, coords, visitor, counts, scratch, out, marked).Write(node);
  return true;
}

std::string WriteNodeMapAndCount(TSNode node, std::string_view source,
                                 const CoordinateConverter& coords,
                                 const LanguageVisitor* visitor, FileMetrics* counts,
                                 AnalysisScratch& scratch) {
  std::string out;
  if (ts_node_is_null(node)) return out;
  // A map runs to 25-100 times its source. Reserving spares most regrowth copies, and
  // pages never written are never touched; the cap keeps a huge file from asking for
  // more address space than the machine will grant at once.
  out.reserve(NodeMapSizeGuess(source.size()));
  StringSink sink(&out);
  WriteNodeMapAndCount(node, source, coords, visitor, counts, scratch, &sink);
  return out;
}

size_t NodeMapSizeGuess(size_t source_bytes) {
  constexpr size_t kMaxReserve = size_t{1} << 30;
  return std::min(source_bytes, kMaxReserve / 80) * 80 + 4096;
}

std::string sanitizeASTWithSemantics(TSNode node, std::string_view source,
                                     const CoordinateConverter& coords,
                                     const LanguageVisitor* visitor) {
  AnalysisScratch scratch;
  return WriteNodeMapAndCount(node, source, coords, visitor, nullptr, scratch);
}

}  // namespace kavelo
