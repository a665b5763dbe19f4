// kavelune/config/config_enums.h: the one-byte enumerations of the configuration model.
//
// Each is stored as its tag and read and written as its lower-case name; the names are listed
// in tag order, so `names[tag]` is the text of a tag.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kavelune::config {

// Layout of the candidate window in an exclusive input mode or a scheme's overlay.
enum class CandidateLayout : uint8_t { follow = 0, vertical = 1, horizontal = 2 };

// Whether a mix mode takes free input.
enum class FreeInputMode : uint8_t { off = 0, auto_ = 1, always = 2 };

// How the top candidate is committed.
enum class TopCommitMode : uint8_t { pre_confirm = 0, direct_commit = 1 };

// How a smart symbol replaces the character typed before it.
enum class SmartMethod : uint8_t { delete_replace = 0, hold_composition = 1 };

// Where the composition text is shown.
enum class PreeditDisplay : uint8_t { app_inline = 0, candidate_top = 1, candidate_inline = 2 };

template <typename E>
struct EnumNames;

template <>
struct EnumNames<CandidateLayout> {
  static constexpr std::array<std::string_view, 3> names{"follow", "vertical", "horizontal"};
};
template <>
struct EnumNames<FreeInputMode> {
  static constexpr std::array<std::string_view, 3> names{"off", "auto", "always"};
};
template <>
struct EnumNames<TopCommitMode> {
  static constexpr std::array<std::string_view, 2> names{"pre_confirm", "direct_commit"};
};
template <>
struct EnumNames<SmartMethod> {
  static constexpr std::array<std::string_view, 2> names{"delete_replace", "hold_composition"};
};
template <>
struct EnumNames<PreeditDisplay> {
  static constexpr std::array<std::string_view, 3> names{"app_inline", "candidate_top",
                                                         "candidate_inline"};
};

template <typename E>
constexpr std::span<const std::string_view> enum_names() {
  return EnumNames<E>::names;
}

// The lower-case name of a tag; an out-of-range tag gives the empty text.
template <typename E>
constexpr std::string_view enum_name(E value) {
  const auto tag = static_cast<std::size_t>(value);
  return tag < EnumNames<E>::names.size() ? EnumNames<E>::names[tag] : std::string_view{};
}

// The tag named exactly (byte for byte) by `text`, or none.
template <typename E>
constexpr std::optional<E> enum_from_name(std::string_view text) {
  for (std::size_t i = 0; i < EnumNames<E>::names.size(); ++i) {
    if (EnumNames<E>::names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace kavelune::config
