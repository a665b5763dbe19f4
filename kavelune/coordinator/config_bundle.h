// kavelune/coordinator/config_bundle.h: the configuration as the service core reads it, with the
// key settings compiled once into the lists the key road matches against.
//
// A bundle is built whole from a configuration and never changed afterwards; the core shares it
// as `std::shared_ptr<const ConfigBundle>` and swaps in a new one when the settings change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kavelune/config/config.h"
#include "kavelune/config/hotkey.h"
#include "kavelune/coordinator/comment_template.h"

namespace kavelune::engine {
class EngineManager;
}

namespace kavelune::coordinator {

// Packed key code: the virtual key in bits 0-15, then the modifier flags, the side of a lone
// side modifier and Caps Lock. Hotkey lists and status pushes carry keys in this form.
inline constexpr uint32_t kPackedShift = 0x10000;
inline constexpr uint32_t kPackedCtrl = 0x20000;
inline constexpr uint32_t kPackedAlt = 0x40000;
inline constexpr uint32_t kPackedWin = 0x80000;
inline constexpr uint32_t kPackedVkMask = 0xFFFF;

// The fixed codes of the lone keys whose release the client reports.
inline constexpr uint32_t kLoneCapsLock = 0x1000014;
inline constexpr uint32_t kLoneLeftShift = 0x1100A0;
inline constexpr uint32_t kLoneRightShift = 0x2100A1;
inline constexpr uint32_t kLoneLeftCtrl = 0x4200A2;
inline constexpr uint32_t kLoneRightCtrl = 0x8200A3;

// Marker bits added to the code sent to clients; the service never reads them back.
inline constexpr uint32_t kMarkerBit28 = 0x10000000;
inline constexpr uint32_t kMarkerBit29 = 0x20000000;
inline constexpr uint32_t kMarkerBit30 = 0x40000000;
inline constexpr uint32_t kMarkerBit31 = 0x80000000;

// A parsed hotkey in packed form (modifiers shift 1, ctrl 2, alt 4, win 8 move to bits 16-19).
constexpr uint32_t pack_hotkey(config::Hotkey hotkey) {
  return (static_cast<uint32_t>(hotkey.modifiers & 0xF) << 16) | hotkey.vk;
}
// The lone-key code of Caps Lock (0x14) or a side Shift or Ctrl (0xA0 to 0xA3); none otherwise.
std::optional<uint32_t> lone_key_code(uint32_t vk);

struct HotkeyEntry {
  // The action the key road dispatches, or empty for a key the client only has to report.
  std::string action;
  uint32_t code = 0;  // `key` with the marker bits: what clients are sent
  uint32_t key = 0;   // what an incoming key is compared with
  friend bool operator==(const HotkeyEntry&, const HotkeyEntry&) = default;
};

// One candidate key of the input state, scanned linearly by the key road.
struct KeyBinding {
  uint32_t vk = 0;
  uint8_t action = 0;      // config::BoundKeyAction::Tag, never None
  uint8_t index = 0;       // 1 to 9 for select_candidate and select_char rows, else 0
  uint8_t shift = 0;       // 1: the key name had the "shift+" prefix
  uint8_t symbol_key = 0;  // 1: named as a punctuation key rather than a named key
  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};
static_assert(sizeof(KeyBinding) == 8);

using CharPair = std::pair<char32_t, char32_t>;

// Made shared (`build_config_bundle`, the core's swaps), so a cache keyed by the snapshot it was
// built from can hold it weakly from a reference.
struct ConfigBundle : std::enable_shared_from_this<ConfigBundle> {
  config::Config config;  // migrated
  std::vector<HotkeyEntry> key_down_hotkeys;
  std::vector<HotkeyEntry> key_up_hotkeys;
  std::vector<KeyBinding> key_table;  // in ascending byte order of the key names
  std::vector<CharPair> chinese_pairs;
  std::vector<CharPair> english_pairs;
  std::set<uint32_t> jump_out_keys;       // virtual keys
  std::vector<uint32_t> custom_en_punct;  // code points, ascending, each once
  bool jump_out_right_symbol = false;
  // The candidate comment templates, parsed once, each where its mode has none of its own the
  // candidate window's: [0] normal input and the modes without templates, [1] temporary pinyin,
  // [2] temporary English, [3] the URL mode; [.][1] is the vertical layout's.
  std::array<std::array<TemplateSegments, 2>, 4> comment_templates;
  std::vector<std::array<TemplateSegments, 2>> mix_comment_templates;  // by row of schema.mix_modes

  bool is_jump_out_key(uint32_t vk) const;
  bool has_custom_en_punct(char32_t c) const;
};

// Never fails: a setting that does not parse is left out of its list (some with a warning).
// `schema_bound` holds the side modifier keys that the schemes bind (collect_schema_bound_modifiers).
ConfigBundle compile_config_bundle(config::Config config, const std::set<uint32_t>& schema_bound);

// The virtual keys of the side Shift and Ctrl keys named in the key_actions table of any
// available scheme; a scheme that does not load adds nothing.
std::set<uint32_t> collect_schema_bound_modifiers(engine::EngineManager& engines);

// For each text of exactly two characters, the pair (first, second), in list order.
std::vector<CharPair> collect_char_pairs(const std::vector<std::string>& texts);

// The callers' whole protocol before the swap: bound modifiers, then the compiled bundle.
std::shared_ptr<const ConfigBundle> build_config_bundle(config::Config config, engine::EngineManager& engines);

}  // namespace kavelune::coordinator
