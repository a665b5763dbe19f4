// The small texts the menu hands to the settings program and the quick-format kinds' names.
#include <array>

#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/store/quick_format.h"

namespace kavelune::coordinator::menu {

namespace {

bool has_white_space(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto cp = code_point_at(text, i);
    if (is_unicode_space(cp.value)) return true;
    i += cp.length ? cp.length : 1;
  }
  return false;
}

}  // namespace

// The store's names of the kinds, which its records are keyed by.
uint8_t quick_kind_from_name(std::string_view name) { return store::quick_kind_from_name(name); }
std::string_view quick_kind_name_of(uint8_t kind) { return store::quick_kind_name(kind); }

std::optional<std::pair<uint8_t, std::string>> parse_quick_prefix(std::string_view cand_id) {
  constexpr std::string_view kPrefix = "quick:";
  if (cand_id.size() < kPrefix.size() || !cand_id.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = cand_id.substr(kPrefix.size());
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const uint8_t kind = quick_kind_from_name(rest.substr(0, colon));
  const std::string_view id = rest.substr(colon + 1);
  if (kind == 255 || id.empty()) return std::nullopt;
  return std::pair{kind, std::string(id)};
}

std::string format_setting_args(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (value.empty()) continue;
    if (!out.empty()) out += ' ';
    out += "--" + key + "=";
    out += has_white_space(value) ? "\"" + value + "\"" : value;
  }
  return out;
}

std::filesystem::path settings_program_path(const std::filesystem::path& service_exe) {
  std::string stem = path_to_utf8(service_exe.stem());
  constexpr std::string_view kFrom = "kavelune_input", kTo = "kavelune_setting";
  for (size_t at = stem.find(kFrom); at != std::string::npos; at = stem.find(kFrom, at + kTo.size())) {
    stem.replace(at, kFrom.size(), kTo);
  }
  return service_exe.parent_path() / path_from_utf8(stem + ".exe");
}

}  // namespace kavelune::coordinator::menu
