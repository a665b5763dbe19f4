/*
 * Parses JSON through nlohmann's SAX interface into a json value, checking keys as they arrive so
 * that repeats can be refused, and noting byte positions of the root's children when asked. Both
 * public readers go through read_with, which runs the parser over a counting iterator; the
 * iterator moves a shared mark, and StrictSax reads that mark in its callbacks to place errors and
 * spans. A callback that returns false stops the parse, and the error it stored goes to the
 * caller.
 */
#include "kavelune/base/strict_json.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavelune {
namespace {

using nlohmann::json;

// A byte iterator that tells how far nlohmann's lexer has read, which its SAX interface does
// not: every step moves the shared mark.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  // Points at a mark kept outside, since the parser works on its own copies of the iterator; the
  // mark only moves forward.
  const char** mark = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    if (mark && at > *mark) *mark = at;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at == b.at; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Builds the value itself so that it sees every key as it arrives.
class StrictSax : public nlohmann::json_sax<json> {
 public:
  StrictSax(std::string_view text, const char** mark, int lenient_depth, int max_depth, JsonPositions* positions)
      : text_(text), mark_(mark), lenient_depth_(lenient_depth), max_depth_(max_depth), positions_(positions) {}
  bool null() override { return add(json(nullptr)); }
  bool boolean(bool v) override { return add(json(v)); }
  bool number_integer(number_integer_t v) override { return add_number(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add_number(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add_number(json(v)); }
  bool string(string_t& v) override { return add(json(std::move(v))); }
  bool binary(binary_t& v) override { return add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // The root object has depth 0, when the stack holds one entry, so a lenient depth of -1
    // matches no object. A value is stored after its key is checked, so a key already present is a
    // repeat.
    if (static_cast<int>(stack_.size()) - 1 != lenient_depth_ && stack_.back()->contains(k)) {
      return refuse("duplicate field `" + k + "`", read());
    }
    if (positions_ && stack_.size() == 1) positions_->root_members.push_back({k, 0, 0});
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    const size_t at = read();
    if (!positions_) return refuse(e.what(), at);  // the store's texts, as they always were
    // With "[1," all 3 bytes are read and the array is still open, which gives the list message.
    if (at >= text_.size()) {
      if (stack_.empty()) return refuse("EOF while parsing a value", at);
      return refuse(stack_.back()->is_object() ? "EOF while parsing an object" : "EOF while parsing a list", at);
    }
    return refuse("expected value", at);
  }

  json root;
  std::optional<JsonReadError> error;

 private:
  size_t read() const { return static_cast<size_t>(*mark_ - text_.data()); }
  bool refuse(std::string message, size_t at) {
    // The first error stands; a later one does not replace it.
    if (!error) error = JsonReadError{std::move(message), at};
    return false;
  }
  // Stores the value as the root, under the last key or at the array's end, and returns its
  // address so that open can push it. In a lenient object the assignment replaces the earlier
  // value.
  json* place(json value) {
    if (stack_.empty()) {
      root = std::move(value);
      return &root;
    }
    json& parent = *stack_.back();
    if (parent.is_object()) return &(parent[key_] = std::move(value));
    parent.push_back(std::move(value));
    return &parent.back();
  }
  // Runs before the value itself is pushed, so one open container means a direct child of the
  // root; deeper values and the root are not noted.
  void begun(size_t at) {
    if (!positions_ || stack_.size() != 1) return;
    if (stack_.back()->is_object()) {
      if (!positions_->root_members.empty()) positions_->root_members.back().value_begin = at;
    } else {
      positions_->root_elements.push_back({at, at});
    }
  }
  void ended(size_t at) {
    if (!positions_) return;
    if (stack_.size() == 1) {
      if (stack_.back()->is_object()) {
        if (!positions_->root_members.empty()) positions_->root_members.back().value_end = at;
      } else if (!positions_->root_elements.empty()) {
        positions_->root_elements.back().end = at;
      }
    }
    // With nothing open, the value just ended is the root, be it scalar or container.
    if (stack_.empty()) positions_->end = at;
  }
  // Literals and strings end where the lexer stopped; their first byte is not known, nor needed.
  bool add(json value) {
    begun(read());
    place(std::move(value));
    ended(read());
    return true;
  }
  // The lexer has read one byte past a number to see where it ends (unless the text ended).
  bool add_number(json value) {
    // In "[12,3]" 4 bytes are read when 12 arrives; the last is the comma, so the end becomes 3. A
    // bare "12" ends on a digit and keeps 2.
    size_t at = read();
    if (at > 0 && !is_digit(text_[at - 1])) --at;
    begun(at);
    place(std::move(value));
    ended(at);
    return true;
  }
  bool open(json value) {
    // The bracket is the last byte read, so the container begins one byte back.
    begun(read() - 1);
    // The stack holds the containers already open: with a limit of 2, "[[" passes and a third
    // bracket is refused. A negative limit means none.
    if (max_depth_ >= 0 && static_cast<int>(stack_.size()) >= max_depth_) return refuse("recursion limit exceeded", read());
    stack_.push_back(place(std::move(value)));
    return true;
  }
  bool close() {
    // Popped first so that ended sees the parent: closing the inner array of "[[1],2]" leaves one
    // entry and sets that element's end to 4.
    stack_.pop_back();
    ended(read());
    return true;
  }

  std::string_view text_;
  const char** mark_;
  int lenient_depth_;
  int max_depth_;
  JsonPositions* positions_;
  // Open containers, the root first. The pointers stay valid because only the innermost one grows,
  // so no array reallocates while a child of it is open.
  std::vector<json*> stack_;
  std::string key_;
};

std::expected<json, JsonReadError> read_with(std::string_view text, bool strict_end, int lenient_depth, int max_depth,
                                             JsonPositions* positions) {
  const char* mark = text.data();
  StrictSax sax(text, &mark, lenient_depth, max_depth, positions);
  bool ok = false;
  try {
    ok = json::sax_parse(CountingIterator{text.data(), &mark}, CountingIterator{text.data() + text.size(), &mark}, &sax,
                         nlohmann::detail::input_format_t::json, strict_end, false);
  } catch (const std::exception& e) {
    // Exceptions thrown while the value is built, such as a failed allocation, become read errors
    // too.
    return std::unexpected(JsonReadError{e.what(), static_cast<size_t>(mark - text.data())});
  }
  if (!ok) return std::unexpected(sax.error.value_or(JsonReadError{"invalid JSON", static_cast<size_t>(mark - text.data())}));
  return std::move(sax.root);
}

}  // namespace

Result<nlohmann::json> parse_strict_json(std::string_view text, int lenient_depth) {
  auto value = read_with(text, true, lenient_depth, -1, nullptr);
  if (!value) {
    // A value followed by more than whitespace ends in nlohmann's own end-of-input complaint.
    return fail("{}", value.error().message);
  }
  return std::move(*value);
}

std::expected<nlohmann::json, JsonReadError> read_json_value(std::string_view text, int max_depth, JsonPositions* positions) {
  // Used when the caller wants no positions: a null pointer would switch parse_error to nlohmann's
  // own texts.
  JsonPositions ignored;
  return read_with(text, false, -1, max_depth, positions ? positions : &ignored);
}

LineColumn line_column(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  LineColumn at;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++at.line;
      line_start = i + 1;
    }
  }
  at.column = offset - line_start;
  return at;
}

std::string_view json_kind(const nlohmann::json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer";
    case json::value_t::number_float: return "floating point";
    case json::value_t::string: return "string";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Binary and discarded values end up here.
    default: return "value";
  }
}

}  // namespace kavelune
