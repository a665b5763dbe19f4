// The scheme list, names, special-mode schemes, switching and cycling, and forgetting a scheme.
#include <algorithm>
#include <system_error>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_manager_p.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/engine/schema_id.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/scheme/schema_queries.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

constexpr size_t kMaxOverlaySchemes = 256;

std::mutex hook_mutex;
std::function<void(const std::string&)> schema_changed_hook;

std::string first_character(std::string_view text) {
  if (text.empty()) return {};
  size_t end = 1;
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return std::string(text.substr(0, end));
}

}  // namespace

void set_schema_changed_hook(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(hook_mutex);
  if (!schema_changed_hook) schema_changed_hook = std::move(hook);
}

void call_schema_changed_hook(const std::string& id) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = schema_changed_hook;
  }
  if (hook) hook(id);
}

std::string EngineManager::schema_name(std::string_view id) {
  {
    std::lock_guard lock(names_mutex_);
    if (const auto it = names_.find(std::string(id)); it != names_.end()) return it->second;
  }
  const auto schema = load(id);
  std::string name = schema && !schema->schema.name.empty() ? schema->schema.name : std::string(id);
  std::lock_guard lock(names_mutex_);
  names_[std::string(id)] = name;
  return name;
}

std::vector<std::string> EngineManager::available_schemas() const {
  std::lock_guard lock(available_mutex_);
  return available_;
}

void EngineManager::forget_available_schema(std::string_view id) {
  std::lock_guard lock(available_mutex_);
  std::erase(available_, id);
}

std::vector<std::string> EngineManager::schema_ids() {
  std::vector<std::string> ids = available_schemas();
  if (!resource_dir_) return ids;
  std::vector<fs::path> folders{*resource_dir_ / "schemas"};
  if (user_data_dir_) {
    const fs::path user = config::data_root(*user_data_dir_ / "schemas");
    if (user.lexically_normal() != folders.front().lexically_normal()) folders.push_back(user);
  }
  constexpr std::string_view kSuffix = ".schema.toml";
  for (const fs::path& folder : folders) {
    auto entries = platform::list_directory(folder);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      const std::string name = path_to_utf8(entry.path.filename());
      if (!name.ends_with(kSuffix)) continue;
      std::string id = name.substr(0, name.size() - kSuffix.size());
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      const auto schema = load(id);
      if (schema && scheme::is_supported_pinyin_mode(*schema)) ids.push_back(std::move(id));
    }
  }
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::vector<OverlaySchemaEntry> EngineManager::list_schemas() {
  {
    std::lock_guard lock(overlay_mutex_);
    if (overlay_list_) return *overlay_list_;
  }
  std::vector<OverlaySchemaEntry> list;
  for (const std::string& id : schema_ids()) {
    if (list.size() >= kMaxOverlaySchemes) break;
    const auto schema = load(id);
    if (!schema || !schema->overlay) continue;
    list.push_back({id, schema->schema.name.empty() ? id : schema->schema.name,
                    first_character(schema->schema.icon_label), *schema->overlay});
  }
  std::lock_guard lock(overlay_mutex_);
  overlay_list_ = list;
  return list;
}

std::optional<OverlaySchemaEntry> EngineManager::schema_entry(size_t index) {
  {
    std::lock_guard lock(overlay_mutex_);
    if (overlay_list_) return index < overlay_list_->size() ? std::optional((*overlay_list_)[index]) : std::nullopt;
  }
  std::vector<OverlaySchemaEntry> list = list_schemas();
  if (index >= list.size()) return std::nullopt;
  return std::move(list[index]);
}

std::optional<size_t> EngineManager::schema_index(std::string_view id) {
  const auto list = list_schemas();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

bool EngineManager::switch_schema(std::string_view id) {
  if (!is_valid_schema_id(id) || !engine_for(id)) return false;
  {
    std::lock_guard lock(active_mutex_);
    if (active_ == id) return false;
    log::info(kManagerTarget, "Switching schema: {} -> {}", active_, id);
    active_ = std::string(id);
  }
  engines_changed();
  switch_counter_.fetch_add(1);
  call_schema_changed_hook(std::string(id));
  return true;
}

std::optional<std::string> EngineManager::cycle_schema() {
  const auto list = available_schemas();
  const std::string current = current_schema_id();
  if (std::all_of(list.begin(), list.end(), [&](const std::string& id) { return id == current; })) {
    return std::nullopt;
  }
  const auto at = std::find(list.begin(), list.end(), current);
  const size_t start = at == list.end() ? 0 : static_cast<size_t>(at - list.begin()) + 1;
  std::optional<std::string> chosen;
  for (size_t k = 0; k < list.size(); ++k) {
    const std::string& candidate = list[(start + k) % list.size()];
    if (candidate == current) continue;
    if (engine_for(candidate)) {
      chosen = candidate;
      break;
    }
  }
  if (!chosen) return std::nullopt;
  {
    std::lock_guard lock(active_mutex_);
    log::info(kManagerTarget, "Cycling schema: {} -> {}", active_, *chosen);
    active_ = *chosen;
  }
  engines_changed();
  switch_counter_.fetch_add(1);
  call_schema_changed_hook(*chosen);
  return chosen;
}

std::string EngineManager::schema_icon_label(std::string_view id) {
  const auto schema = load(id);
  return schema ? first_character(schema->schema.icon_label) : std::string();
}

uint8_t EngineManager::cached_engine_kind(std::string_view id) const {
  std::lock_guard lock(engines_mutex_);
  const auto it = engines_.find(std::string(id));
  return it == engines_.end() ? kNoEngineKind : static_cast<uint8_t>(it->second->kind());
}

uint8_t EngineManager::current_engine_kind() {
  const auto engine = current_engine();
  return engine ? static_cast<uint8_t>(engine->kind()) : kNoEngineKind;
}

void EngineManager::drop_derived_caches() {
  // The double-pinyin layout cache joins here when it arrives.
  code_hints_.clear();
  single_char_table_.clear();
}

void EngineManager::invalidate_schema(std::string_view id) {
  const std::string key(id);
  {
    std::lock_guard lock(engines_mutex_);
    engines_.erase(key);
  }
  engines_changed();
  {
    std::lock_guard lock(built_dictionaries_mutex_);
    built_dictionaries_.erase(key);
  }
  {
    std::lock_guard lock(failures_mutex_);
    failures_.erase(key);
  }
  {
    std::lock_guard lock(types_mutex_);
    engine_types_.erase(key);
  }
  {
    std::lock_guard lock(key_actions_mutex_);
    key_actions_.erase(key);
  }
  {
    // A mixed scheme's answer comes from its primary scheme's file: forget them all.
    std::lock_guard lock(codetable_mutex_);
    effective_codetable_.clear();
    ++effective_codetable_generation_;
  }
  {
    std::lock_guard lock(names_mutex_);
    names_.erase(key);
  }
  {
    std::lock_guard lock(overlay_mutex_);
    overlay_list_.reset();
  }
  {
    std::lock_guard lock(freq_settings_mutex_);
    freq_settings_.erase(key);
  }
  {
    std::lock_guard lock(display_layout_mutex_);
    display_layout_.reset();
  }
  drop_derived_caches();
}

std::optional<EngineManager::DisplayLayout> EngineManager::cached_display_layout() const {
  std::lock_guard lock(display_layout_mutex_);
  return display_layout_;
}

void EngineManager::store_display_layout(DisplayLayout entry) {
  std::lock_guard lock(display_layout_mutex_);
  display_layout_ = std::move(entry);
}

}  // namespace kavelune::engine
