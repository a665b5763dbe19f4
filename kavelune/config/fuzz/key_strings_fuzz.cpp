// libFuzzer target for the key texts of the configuration: hotkeys, trigger keys, side
// modifiers, key actions and hotkey actions.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target key_strings_fuzz
//   build/fuzz/kavelune/config/key_strings_fuzz -max_total_time=600 /tmp/keys-corpus kavelune/config/fuzz/key_seeds
//
// Checked beyond "no crash": a hotkey names a key, its modifiers are only the four known ones;
// a key action that reads is written as a text that reads back as the same action.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/config/hotkey.h"

namespace {

using kavelune::fuzzing::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kavelune::config;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto hotkey = parse_hotkey(text)) {
    check(hotkey->vk != 0);
    check((hotkey->modifiers & ~(kModShift | kModCtrl | kModAlt | kModWin)) == 0);
  }
  if (const auto trigger = parse_trigger_key(text)) check(trigger->vk != 0);
  (void)parse_side_modifier(text);
  (void)punct_key_vk(text);
  (void)key_name_to_vk(text);

  const BoundKeyAction action = parse_key_action(text);
  check(parse_key_action(key_action_text(action)) == action);
  (void)parse_hotkey_action(text);
  return 0;
}
