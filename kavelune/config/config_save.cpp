#include "kavelune/config/config_save.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/base/file.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_read.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/data_dirs.h"

namespace kavelune::config {

KeyPath split_config_key(std::string_view key) {
  KeyPath path;
  size_t start = 0;
  for (;;) {
    const size_t dot = key.find('.', start);
    path.emplace_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return path;
    start = dot + 1;
  }
}
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileNameConfigSave = "config.toml";

// One read-change-write of the user file at a time, so that concurrent saves do not drop each
// other's changes.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct HookSlot {
  std::mutex mutex;
  std::shared_ptr<const ConfigChangedHook> hook;
};

HookSlot& hook_slot() {
  static HookSlot slot;
  return slot;
}

Result<toml::table> parse_user_text(std::string_view text, const std::string& shown) {
  if (!is_valid_utf8(text)) return fail("{} is not UTF-8; it is left as it is and the value is not saved", shown);
  try {
    return parse_toml_document(text, shown);
  } catch (const toml::parse_error& e) {
    return fail("{} is not valid TOML ({} at line {}); it is left as it is and the value is not saved", shown,
                e.description(), e.source().begin.line);
  }
}

// The user table as it is on disk: empty when there is no file; an error when a file exists but
// cannot be used, since replacing it would lose everything it holds.
Result<toml::table> read_user_table(const fs::path& file) {
  const std::string shown = path_to_utf8(file);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) {
    if (ec && ec != std::errc::no_such_file_or_directory) return fail("cannot read {}: {}", shown, ec.message());
    return toml::table{};
  }
  Result<std::string> text = read_file(file);
  if (!text) return fail(text.error());
  return parse_user_text(*text, shown);
}

std::string format_toml(const toml::table& table) {
  std::ostringstream out;
  out << table;
  out << '\n';
  return std::move(out).str();
}

// Whether the defaults, the system layer and `user` read into a configuration; the error of the
// first value that does not.
ReadResult<Config> trial_read(const toml::table& lower, const toml::table& user) {
  toml::table merged = lower;
  toml::table overlay = user;
  deep_merge_toml(merged, std::move(overlay));
  return deserialize_config(merged);
}

const toml::node* walk(const toml::table& table, const KeyPath& path) {
  const toml::table* current = &table;
  const toml::node* found = nullptr;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (current == nullptr) return nullptr;
    found = current->get(path[i]);
    if (found == nullptr) return nullptr;
    current = found->as_table();
  }
  return found;
}

// The items in order into one table, then one replacement of the file: a refused item leaves
// the file as it was, with none of the others written either.
Result<void> save_locked(const ConfigFolders& folders, std::span<const UserValue> items) {
  const fs::path& folder = *folders.user;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("{}", ec.message());

  const fs::path file = folder / kFileNameConfigSave;
  Result<toml::table> user = read_user_table(file);
  if (!user) return fail(user.error());
  const toml::table before = *user;
  const std::optional<toml::table> baseline = load_system_baseline(folders.system);

  std::vector<bool> removed(items.size(), false);
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& [path, value] = items[i];
    if (is_registered_config_key(fmt::format("{}", fmt::join(path, "."))) && baseline) {
      const toml::node* base_value = walk(*baseline, path);
      if (base_value != nullptr && toml_values_equal(*base_value, value.node())) {
        remove_value_at_path(*user, path);
        removed[i] = true;
      }
    }
    if (!removed[i]) set_value_at_path(*user, path, value);
  }

  const std::string text = format_toml(*user);
  const std::string first = fmt::format("{}", fmt::join(items.front().path, "."));
  // What will be on disk must read back, and must not make a configuration that loads now fail
  // on the next load (the service would fall back to the defaults and drop every user setting).
  Result<toml::table> written = parse_user_text(text, path_to_utf8(file));
  if (!written) return fail("cannot save {}: the TOML written would not read back", first);
  // toml++ writes a text that is not UTF-8 with its bytes turned into other characters, so the
  // file would hold another value than the one saved. A later item of the same key wins.
  for (size_t i = 0; i < items.size(); ++i) {
    if (removed[i]) continue;
    const bool overridden = std::any_of(items.begin() + static_cast<long>(i) + 1, items.end(),
                                        [&](const UserValue& later) { return later.path == items[i].path; });
    if (overridden) continue;
    const toml::node* stored = walk(*written, items[i].path);
    if (stored == nullptr || !toml_values_equal(*stored, items[i].value.node())) {
      return fail("cannot save {}: the value would not read back as given (a text that is not UTF-8?)",
                  fmt::join(items[i].path, "."));
    }
  }
  Result<toml::table> lower = load_layer_table(folders.system);
  if (!lower) return fail(lower.error());
  if (ReadResult<Config> after = trial_read(*lower, *written); !after && trial_read(*lower, before)) {
    const ConfigReadError& e = after.error();
    return fail("cannot save {}: {} (at `{}`)", items.size() == 1 ? first : std::string("the settings"), e.message,
                fmt::join(e.key_path, "."));
  }

  return replace_file(file, text);
}

}  // namespace

