// kavelune/config/toml_value.h: one owned TOML value of any kind (a string, a number, a table,
// an array, ...), as the key registry and the user-layer saves pass values around.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "kavelune/base/toml_fwd.h"

namespace kavelune::config {

class TomlValue {
 public:
  // An empty table.
  TomlValue();
  // Takes `node` over; a null pointer gives an empty table.
  explicit TomlValue(std::unique_ptr<toml::node> node);
  // Copies of a node lose their source positions; moves keep them.
  static TomlValue copy_of(const toml::node& node);
  static TomlValue take(toml::node&& node);
  // One plain value, the forms the service's own settings saves write.
  static TomlValue of_bool(bool value);
  static TomlValue of_integer(int64_t value);
  static TomlValue of_text(std::string_view value);

  TomlValue(const TomlValue& other);
  TomlValue& operator=(const TomlValue& other);
  TomlValue(TomlValue&&) noexcept;
  TomlValue& operator=(TomlValue&&) noexcept;
  ~TomlValue();

  const toml::node& node() const { return *node_; }
  toml::node& node() { return *node_; }

  // Same kind and the same content: an integer never equals a float, arrays compare element by
  // element, tables by their keys and values, texts byte by byte.
  friend bool operator==(const TomlValue& a, const TomlValue& b);

 private:
  std::unique_ptr<toml::node> node_;
};

// The deep equality of TomlValue on bare nodes.
bool toml_values_equal(const toml::node& a, const toml::node& b);

}  // namespace kavelune::config
