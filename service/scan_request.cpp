/*
 * Turns the text of a scan submission into a ScanInput while the parser is still reading it.
 * ReadScanRequest passes a RequestReader to ReadJsonEvents; key() records in field_ which member
 * comes next, and the value event after it stores, opens a level, skips or refuses, guided by
 * field_ and the top of stack_. A node enters the tree at its opening brace and is closed at the
 * matching one, so nodes lie in pre-order whatever the order of their keys. The first broken rule
 * stops the read, and its message is preferred to a syntax error.
 */
#include "service/scan_request.h"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "service/json_events.h"

namespace kavelo::service {
namespace {

using Json = nlohmann::json;

// Where the reader stands: one entry per open object or array that it keeps.
enum class Frame { kRequest, kFiles, kFile, kMetrics, kNode, kChildren };

// The member whose value comes next, for the innermost open object.
enum class Field {
  kOther,  // not used by the rules: skipped, whatever its type
  kFiles,
  kPath,
  kLanguage,
  kAstNodes,
  kMetrics,
  kLines,
  kType,
  kStartLine,
  kStartColumn,
  kEndLine,
  kEndColumn,
  kContent,
  kName,
  kChildren,
};

// A key counts only in the frame that defines it: "name" in a node is kName, but directly in the
// file it is kOther and its value is skipped. List frames hold no keys and fall to the default.
Field FieldOf(Frame frame, std::string_view key) {
  switch (frame) {
    case Frame::kRequest:
      if (key == "files") return Field::kFiles;
      break;
    case Frame::kFile:
      if (key == "path") return Field::kPath;
      if (key == "language") return Field::kLanguage;
      if (key == "ast_nodes") return Field::kAstNodes;
      if (key == "metrics") return Field::kMetrics;
      break;
    case Frame::kMetrics:
      if (key == "lines") return Field::kLines;
      break;
    case Frame::kNode:
      if (key == "type") return Field::kType;
      if (key == "start_line") return Field::kStartLine;
      if (key == "start_column") return Field::kStartColumn;
      if (key == "end_line") return Field::kEndLine;
      if (key == "end_column") return Field::kEndColumn;
      if (key == "content") return Field::kContent;
      if (key == "name") return Field::kName;
      if (key == "children") return Field::kChildren;
      break;
    default:
      break;
  }
  return Field::kOther;
}

// Callbacks that depend on field_ test skip_ first and rule out an enclosing list before they
// trust it: inside a list, field_ still holds the key of the list itself or one from an element
// already closed. Returning false tells the parser to stop.
class RequestReader : public nlohmann::json_sax<Json> {
 public:
  explicit RequestReader(ScanInput* out) : out_(out) {}

  const std::string& error() const { return error_; }

  // A null after an earlier value of the same member, as in "name":"f","name":null, leaves that
  // value in place; only content is reset, through its flag.
  bool null() override {
    if (skip_ > 0) return true;
    if (stack_.empty()) return Fail("the body must be a JSON object");
    if (InArray()) return Fail("a list element is null where an object is required");
    switch (field_) {
      case Field::kFiles: return Fail("\"files\" must be a list");
      case Field::kAstNodes: return Fail("\"ast_nodes\" must be an object");
      case Field::kContent: Current().has_content = false; return true;
      default: return true;  // null leaves a field unset
    }
  }

  bool boolean(bool) override { return Scalar("a boolean"); }

  bool number_integer(number_integer_t v) override { return Integer(v); }

  bool number_unsigned(number_unsigned_t v) override {
    // A value above INT64_MAX has no int64_t equivalent, so it goes to Scalar, which lets it pass
    // only in a member that is not used.
    if (v > static_cast<number_unsigned_t>(INT64_MAX)) return Scalar("an integer out of range");
    return Integer(static_cast<int64_t>(v));
  }