Result<void> set_user_values(const ConfigFolders& folders, std::span<const UserValue> items) {
  if (items.empty()) return {};
  for (const UserValue& item : items) {
    if (item.path.empty()) return fail("set_user_value: empty path");
  }
  if (!folders.user) return fail("no user config dir");
  {
    std::lock_guard lock(save_mutex());
    if (Result<void> saved = save_locked(folders, items); !saved) return saved;
  }
  std::shared_ptr<const ConfigChangedHook> hook;
  {
    std::lock_guard lock(hook_slot().mutex);
    hook = hook_slot().hook;
  }
  // Outside the save lock, so that a hook may save in turn.
  if (hook) {
    for (const UserValue& item : items) (*hook)(item.path, item.value);
  }
  return {};
}

Result<void> set_user_value(const ConfigFolders& folders, const KeyPath& path, const TomlValue& value) {
  if (path.empty()) return fail("set_user_value: empty path");
  const UserValue item{path, value};
  return set_user_values(folders, std::span(&item, 1));
}

Result<void> set_user_value(const KeyPath& path, const TomlValue& value) {
  if (path.empty()) return fail("set_user_value: empty path");
  return set_user_value(process_config_folders(), path, value);
}

Result<void> set_user_string_value(const KeyPath& path, std::string_view text) {
  return set_user_value(path, TomlValue(std::make_unique<toml::value<std::string>>(std::string(text))));
}

void install_config_changed_hook(ConfigChangedHook hook) {
  std::lock_guard lock(hook_slot().mutex);
  if (!hook_slot().hook) hook_slot().hook = std::make_shared<const ConfigChangedHook>(std::move(hook));
}

void set_value_at_path(toml::table& table, const KeyPath& path, TomlValue value) {
  if (path.empty()) return;
  toml::table* current = &table;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    toml::node* next = current->get(path[i]);
    if (next == nullptr || !next->is_table()) {
      current->insert_or_assign(path[i], toml::table{});
      next = current->get(path[i]);
    }
    current = next->as_table();
  }
  value.node().visit([&](auto& node) { current->insert_or_assign(path.back(), std::move(node)); });
}

bool remove_value_at_path(toml::table& table, std::span<const std::string> path) {
  if (path.empty()) return false;
  if (path.size() == 1) return table.erase(path.front()) > 0;
  toml::table* inner = table.get_as<toml::table>(path.front());
  if (inner == nullptr) return false;
  const bool removed = remove_value_at_path(*inner, path.subspan(1));
  if (removed && inner->empty()) table.erase(path.front());
  return removed;
}

void collect_leaf_paths(const toml::node& value, KeyPath& stack, std::vector<KeyPath>& out) {
  const toml::table* table = value.as_table();
  if (table == nullptr || table->empty()) {
    out.push_back(stack);
    return;
  }
  for (const auto& [key, child] : *table) {
    stack.emplace_back(key.str());
    collect_leaf_paths(child, stack, out);
    stack.pop_back();
  }
}

}  // namespace kavelune::config
