#include "kavelune/keys/key_combo.h"

#include <charconv>
#include <string>

#include "kavelune/base/hex_number.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/hotkey.h"

namespace kavelune::keys {

namespace {

std::string_view trim_part(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> modifier_vk(std::string_view name) {
  if (name == "shift") return 16;
  if (name == "ctrl" || name == "control") return 17;
  if (name == "alt" || name == "menu") return 18;
  if (name == "win" || name == "cmd" || name == "meta" || name == "super") return 91;
  return std::nullopt;
}

struct NamedKey {
  std::string_view name;
  uint32_t vk;
};

constexpr NamedKey kNamedKeys[] = {
    {"up", 0x26},     {"down", 0x28},     {"left", 0x25},     {"right", 0x27},  {"home", 0x24},
    {"end", 0x23},    {"pgup", 0x21},     {"pageup", 0x21},   {"pgdn", 0x22},   {"pagedown", 0x22},
    {"ins", 0x2D},    {"insert", 0x2D},   {"del", 0x2E},      {"delete", 0x2E}, {"tab", 0x09},
    {"esc", 0x1B},    {"escape", 0x1B},   {"enter", 0x0D},    {"return", 0x0D}, {"space", 0x20},
    {"bksp", 0x08},   {"backspace", 0x08},
};

// The rest after "vk:", every leading "0x" and then every leading "0X" removed, as hexadecimal.
std::optional<uint32_t> vk_code(std::string_view rest) {
  while (rest.starts_with("0x")) rest.remove_prefix(2);
  while (rest.starts_with("0X")) rest.remove_prefix(2);
  return parse_plus_hex(rest);
}

std::optional<uint32_t> key_vk(std::string_view part) {
  if (part.starts_with("vk:") || part.starts_with("VK:")) return vk_code(part.substr(3));
  const std::string name = to_lower(part);
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.vk;
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    if (ec == std::errc() && end == name.data() + name.size() && name[1] != '0' && n >= 1 && n <= 12) return 111 + n;
  }
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return static_cast<uint32_t>(name[0]);
  for (const config::PunctKey& p : config::punct_keys()) {
    for (std::string_view n : p.names) {
      if (!n.empty() && n == name) return p.vk;
    }
  }
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') return static_cast<uint32_t>(name[0] - 'a' + 'A');
  return std::nullopt;
}

}  // namespace

std::optional<KeyCombo> parse_key_combo(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  KeyCombo combo;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto vk = modifier_vk(to_lower(trim_part(parts[i])));
    if (!vk) return std::nullopt;
    combo.modifiers.push_back(*vk);
  }
  const auto key = key_vk(trim_part(parts.back()));
  if (!key) return std::nullopt;
  combo.key = *key;
  return combo;
}

}  // namespace kavelune::keys