  bool number_float(number_float_t v, const string_t&) override {
    // Accept 12.0 for 12, as a generous reader of positions should.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
      // The bound lies just under 2^53 (about 9.007e15), where a double still holds integers
      // exactly, so the cast loses nothing: 12.0 is stored as 12, while 1.5 goes on to Scalar.
      return Integer(static_cast<int64_t>(v));
    }
    return Scalar("a number that is not an integer");
  }

  bool string(string_t& s) override {
    if (skip_ > 0) return true;
    if (InArray()) return Fail("a list element is a string where an object is required");
    switch (field_) {
      case Field::kPath: out_->path = std::move(s); return true;
      case Field::kLanguage: out_->language = std::move(s); return true;
      case Field::kType: Current().type = out_->tree.Intern(s); return true;
      case Field::kContent:
        // The flag keeps an empty string apart from content that is null or absent.
        Current().has_content = true;
        Current().content = std::move(s);
        return true;
      case Field::kName: Current().name = std::move(s); return true;
      default: return Scalar("a string");
    }
  }

  bool binary(binary_t&) override { return Fail("binary values are not JSON"); }

  bool start_object(std::size_t) override {
    if (skip_ > 0) return ++skip_, true;
    if (stack_.empty()) return Push(Frame::kRequest);
    switch (stack_.back().frame) {
      case Frame::kFiles:
        // Counted as the object opens, so a second file is refused before its members are read.
        // The count spans the whole request, so repeating "files" cannot bring in another one.
        if (++files_ > 1) return Fail("a request must hold exactly one file");
        return Push(Frame::kFile);
      case Frame::kChildren: return OpenNode(stack_.back().node);
      default: break;
    }
    switch (field_) {
      case Field::kAstNodes:
        if (has_nodes_) return Fail("a file holds \"ast_nodes\" twice");
        has_nodes_ = true;
        return OpenNode(Node::kNoParent);
      case Field::kMetrics: return Push(Frame::kMetrics);
      // Nothing is pushed for a skipped value; only its depth is counted. For
      // "extra":{"a":[1,{"b":2}]} skip_ climbs to 3 and is back at 0 after the last brace, where
      // normal reading resumes.
      case Field::kOther: return ++skip_, true;
      default: return Scalar("an object");
    }
  }

  bool end_object() override {
    if (skip_ > 0) return --skip_, true;
    Entry top = stack_.back();
    stack_.pop_back();
    switch (top.frame) {
      case Frame::kRequest:
        // Catches {} and {"files":[]}, neither of which ever opens a file.
        if (files_ == 0) return Fail("a request must hold exactly one file");
        return true;
      case Frame::kFile:
        if (!has_nodes_) return Fail("the file has no \"ast_nodes\" object");
        return true;
      case Frame::kNode: out_->tree.Close(top.node); return true;
      default: return true;
    }
  }

  bool start_array(std::size_t) override {
    if (skip_ > 0) return ++skip_, true;
    if (stack_.empty()) return Fail("the body must be a JSON object");
    if (InArray()) return Fail("a list element is a list where an object is required");
    switch (field_) {
      case Field::kFiles: return Push(Frame::kFiles);
      case Field::kChildren: {
        // The list's entry carries the node that owns it, so that start_object can pass it to
        // OpenNode as the parent of each element.
        uint32_t node = stack_.back().node;
        return Push(Frame::kChildren, node);
      }
      case Field::kOther: return ++skip_, true;
      default: return Scalar("a list");
    }
  }

  bool end_array() override {
    if (skip_ > 0) return --skip_, true;
    stack_.pop_back();
    return true;
  }

  bool key(string_t& k) override {
    // Keys inside a skipped member are ignored: stack_ has no entry for that object, so its top
    // frame would give them the wrong meaning.
    if (skip_ == 0) field_ = FieldOf(stack_.back().frame, k);
    return true;
  }

  // Syntax errors are reported by ReadJsonEvents itself; the interface still asks for this.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return Fail(std::string("the body is not valid JSON: ") + e.what());
  }

