#include "kavelune/config/toml_value.h"

#include <type_traits>
#include <utility>

#include "kavelune/base/toml.h"

namespace kavelune::config {
namespace {

template <typename Node>
std::unique_ptr<toml::node> make_owned(Node&& node) {
  return std::make_unique<std::remove_cvref_t<Node>>(std::forward<Node>(node));
}

}  // namespace

TomlValue::TomlValue() : node_(std::make_unique<toml::table>()) {}

TomlValue::TomlValue(std::unique_ptr<toml::node> node)
    : node_(node ? std::move(node) : std::make_unique<toml::table>()) {}

TomlValue TomlValue::of_bool(bool value) { return TomlValue(std::make_unique<toml::value<bool>>(value)); }

TomlValue TomlValue::of_integer(int64_t value) { return TomlValue(std::make_unique<toml::value<int64_t>>(value)); }

TomlValue TomlValue::of_text(std::string_view value) {
  return TomlValue(std::make_unique<toml::value<std::string>>(std::string(value)));
}

TomlValue TomlValue::copy_of(const toml::node& node) {
  return TomlValue(node.visit([](const auto& n) { return make_owned(n); }));
}

TomlValue TomlValue::take(toml::node&& node) {
  return TomlValue(node.visit([](auto& n) { return make_owned(std::move(n)); }));
}

TomlValue::TomlValue(const TomlValue& other) : TomlValue(copy_of(*other.node_)) {}

TomlValue& TomlValue::operator=(const TomlValue& other) {
  if (this != &other) node_ = copy_of(*other.node_).node_;
  return *this;
}

TomlValue::TomlValue(TomlValue&&) noexcept = default;
TomlValue& TomlValue::operator=(TomlValue&&) noexcept = default;
TomlValue::~TomlValue() = default;

bool toml_values_equal(const toml::node& a, const toml::node& b) {
  if (a.type() != b.type()) return false;
  if (const auto* ta = a.as_table()) {
    const toml::table& tb = *b.as_table();
    if (ta->size() != tb.size()) return false;
    for (const auto& [key, value] : *ta) {
      const toml::node* other = tb.get(key.str());
      if (other == nullptr || !toml_values_equal(value, *other)) return false;
    }
    return true;
  }
  if (const auto* aa = a.as_array()) {
    const toml::array& ab = *b.as_array();
    if (aa->size() != ab.size()) return false;
    for (std::size_t i = 0; i < aa->size(); ++i) {
      if (!toml_values_equal(*aa->get(i), *ab.get(i))) return false;
    }
    return true;
  }
  return a.visit([&](const auto& va) {
    using T = std::remove_cvref_t<decltype(va)>;
    if constexpr (toml::is_value<T>) {
      return va.get() == b.as<typename T::value_type>()->get();
    } else {
      return false;
    }
  });
}

bool operator==(const TomlValue& a, const TomlValue& b) { return toml_values_equal(*a.node_, *b.node_); }

}  // namespace kavelune::config
