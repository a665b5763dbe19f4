// Mode changes by name (the client's language-bar menu, the toolbar's buttons, the command
// bar), and the small texts the menu hands to the settings program.
#include <array>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/log_target.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/resources/hotkey_actions.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/quick_format.h"

namespace kavelune::coordinator {

std::optional<StatusUpdateData> Coordinator::handle_menu_command(std::string_view command) {
  log::info(kLogTarget, "Menu command: {}", command);
  if (command == "toggle_mode") {
    // The composition is committed under keys.commit_on_switch and reaches the client, as it
    // does for the hotkey.
    (void)resources::toggle_mode_delivering(*this);
  } else if (command == "toggle_width" || command == "toggle_punct") {
    const bool width = command == "toggle_width";
    std::optional<std::array<bool, 3>> modes;
    {
      InputLock lock(input_mutex_);
      InputState& s = input_;
      if (width) {
        s.full_width = !s.full_width;
      } else if (s.chinese_mode && !s.caps_lock) {
        s.chinese_punct = !s.chinese_punct;
      }
      if (width || (s.chinese_mode && !s.caps_lock)) modes = {s.chinese_mode, s.full_width, s.chinese_punct};
    }
    if (modes) {
      persist_mode_state(*modes);
      broadcast_status();
      refresh_mode_indicator();
    }
  } else if (command == "switch_engine") {
    if (auto next = engines_->cycle_schema()) resources::activate_schema(*this, *next, "Cycled to schema");
  } else if (command == "toggle_s2t") {
    bool enabled = false;
    {
      InputLock lock(input_mutex_);
      input_.s2t = !input_.s2t;
      enabled = input_.s2t;
    }
    resources::toggle_s2t(*this, enabled);
    refresh_mode_indicator();
  } else {
    return std::nullopt;
  }
  return build_status_update();
}

}  // namespace kavelune::coordinator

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
