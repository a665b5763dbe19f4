#include <windows.h>

#include <vector>

#include "kavelune/platform/key_input.h"

namespace kavelune::platform {

namespace {

// The keys whose scan codes carry the extended prefix; judged on the full virtual key.
bool extended_key(uint32_t vk) {
  return (vk >= 0x21 && vk <= 0x28) || vk == 0x2D || vk == 0x2E || vk == 0x5B || vk == 0x5C || vk == 0x5D ||
         vk == 0x6F || vk == 0x90 || vk == 0xA3 || vk == 0xA5;
}

}  // namespace

Result<size_t> send_key_inputs(std::span<const KeyInput> batch) {
  if (batch.empty()) return size_t{0};
  std::vector<INPUT> inputs;
  inputs.reserve(batch.size());
  for (const KeyInput& k : batch) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    if (k.text) {
      in.ki.wScan = static_cast<WORD>(k.code);
      in.ki.dwFlags = KEYEVENTF_UNICODE;
    } else {
      in.ki.wVk = static_cast<WORD>(k.code & 0xFFFF);
      if (extended_key(k.code)) in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    if (k.up) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  return static_cast<size_t>(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)));
}

}  // namespace kavelune::platform
