#include "kavelune/config/toml_text.h"

#include <limits>

#include <fmt/format.h>

#include "kavelune/base/toml.h"

#include "kavelune/base/utf8.h"

namespace kavelune::config {

std::string toml_basic_string(std::string_view text, TomlTab tab) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += tab == TomlTab::raw ? "\t" : "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          out += fmt::format("\\u{:04X}", u);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

Result<void> append_toml_string(std::string& out, std::string_view text) {
  if (!is_valid_utf8(text)) return fail("cannot write a text that is not UTF-8");
  out += toml_basic_string(text);
  return {};
}

Result<std::string> toml_string_at(const toml::node& node, std::string_view key) {
  if (const auto* value = node.as_string()) return value->get();
  return fail("{}: expected a string", key);
}

Result<bool> toml_bool_at(const toml::node& node, std::string_view key) {
  if (const auto* value = node.as_boolean()) return value->get();
  return fail("{}: expected a boolean", key);
}

Result<int32_t> toml_int32_at(const toml::node& node, std::string_view key) {
  const auto* value = node.as_integer();
  if (!value) return fail("{}: expected an integer", key);
  const int64_t n = value->get();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
    return fail("{}: {} is out of range", key, n);
  }
  return static_cast<int32_t>(n);
}

}  // namespace kavelune::config
