// kavelune/scheme/schema_json.cpp
#include "kavelune/scheme/schema_json.h"

#include <cmath>
#include <string>
#include <tuple>
#include <type_traits>

#include "kavelune/scheme/schema_fields_p.h"

namespace kavelune::scheme {

using detail::IsSection;
using detail::Section;

namespace {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Declared ahead because it and section_json call each other for nested records.
template <typename T>
nlohmann::json to_json(const T& value);

template <typename S>
nlohmann::json section_json(const S& record) {
  nlohmann::json out = nlohmann::json::object();
  std::apply([&](const auto&... fields) {
    auto add = [&](const auto& field) {
      const auto& value = record.*(field.member);
      using T = std::remove_cvref_t<decltype(value)>;
      // The test must be constexpr, since `!value` would not compile for members such as strings.
      // An absent optional without the omit flag goes on to to_json and becomes null.
      if constexpr (IsOptional<T>::value) {
        if (!value && field.omit_when_absent) return;
      }
      out[std::string(field.key)] = to_json(value);
    };
    (add(fields), ...);
  }, Section<S>::fields);
  return out;
}

// The order of the branches matters. A map also has begin(), so it must be caught before the range
// branch, which would not give an object keyed by name; strings are excluded there so that they
// stay text.
template <typename T>
nlohmann::json to_json(const T& value) {
  if constexpr (IsOptional<T>::value) {
    return value ? to_json(*value) : nlohmann::json(nullptr);
  } else if constexpr (IsSection<T>) {
    return section_json(value);
  } else if constexpr (std::is_same_v<T, double>) {
    // JSON has no NaN or infinity, so these become null.
    return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  } else if constexpr (std::is_same_v<T, CandidateLayout>) {
    return std::string(config::enum_name(value));
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    // Starts as an explicit object so that an empty map is written as {} and not null.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, text] : value) out[key] = text;
    return out;
  } else if constexpr (requires(const T& v) { v.begin(); } && !std::is_same_v<T, std::string>) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(to_json(element));
    return out;
  } else {
    return nlohmann::json(value);
  }
}

}  // namespace

Result<void> serialize_encoder_field(nlohmann::json& object, const std::optional<EncoderSpec>& encoder) {
  object["encoder"] = to_json(encoder);
  return {};
}

Result<void> serialize_overlay_field(nlohmann::json& object, const std::optional<OverlaySpec>& overlay) {
  object["overlay"] = to_json(overlay);
  return {};
}

Result<nlohmann::json> serialize_schema(const Schema& schema) {
  // The field walk writes every member; the two member writers are the ones the RPC layer
  // shares, so they are called here rather than bypassed.
  nlohmann::json out = section_json(schema);
  // Assigns the key the walk has already filled, so the value is replaced, not duplicated.
  if (auto r = serialize_encoder_field(out, schema.encoder); !r) return std::unexpected(r.error());
  // The overlay writer puts null for an absent overlay, so without this check the key that the
  // walk left out would come back.
  if (schema.overlay) {
    if (auto r = serialize_overlay_field(out, schema.overlay); !r) return std::unexpected(r.error());
  }
  return out;
}

}  // namespace kavelune::scheme
