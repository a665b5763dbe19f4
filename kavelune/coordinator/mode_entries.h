// kavelune/coordinator/mode_entries.h: the places in the key roads' tables (key_steps.h) that a
// mode feature fills with steps of its own. A place with no entry answers "not mine", which is
// what the road does while no mode feature is installed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "kavelune/bridge/handler.h"

namespace kavelune::coordinator {

// In road order: five places on the key-down road, one on the key-up road.
enum class ModePlace : uint8_t {
  ExclusiveMode,      // every key while an exclusive mode is active (the active mode's own table)
  ModifierKeyAction,  // the action bound to a modifier-only key, run with the input released
  TempEnglish,        // a key that starts a mode with nothing composed
  UrlEntry,           // the typed text becomes a URL prefix
  ZFallback,          // a z-led code with no match hands over to the z key's mode
  KeyUpModifier,      // the key action of a released side modifier (key-up road)
};
inline constexpr size_t kModePlaces = 6;

// What an entry reads and may hand back to the road (key_steps.h).
class ModeKey;
using ModeEntry = std::function<std::optional<bridge::KeyAction>(ModeKey&)>;
using ModeEntries = std::array<ModeEntry, kModePlaces>;

}  // namespace kavelune::coordinator
