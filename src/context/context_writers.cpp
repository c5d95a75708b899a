#include "context/context_writers.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "base/json_writer.h"
#include "base/terminal_text.h"

namespace kavelo {
namespace {

// Columns are padded by characters, not bytes, so that names beyond ASCII line up.
size_t Width(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string PadRight(std::string s, size_t width) {
  const size_t w = Width(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

std::string PadLeft(const std::string& s, size_t width) {
  const size_t w = Width(s);
  return w < width ? std::string(width - w, ' ') + s : s;
}

std::string Share(uint64_t part, uint64_t whole) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%",
                whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

// A table whose first column is left-aligned and the others right-aligned.
class Table {
 public:
  explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  std::string Text() const {
    std::vector<size_t> widths(rows_[0].size(), 0);
    for (const auto& row : rows_) {
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
    }
    std::string out;
    for (const auto& row : rows_) {
      std::string line = PadRight(row[0], widths[0]);
      for (size_t i = 1; i < row.size(); ++i) line += "  " + PadLeft(row[i], widths[i]);
      out += line + "\n";
    }
    return out;
  }

 private:
  std::vector<std::vector<std::string>> rows_;
};

// The indexes of the `top` largest by tokens, ties in their order.
template <class T, class Tokens>
std::vector<size_t> Largest(const std::vector<T>& items, size_t top, Tokens tokens) {
  std::vector<size_t> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return tokens(items[a]) > tokens(items[b]); });
  if (order.size() > top) order.resize(top);
  return order;
}

}  // namespace

std::string WithThousands(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string WriteContextTable(const ContextTally& tally, size_t top) {
  const uint64_t all = tally.total.tokens;
  std::string out = "🧮 Context cost (" + std::string(EncodingName(tally.encoding)) + "): " +
                    WithThousands(tally.total.files) + (tally.total.files == 1 ? " file, " : " files, ") +
                    WithThousands(tally.total.lines) + " lines, " + WithThousands(all) +
                    " tokens, fits " + std::string(SmallestWindow(all)) + "\n";
  if (tally.files.empty() || top == 0) return out;

  Table folders({"Largest folders", "files", "lines", "tokens", "share", "fits"});
  for (size_t i : Largest(tally.folders, top, [](const FolderCost& f) { return f.total.tokens; })) {
    const FolderCost& f = tally.folders[i];
    folders.Add({VisibleText(f.path), WithThousands(f.total.files), WithThousands(f.total.lines),
                 WithThousands(f.total.tokens), Share(f.total.tokens, all),
                 std::string(SmallestWindow(f.total.tokens))});
  }
  const bool closures = tally.files.front().closure_tokens.has_value();
  std::vector<std::string> header = {"Largest files", "lines", "tokens", "share", "fits"};
  if (closures) {
    header.push_back("with imports");
    header.push_back("files");
  }
  Table files(header);
  for (size_t i : Largest(tally.files, top, [](const FileCost& f) { return f.tokens; })) {
    const FileCost& f = tally.files[i];
    std::vector<std::string> row = {VisibleText(f.path), WithThousands(f.lines), WithThousands(f.tokens),
                                    Share(f.tokens, all), std::string(SmallestWindow(f.tokens))};
    if (closures) {
      row.push_back(WithThousands(f.closure_tokens.value_or(0)));
      row.push_back(WithThousands(f.closure_files.value_or(0)));
    }
    files.Add(std::move(row));
  }
  return out + "\n" + folders.Text() + "\n" + files.Text();
}

std::string WriteContextJson(const ContextTally& tally) {
  std::string out;
  JsonWriter w(&out, 2);
  auto total = [&w](const CostTotal& t) {
    w.Key("files");
    w.UInt(t.files);
    w.Key("bytes");
    w.UInt(t.bytes);
    w.Key("lines");
    w.UInt(t.lines);
    w.Key("tokens");
    w.UInt(t.tokens);
  };
  w.BeginObject();
  w.Key("encoding");
  w.String(EncodingName(tally.encoding));
  w.Key("files");
  w.BeginArray();
  for (const FileCost& f : tally.files) {
    w.BeginObject();
    w.Key("path");
    w.String(f.path);
    w.Key("language");
    w.String(f.language);
    w.Key("bytes");
    w.UInt(f.bytes);
    w.Key("lines");
    w.UInt(f.lines);
    w.Key("tokens");
    w.UInt(f.tokens);
    if (f.closure_tokens) {
      w.Key("imports_closure_files");
      w.UInt(f.closure_files.value_or(0));
      w.Key("imports_closure_tokens");
      w.UInt(*f.closure_tokens);
    }
    w.EndObject();
  }
  w.EndArray();
  w.Key("folders");
  w.BeginArray();
  for (const FolderCost& f : tally.folders) {
    w.BeginObject();
    w.Key("path");
    w.String(f.path);
    total(f.total);
    w.EndObject();
  }
  w.EndArray();
  w.Key("total");
  w.BeginObject();
  total(tally.total);
  w.EndObject();
  w.EndObject();
  out += "\n";
  return out;
}

}  // namespace kavelo
