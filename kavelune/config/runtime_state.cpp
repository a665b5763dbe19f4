#include "kavelune/config/runtime_state.h"
#include "kavelune/config/toml_text.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"

#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileNameRuntimeState = "state.toml";
constexpr std::string_view kTargetRuntimeState = "kavelune::config";

std::mutex& state_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<ScreenPosition> read_position(const toml::node& node, const std::string& key) {
  const toml::array* array = node.as_array();
  if (!array || array->size() != 2) return fail("{}: expected an array of two integers", key);
  Result<int32_t> x = toml_int32_at(*array->get(0), key);
  if (!x) return fail(x.error());
  Result<int32_t> y = toml_int32_at(*array->get(1), key);
  if (!y) return fail(y.error());
  return ScreenPosition{*x, *y};
}

Result<std::unordered_map<std::string, ScreenPosition>> read_positions(const toml::node& node,
                                                                      const std::string& key) {
  const toml::table* table = node.as_table();
  if (!table) return fail("{}: expected a table", key);
  std::unordered_map<std::string, ScreenPosition> out;
  for (const auto& [name, value] : *table) {
    Result<ScreenPosition> position = read_position(value, key + "." + std::string(name.str()));
    if (!position) return fail(position.error());
    out.emplace(std::string(name.str()), *position);
  }
  return out;
}

// Sorted, so that the same record always gives the same file.
template <typename Map>
std::vector<const typename Map::value_type*> sorted(const Map& map) {
  std::vector<const typename Map::value_type*> out;
  for (const auto& entry : map) out.push_back(&entry);
  std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return out;
}

Result<void> append_positions(std::string& out, const std::unordered_map<std::string, ScreenPosition>& positions) {
  for (const auto* entry : sorted(positions)) {
    if (Result<void> ok = append_toml_string(out, entry->first); !ok) return ok;
    out += fmt::format(" = [{}, {}]\n", entry->second.x, entry->second.y);
  }
  return {};
}

Result<void> save_locked_runtime_state(const RuntimeState& state, const fs::path& local_dir) {
  std::error_code ec;
  fs::create_directories(local_dir, ec);
  if (ec) return fail("cannot create {}: {}", path_to_utf8(local_dir), ec.message());
  Result<std::string> text = serialize_runtime_state(state);
  if (!text) return fail("cannot save {}: {}", path_to_utf8(local_dir / kFileNameRuntimeState), text.error().message);
  return replace_file(local_dir / kFileNameRuntimeState, *text);
}

}  // namespace

Result<RuntimeState> parse_runtime_state(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("not UTF-8");
  toml::table root;
  try {
    root = parse_toml_document(text);
  } catch (const toml::parse_error& e) {
    return fail("{} (line {})", e.description(), e.source().begin.line);
  }
  RuntimeState state;
  for (const auto& [key_node, node] : root) {
    const std::string key(key_node.str());
    if (key == "last_chinese_mode" || key == "last_full_width" || key == "last_chinese_punct" ||
        key == "langbar_icon_size_marks") {
      Result<bool> value = toml_bool_at(node, key);
      if (!value) return fail(value.error());
      if (key == "last_chinese_mode") state.last_chinese_mode = *value;
      if (key == "last_full_width") state.last_full_width = *value;
      if (key == "last_chinese_punct") state.last_chinese_punct = *value;
      if (key == "langbar_icon_size_marks") state.langbar_icon_size_marks = *value;
    } else if (key == "toolbar_positions") {
      auto positions = read_positions(node, key);
      if (!positions) return fail(positions.error());
      state.toolbar_positions = std::move(*positions);
    } else if (key == "candidate_pin_positions") {
      const toml::table* table = node.as_table();
      if (!table) return fail("{}: expected a table", key);
      for (const auto& [name, inner] : *table) {
        auto positions = read_positions(inner, key + "." + std::string(name.str()));
        if (!positions) return fail(positions.error());
        state.candidate_pin_positions.emplace(std::string(name.str()), std::move(*positions));
      }
    }
  }
  return state;
}

Result<std::string> serialize_runtime_state(const RuntimeState& state) {
  std::string out = fmt::format("last_chinese_mode = {}\nlast_full_width = {}\nlast_chinese_punct = {}\n",
                                state.last_chinese_mode, state.last_full_width, state.last_chinese_punct);
  if (state.langbar_icon_size_marks) {
    out += fmt::format("langbar_icon_size_marks = {}\n", *state.langbar_icon_size_marks);
  }
  out += "\n[toolbar_positions]\n";
  if (Result<void> ok = append_positions(out, state.toolbar_positions); !ok) return fail(ok.error());
  out += "\n[candidate_pin_positions]\n";
  for (const auto* entry : sorted(state.candidate_pin_positions)) {
    out += "\n[candidate_pin_positions.";
    if (Result<void> ok = append_toml_string(out, entry->first); !ok) return fail(ok.error());
    out += "]\n";
    if (Result<void> ok = append_positions(out, entry->second); !ok) return fail(ok.error());
  }
  return out;
}

RuntimeState RuntimeState::load(const fs::path& local_dir) {
  const fs::path file = local_dir / kFileNameRuntimeState;
  std::error_code ec;
  if (!fs::exists(file, ec)) return {};  // the first start
  // A file that is there but cannot be used costs the user the modes of the last session:
  // say so, since nothing else will.
  Result<std::string> text = read_file(file);
  if (!text) {
    log::warn(kTargetRuntimeState, "state.toml unreadable, last session's state not restored: {}", text.error().message);
    return {};
  }
  Result<RuntimeState> state = parse_runtime_state(*text);
  if (!state) {
    log::warn(kTargetRuntimeState, "state.toml damaged, last session's state not restored: {}", state.error().message);
    return {};
  }
  return std::move(*state);
}

Result<void> RuntimeState::save(const fs::path& local_dir) const {
  std::lock_guard lock(state_mutex());
  return save_locked_runtime_state(*this, local_dir);
}

Result<void> RuntimeState::update(const fs::path& local_dir, const std::function<void(RuntimeState&)>& change) {
  std::lock_guard lock(state_mutex());
  const fs::path file = local_dir / kFileNameRuntimeState;
  RuntimeState state;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  if (status.type() != fs::file_type::not_found) {
    if (ec) return fail("cannot read {}: {}", path_to_utf8(file), ec.message());
    Result<std::string> text = read_file(file);
    if (!text) return fail(text.error());
    Result<RuntimeState> read = parse_runtime_state(*text);
    if (!read) return fail("cannot read {}: {}", path_to_utf8(file), read.error().message);
    state = std::move(*read);
  }
  change(state);
  return save_locked_runtime_state(state, local_dir);
}

}  // namespace kavelune::config
