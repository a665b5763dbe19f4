// kavelune/theme/theme_read.cpp
#include "kavelune/theme/theme_read.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/theme/theme_fields_p.h"
#include "kavelune/theme/theme_values_p.h"

namespace kavelune::theme {

using detail::ReadError;
using detail::Desc;
using detail::IsRecord;

namespace {

// The reading works in its own error form (message and key path) and turns it into a theme
// error once, at the public boundary.
template <typename T>
using Res = detail::ReadResult<T>;

// Starts an error with an empty key path. The record readers that the failure passes through on
// its way out put their keys in front.
std::unexpected<ReadError> read_error(std::string message) {
  return std::unexpected(ReadError{std::move(message), {}});
}

// Accepts exactly: [+-] (inf | infinity | nan, any case) | [+-] mantissa [exponent], a mantissa
// being digits with at most one point and at least one digit.
bool is_number_text(std::string_view s) {
  // The sign is skipped before the word test, so `-Infinity` passes as well as `inf`. Surrounding
  // blanks are not accepted here, so callers trim first.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::string word;
  for (size_t j = i; j < s.size(); ++j) word += static_cast<char>(std::tolower(static_cast<unsigned char>(s[j])));
  if (word == "inf" || word == "infinity" || word == "nan") return true;
  size_t digits = 0;
  bool point = false;
  // Stops at the first character that cannot belong to the mantissa. In `1.2.3` that is the second
  // point, which then fails the exponent test below.
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Rejects the empty text, a lone sign and a lone point; `.5` and `5.` pass with one digit each.
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t exponent_digits = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) ++exponent_digits;
  // An exponent needs a digit and must end the text, so `1e` and `1e2x` are both refused.
  return exponent_digits > 0 && i == s.size();
}

// The nearest 32-bit float to a number text that passed is_number_text.
float parse_float(std::string_view s) {
  // std::from_chars takes no leading plus, so the sign is removed here and a minus is applied to
  // the result at the end. Without this `+.5` would pass the check above and then not parse.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Past the range: infinity, or zero and the subnormals below it.
    double wide = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), wide);
    value = std::fabs(wide) > 1.0 ? HUGE_VALF : static_cast<float>(wide);
  }
  (void)end;
  return negative ? -value : value;
}

// Integers and floats are taken as Dp directly; a string goes through suffix detection, trimming
// and the strict number check. An integer beyond 24 bits of precision is rounded: 16777217 becomes
// 16777216.
Res<Dimension> dimension_of(const toml::node& node) {
  if (const auto* i = node.as_integer()) return Dimension{DimensionKind::Dp, static_cast<float>(i->get())};
  if (node.is_floating_point()) {
    auto value = detail::read_f32(node);
    if (!value) return std::unexpected(std::move(value.error()));
    return Dimension{DimensionKind::Dp, *value};
  }
  const auto* str = node.as_string();
  if (str == nullptr) return read_error("dimension must be number or string");
  const std::string_view s = trim(str->get());
  DimensionKind kind = DimensionKind::Dp;
  std::string_view number = s;
  // The prefix follows the suffix that was recognised, so the message tells which reading was
  // attempted.
  std::string_view prefix = "bad dimension: ";
  // Keeps back() from being called on an empty text. The empty number then fails the check below
  // and is reported as a bad dimension.
  if (s.empty()) {
  } else if (s.back() == '%') {
    kind = DimensionKind::Percent;
    number = s.substr(0, s.size() - 1);
    prefix = "bad percent dimension: ";
  } else if (s.size() == 1) {
  } else if (s.ends_with("px")) {
    // Suffixes are matched in lower case; `12PX` keeps its letters and fails as a number.
    kind = DimensionKind::Px;
    number = s.substr(0, s.size() - 2);
    prefix = "bad px dimension: ";
  } else if (s.ends_with("dp")) {
    // Dp is already the default kind, so only the suffix has to go, and the message prefix stays
    // the plain one.
    number = s.substr(0, s.size() - 2);
  }
  // Trimmed a second time because a blank may stand between number and suffix: `12 px` leaves `12
  // ` after the cut.
  number = trim(number);
  // Reports the whole trimmed text, suffix included, rather than the part that failed. The check
  // must come before parse_float, which does not report bad text.
  if (!is_number_text(number)) return read_error(fmt::format("{}{}", prefix, s));
  return Dimension{kind, parse_float(number)};
}

