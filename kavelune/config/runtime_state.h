// kavelune/config/runtime_state.h: what the service remembers between runs (state.toml in the
// local data folder): the last modes, the toolbar's place per monitor and a menu switch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "kavelune/base/result.h"

namespace kavelune::config {

// Screen pixels; stored as an array of two integers, x first.
struct ScreenPosition {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

struct RuntimeState {
  bool last_chinese_mode = true;
  bool last_full_width = false;
  bool last_chinese_punct = true;
  std::optional<bool> langbar_icon_size_marks;  // not set counts as off
  // Keyed by the right and bottom edge of the monitor's work area, "1920,1040".
  std::unordered_map<std::string, ScreenPosition> toolbar_positions;
  // Carried through every save unchanged.
  std::unordered_map<std::string, std::unordered_map<std::string, ScreenPosition>> candidate_pin_positions;

  // The record in `local_dir`/state.toml; the defaults when the file is missing or any part
  // of it cannot be read.
  static RuntimeState load(const std::filesystem::path& local_dir);

  // Writes the whole record through state.toml.tmp, creating the folder when missing.
  Result<void> save(const std::filesystem::path& local_dir) const;

  // Loads, changes and saves under one process-wide lock, so that two users saving close
  // together cannot lose each other's change. A missing file starts from the defaults; an
  // existing file that cannot be read is left alone and the update fails.
  static Result<void> update(const std::filesystem::path& local_dir, const std::function<void(RuntimeState&)>& change);

  friend bool operator==(const RuntimeState&, const RuntimeState&) = default;
};

// The text of state.toml for a record; fails when a key is not valid UTF-8.
Result<std::string> serialize_runtime_state(const RuntimeState& state);
// Reads the text of state.toml; the error names the offending key.
Result<RuntimeState> parse_runtime_state(std::string_view text);

}  // namespace kavelune::config
