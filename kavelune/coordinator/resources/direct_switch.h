// kavelune/coordinator/resources/direct_switch.h: the activation hotkey handed to the system's
// input switcher through its direct-switch entries in the user's registry. Every entry this
// input method wrote before is removed and, with a combination configured, one is written anew.
#pragma once

#include <string_view>

namespace kavelune::platform {
class Registry;
}
namespace kavelune::coordinator {
class Coordinator;
}

namespace kavelune::coordinator::resources {

inline constexpr std::string_view kDirectSwitchKey = "Software\\Microsoft\\CTF\\DirectSwitchHotkeys";

// The text-service class, language profile and hotkey identity of one build variant.
struct DirectSwitchIds {
  std::string_view clsid, profile, preserved_key;
};
DirectSwitchIds direct_switch_ids(bool dev_variant);

// Brings the entries under kDirectSwitchKey (of HKEY_CURRENT_USER) in line with `activate_ime` (empty or "none": no
// combination). Failures are logged; an entry left half-written by a failure is removed.
void sync_direct_switch_hotkeys(platform::Registry& registry, std::string_view activate_ime, bool dev_variant);

// The same over the core's registry and its configuration's keys.activate_ime.
void sync_direct_switch_hotkeys(Coordinator& c);

}  // namespace kavelune::coordinator::resources
