#include "kavelune/base/toml_parse.h"

#include <memory>
#include <string>
#include <vector>

namespace kavelune {
namespace {

// A scan that over-counts rather than under-counts: toml++ stops at the first syntax error, so
// only the valid part of a document builds anything, and there the scan sees what toml++ sees.
class DepthScanner {
 public:
  DepthScanner(std::string_view text, size_t stop_at) : text_(text), stop_at_(stop_at) {}

  TomlDepthScan run() {
    // toml++ skips a byte-order mark; a header right after it is still at the start of a line.
    if (text_.starts_with("\xEF\xBB\xBF")) i_ = 3;
    while (i_ < text_.size() && !passed_) step();
    return result_;
  }

 private:
  struct Open {
    bool table;    // an inline table (keys follow) rather than an array (values follow)
    size_t depth;  // the level the container itself stands at
  };

  bool at(std::string_view s) const { return text_.substr(i_, s.size()) == s; }

  void advance() {
    const auto c = static_cast<unsigned char>(text_[i_]);
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column_;
    }
    ++i_;
  }

  void note(size_t depth) {
    if (depth <= result_.depth) return;
    result_.depth = depth;
    if (depth > stop_at_ && !passed_) {
      passed_ = true;
      result_.line = line_;
      result_.column = column_;
    }
  }

  void start_key() {
    in_key_ = true;
    key_started_ = false;
    key_parts_ = 1;
  }

  size_t container_depth() const { return open_.empty() ? table_depth_ : open_.back().depth; }

  // From an opening quote to past the closing one. A single-line string also ends at a line
  // feed (toml++ stops there); a multi-line one closes with the last three of a run of up to
  // five quotes, as its content may end in one or two quote characters.
  void skip_string() {
    const char q = text_[i_];
    const bool escapes = q == '"';
    const std::string_view triple = q == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
    if (at(triple)) {
      for (int k = 0; k < 3; ++k) advance();
      while (i_ < text_.size()) {
        if (escapes && text_[i_] == '\\') {
          advance();
          if (i_ < text_.size()) advance();
          continue;
        }
        if (at(triple)) {
          for (int k = 0; k < 3; ++k) advance();
          for (int k = 0; k < 2 && i_ < text_.size() && text_[i_] == q; ++k) advance();
          return;
        }
        advance();
      }
      return;
    }
    advance();
    while (i_ < text_.size() && text_[i_] != '\n') {
      const char c = text_[i_];
      if (escapes && c == '\\') {
        advance();
        if (i_ < text_.size() && text_[i_] != '\n') advance();
        continue;
      }
      advance();
      if (c == q) return;
    }
  }

  void skip_comment() {
    while (i_ < text_.size() && text_[i_] != '\n') advance();
  }

  // "[a.b]" or "[[a.b]]" at the start of a line. Any key of the path may name an array of
  // tables, whose last table the header continues, so each key counts two levels.
  void header() {
    advance();
    if (i_ < text_.size() && text_[i_] == '[') advance();
    size_t parts = 1;
    while (i_ < text_.size() && text_[i_] != '\n' && text_[i_] != ']') {
      const char c = text_[i_];
      if (c == '"' || c == '\'') {
        skip_string();
        continue;
      }
      if (c == '#') break;
      if (c == '.') ++parts;
      advance();
    }
    table_depth_ = 2 * parts;
    note(table_depth_);
    // The rest of the line holds no key; it is a value position until the line ends.
    in_key_ = false;
    value_depth_ = table_depth_;
  }

  void step() {
    const char c = text_[i_];
    if (c == '#') return skip_comment();
    if (c == '\n') {
      if (open_.empty()) start_key();
      return advance();
    }
    if (in_key_) return key_char(c);
    switch (c) {
      case '"':
      case '\'':
        return skip_string();
      case '[':
      case '{':
        open_.push_back({c == '{', value_depth_});
        if (c == '{') {
          start_key();
        } else {
          value_depth_ = open_.back().depth + 1;
          note(value_depth_);
        }
        return advance();
      case ',':
        if (!open_.empty()) {
          if (open_.back().table) {
            start_key();
          } else {
            value_depth_ = open_.back().depth + 1;
          }
        }
        return advance();
      case ']':
      case '}':
        if (!open_.empty()) open_.pop_back();
        return advance();
      default:
        return advance();
    }
  }

  void key_char(char c) {
    switch (c) {
      case '"':
      case '\'':
        key_started_ = true;
        return skip_string();
      case '.':
        ++key_parts_;
        return advance();
      case '=':
        in_key_ = false;
        value_depth_ = container_depth() + key_parts_;
        note(value_depth_);
        return advance();
      case '[':
        if (open_.empty() && !key_started_) return header();
        break;
      case '}':  // "{}" or a trailing "}" where a key was expected
        if (!open_.empty() && open_.back().table) {
          open_.pop_back();
          in_key_ = false;
          return advance();
        }
        break;
      case ' ':
      case '\t':
      case '\r':
        return advance();
      default:
        break;
    }
    key_started_ = true;
    advance();
  }

  std::string_view text_;
  size_t stop_at_;
  size_t i_ = 0;
  size_t line_ = 1;
  size_t column_ = 1;
  TomlDepthScan result_;
  bool passed_ = false;

  std::vector<Open> open_;
  size_t table_depth_ = 0;
  bool in_key_ = true;
  bool key_started_ = false;
  size_t key_parts_ = 1;
  size_t value_depth_ = 0;
};

}  // namespace

TomlDepthScan scan_toml_depth(std::string_view text, size_t stop_at) {
  return DepthScanner(text, stop_at).run();
}

toml::table parse_toml_document(std::string_view text, std::string_view source_path) {
  const auto path = source_path.empty() ? toml::source_path_ptr{}
                                        : std::make_shared<const std::string>(source_path);
  if (text.size() > kMaxTomlBytes) {
    throw toml::parse_error("document larger than 16 MiB", toml::source_position{1, 1}, path);
  }
  if (const TomlDepthScan scan = scan_toml_depth(text); scan.depth > kMaxTomlDepth) {
    const auto line = static_cast<toml::source_index>(scan.line);
    const auto column = static_cast<toml::source_index>(scan.column);
    throw toml::parse_error("nested deeper than 128 levels", toml::source_position{line, column}, path);
  }
  return toml::parse(text, source_path);
}

}  // namespace kavelune