// Maps a field's C++ type to the way it is read. The primary template has no definition, so a
// record field of a type without a specialisation fails to compile. Wrappers, sequences and
// records call back into Reader for their inner types, which is how a whole theme is read from one
// call.
template <typename T>
struct Reader;

template <>
struct Reader<std::string> {
  static Res<std::string> read(const toml::node& node) { return detail::read_string(node); }
};
template <>
struct Reader<bool> {
  static Res<bool> read(const toml::node& node) { return detail::read_bool(node); }
};
template <>
struct Reader<int32_t> {
  static Res<int32_t> read(const toml::node& node) { return detail::read_i32(node); }
};
template <>
struct Reader<float> {
  static Res<float> read(const toml::node& node) { return detail::read_f32(node); }
};
template <>
struct Reader<Dimension> {
  static Res<Dimension> read(const toml::node& node) { return dimension_of(node); }
};
// Reading a colour cannot fail, so the result here is always a value and a field of this type
// never ends the reading.
template <>
struct Reader<ThemeColor> {
  static Res<ThemeColor> read(const toml::node& node) { return read_theme_color(node); }
};
// Keeps a value untyped as a deep copy. toml::node is abstract, so visit is used to reach the
// concrete type and copy that; the copy stays valid after the source document is gone.
template <>
struct Reader<std::shared_ptr<const toml::node>> {
  static Res<std::shared_ptr<const toml::node>> read(const toml::node& node) {
    return node.visit([](const auto& value) -> std::shared_ptr<const toml::node> {
      return std::make_shared<std::remove_cvref_t<decltype(value)>>(value);
    });
  }
};

// Fails only when the node itself is no table. Each entry is read as a colour, so `n = 3` gives an
// empty text instead of an error.
template <>
struct Reader<ResourceMap> {
  static Res<ResourceMap> read(const toml::node& node) {
    const auto* table = node.as_table();
    if (table == nullptr) return std::unexpected(detail::invalid_type(node, "a map"));
    ResourceMap out;
    for (const auto& [key, value] : *table) out.emplace(std::string(key.str()), read_theme_color(value));
    return out;
  }
};

// Runs only for a key that is present, so success always gives an engaged optional: `status = {}`
// holds a default record, while an absent `status` stays empty.
template <typename T>
struct Reader<std::optional<T>> {
  static Res<std::optional<T>> read(const toml::node& node) {
    auto value = Reader<T>::read(node);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>(std::move(*value));
  }
};

template <typename T>
struct Reader<Boxed<T>> {
  static Res<Boxed<T>> read(const toml::node& node) {
    auto value = Reader<T>::read(node);
    if (!value) return std::unexpected(std::move(value.error()));
    return Boxed<T>(std::move(*value));
  }
};

// The first bad element fails the whole sequence, and no partial vector is returned.
template <typename T>
struct Reader<std::vector<T>> {
  static Res<std::vector<T>> read(const toml::node& node) {
    const auto* array = node.as_array();
    if (array == nullptr) return std::unexpected(detail::invalid_type(node, "a sequence"));
    std::vector<T> out;
    out.reserve(array->size());
    for (const toml::node& element : *array) {
      // An element's position is not part of the key path.
      auto value = Reader<T>::read(element);
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
    }
    return out;
  }
};

// Marks the wrapper types that stand for "no value" when a key is absent. A vector is not among
// them: its empty state counts as a real default, so the array form may leave it out.
template <typename T>
constexpr bool kOptionalLike = false;
template <typename T>
constexpr bool kOptionalLike<std::optional<T>> = true;
template <typename T>
constexpr bool kOptionalLike<Boxed<T>> = true;
template <typename T>
constexpr bool kOptionalLike<std::shared_ptr<T>> = true;

// Derived from the descriptor at compile time, so the size of the `seen` array and the counts in
// messages follow the field list.
template <typename R>
constexpr size_t kFieldCount = field_count(Desc<R>::fields);