 private:
  struct Entry {
    Frame frame;
    uint32_t node;  // the node a kNode or kChildren frame belongs to
  };

  bool InArray() const {
    return !stack_.empty() &&
           (stack_.back().frame == Frame::kFiles || stack_.back().frame == Frame::kChildren);
  }

  // Needs a kNode entry on top. FieldOf yields the node fields for that frame alone, and callers
  // rule out lists first.
  Node& Current() { return out_->tree.at(stack_.back().node); }

  bool Push(Frame frame, uint32_t node = Node::kNoParent) {
    stack_.push_back({frame, node});
    return true;
  }

  bool OpenNode(uint32_t parent) {
    // Tested before Open, so a refused node never enters the tree.
    if (out_->tree.size() >= kMaxNodes) return Fail("the node map has too many nodes");
    return Push(Frame::kNode, out_->tree.Open(parent));
  }

  bool Integer(int64_t v) {
    if (skip_ > 0) return true;
    if (InArray()) return Fail("a list element is a number where an object is required");
    switch (field_) {
      case Field::kLines: out_->file_lines = v; return true;
      case Field::kStartLine: Current().start_line = v; return true;
      case Field::kStartColumn: Current().start_column = v; return true;
      case Field::kEndLine: Current().end_line = v; return true;
      case Field::kEndColumn: Current().end_column = v; return true;
      default: return Scalar("a number");
    }
  }

  // A scalar of a type that only unused members may hold.
  bool Scalar(const char* what) {
    if (skip_ > 0) return true;
    if (stack_.empty()) return Fail("the body must be a JSON object");
    if (InArray()) return Fail(std::string("a list element is ") + what + " where an object is required");
    if (field_ == Field::kOther) return true;
    // A used member of the wrong type ends here: "path":3 arrives through Integer and is reported
    // as "path" must not be a number.
    return Fail(std::string("\"") + FieldName(field_) + "\" must not be " + what);
  }

  static const char* FieldName(Field f) {
    switch (f) {
      case Field::kFiles: return "files";
      case Field::kPath: return "path";
      case Field::kLanguage: return "language";
      case Field::kAstNodes: return "ast_nodes";
      case Field::kMetrics: return "metrics";
      case Field::kLines: return "lines";
      case Field::kType: return "type";
      case Field::kStartLine: return "start_line";
      case Field::kStartColumn: return "start_column";
      case Field::kEndLine: return "end_line";
      case Field::kEndColumn: return "end_column";
      case Field::kContent: return "content";
      case Field::kName: return "name";
      case Field::kChildren: return "children";
      default: return "member";
    }
  }

  bool Fail(std::string message) {
    // The first message is kept, so a later failure cannot hide the cause.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  static constexpr uint32_t kMaxNodes = UINT32_MAX - 1;

  // Not owned: it must outlive the reader, and it is left partly filled when the read fails.
  ScanInput* out_;
  std::vector<Entry> stack_;
  Field field_ = Field::kOther;
  int64_t skip_ = 0;  // depth inside a member that is being skipped
  int files_ = 0;
  // Never reset: one flag is enough, because a second file is refused.
  bool has_nodes_ = false;
  std::string error_;
};

}  // namespace

Result<ScanInput> ReadScanRequest(std::string_view body) {
  ScanInput input;
  // A node takes 80 to 130 bytes of the map; room reserved and never used is never
  // touched, so the guess errs on the large side.
  input.tree.Reserve(body.size() / 64);
  RequestReader reader(&input);
  std::string syntax;
  if (!ReadJsonEvents(body, &reader, &syntax)) {
    // The reader's own message goes first, since a body stopped by a rule may still be well-formed
    // JSON.
    if (!reader.error().empty()) return Fail(reader.error());
    return Fail(syntax.empty() ? "the body is not a scan request" : "the body is not valid JSON: " + syntax);
  }
  if (input.tree.empty()) return Fail("the file has no \"ast_nodes\" object");
  return input;
}

}  // namespace kavelo::service