// The array form drops a trailing field only when the table form would give it a real value:
// an optional field (no value when its key is absent) and a required one cannot be left out.
template <typename R, typename FieldT>
bool has_array_default(const FieldT& field) {
  return !field.required && !kOptionalLike<MemberType<R, FieldT>>;
}

// Walks the table's keys and looks each one up in the descriptor, so the key order of the table,
// not the declared field order, decides which of several errors is reported. In `{ font_size =
// 'a', enabled = 'b' }` the failure is the one at `enabled`.
template <typename R>
Res<R> read_record_table(const toml::table& table) {
  // Value-initialised, so a field whose key is absent keeps its default without further work.
  R out{};
  std::array<bool, kFieldCount<R>> seen{};
  // toml++ keeps a table's keys in a std::map, so they come in ascending byte order.
  for (const auto& [key, value] : table) {
    std::optional<ReadError> failure;
    bool matched = false;
    // The callback returns nothing and so cannot stop the walk; `matched` turns the remaining
    // calls into no-ops. A key that matches no field leaves `failure` empty and its value unread.
    for_each_field(Desc<R>::fields, [&](size_t index, const auto& field) {
      if (matched || key.str() != field.key) return;
      matched = true;
      if (seen[index]) {
        failure = ReadError{fmt::format("duplicate field `{}`", field.key), {}};
        return;
      }
      seen[index] = true;
      using T = MemberType<R, decltype(field)>;
      auto read = Reader<T>::read(value);
      if (read) {
        out.*(field.member) = std::move(*read);
      } else {
        failure = std::move(read.error());
      }
    });
    if (failure) {
      // The path is built from the inside out. A failure at `enabled` arrives with an empty path,
      // gets `enabled` here, and the enclosing record then puts `item` in front, giving
      // `item.enabled`.
      failure->key_path.insert(failure->key_path.begin(), std::string(key.str()));
      return std::unexpected(std::move(*failure));
    }
  }
  // Checked after every key was read, so a bad value is reported ahead of a missing field. The
  // first missing field in declared order is named in the message and not added to the path, which
  // ends at the enclosing key.
  std::optional<ReadError> missing;
  for_each_field(Desc<R>::fields, [&](size_t index, const auto& field) {
    if (!missing && field.required && !seen[index]) {
      missing = ReadError{fmt::format("missing field `{}`", field.key), {}};
    }
  });
  if (missing) return std::unexpected(std::move(*missing));
  return out;
}

// Pairs element i with the i-th declared field, so reordering a descriptor changes what an array
// document means.
template <typename R>
Res<R> read_record_array(const toml::array& array) {
  R out{};
  std::optional<ReadError> failure;
  for_each_field(Desc<R>::fields, [&](size_t index, const auto& field) {
    if (failure) return;
    // The length in the message is the index of the first left-out field without a default, not
    // the array's size. An empty array for ViewNode reports 4, because fields 0 to 3 can be
    // defaulted.
    if (index >= array.size()) {
      if (!has_array_default<R>(field)) {
        failure = ReadError{
            fmt::format("invalid length {}, expected struct {} with {} elements", index, Desc<R>::name,
                        kFieldCount<R>),
            {}};
      }
      return;
    }
    using T = MemberType<R, decltype(field)>;
    auto read = Reader<T>::read(*array.get(index));
    if (read) {
      out.*(field.member) = std::move(*read);
    } else {
      // The error is passed on as it is: a position has no key, so the path shows just the keys
      // below and above the array.
      failure = std::move(read.error());
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  // Comes after the fields were read, so a bad element among them is reported before the surplus
  // length.
  if (array.size() > kFieldCount<R>) {
    return read_error(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
  }
  return out;
}

// Chosen for types that have a descriptor. The node's own type selects the table or the array
// form, and anything else is a type error naming the record.
template <typename R>
  requires IsRecord<R>
struct Reader<R> {
  static Res<R> read(const toml::node& node) {
    if (const auto* table = node.as_table()) return read_record_table<R>(*table);
    if (const auto* array = node.as_array()) return read_record_array<R>(*array);
    return std::unexpected(detail::invalid_type(node, fmt::format("struct {}", Desc<R>::name)));
  }
};

// The path is joined into the message before it is moved out. An empty path means the value given
// to the reader failed itself, and then no ` at` part is added.
ThemeError to_theme_error(ReadError error) {
  std::string message = std::move(error.message);
  if (!error.key_path.empty()) message += fmt::format(" at `{}`", fmt::join(error.key_path, "."));
  return ThemeError{std::move(message), std::move(error.key_path)};
}

// The shared way out for the public readers that can fail, so the conversion to ThemeError happens
// once per call, however deep the failure was.
template <typename R>
ThemeResult<R> read_public(const toml::node& node) {
  auto value = Reader<R>::read(node);
  if (!value) return std::unexpected(to_theme_error(std::move(value.error())));
  return std::move(*value);
}

}  // namespace

// A single colour serves both modes. For a pair the wanted side wins and the other side fills in,
// so `{ light = 'a' }` gives `a` in dark mode too. The result is empty only when both sides are
// absent; an empty text counts as present.
std::optional<std::string> pick_for_mode(const ThemeColor& color, bool dark) {
  if (const auto* single = std::get_if<std::string>(&color)) return *single;
  const auto& pair = std::get<LightDark>(color);
  const auto& preferred = dark ? pair.dark : pair.light;
  const auto& other = dark ? pair.light : pair.dark;
  return preferred ? preferred : other;
}

ThemeResult<Dimension> read_dimension(const toml::node& node) { return read_public<Dimension>(node); }

// In a table, a `light` or `dark` that is not a string counts as absent and other keys are
// ignored: `{ light = 1, dark = 'b' }` keeps only the dark side.
ThemeColor read_theme_color(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  if (const auto* table = node.as_table()) {
    LightDark pair;
    if (const auto* light = table->get_as<std::string>("light")) pair.light = light->get();
    if (const auto* dark = table->get_as<std::string>("dark")) pair.dark = dark->get();
    return pair;
  }
  return std::string();
}

// Each reader below can be used on a value of its record type taken from anywhere in a document.
// The key path in an error then starts at that value and not at the document root.
ThemeResult<Theme> read_theme(const toml::node& root) { return read_public<Theme>(root); }
ThemeResult<Meta> read_meta(const toml::node& node) { return read_public<Meta>(node); }
ThemeResult<Behavior> read_behavior(const toml::node& node) { return read_public<Behavior>(node); }
ThemeResult<Views> read_views(const toml::node& node) { return read_public<Views>(node); }
ThemeResult<ViewNode> read_view_node(const toml::node& node) { return read_public<ViewNode>(node); }
ThemeResult<ToolbarViews> read_toolbar_views(const toml::node& node) { return read_public<ToolbarViews>(node); }
ThemeResult<MenuViews> read_menu_views(const toml::node& node) { return read_public<MenuViews>(node); }
ThemeResult<ToolbarButton> read_toolbar_button(const toml::node& node) {
  return read_public<ToolbarButton>(node);
}
ThemeResult<ToolbarSettings> read_toolbar_settings(const toml::node& node) {
  return read_public<ToolbarSettings>(node);
}
ThemeResult<ToolbarModeStates> read_toolbar_mode_states(const toml::node& node) {
  return read_public<ToolbarModeStates>(node);
}
ThemeResult<ViewFill> read_view_fill(const toml::node& node) { return read_public<ViewFill>(node); }
ThemeResult<ViewBorder> read_view_border(const toml::node& node) { return read_public<ViewBorder>(node); }
ThemeResult<ViewImage> read_view_image(const toml::node& node) { return read_public<ViewImage>(node); }
ThemeResult<ViewGradient> read_view_gradient(const toml::node& node) { return read_public<ViewGradient>(node); }
ThemeResult<ViewGradientStop> read_view_gradient_stop(const toml::node& node) {
  return read_public<ViewGradientStop>(node);
}
ThemeResult<ViewShadow> read_view_shadow(const toml::node& node) { return read_public<ViewShadow>(node); }
ThemeResult<ViewEdges> read_view_edges(const toml::node& node) { return read_public<ViewEdges>(node); }
ThemeResult<ViewPoint> read_view_point(const toml::node& node) { return read_public<ViewPoint>(node); }
ThemeResult<ViewSize> read_view_size(const toml::node& node) { return read_public<ViewSize>(node); }

}  // namespace kavelune::theme
