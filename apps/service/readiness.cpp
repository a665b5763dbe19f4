#include "apps/service/readiness.h"

#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/toml_value.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLogTargetReadiness = "kavelune_input::readiness";

constexpr std::string_view kObsoleteKeys[] = {
    "schema.quick_input.enable_english",
    "schema.quick_input.enabled",
    "schema.codetable.frequency.english_code_scope",
};

const toml::node* value_at(const toml::table& table, const config::KeyPath& path) {
  const toml::node* node = &table;
  for (const std::string& segment : path) {
    const toml::table* t = node->as_table();
    if (!t) return nullptr;
    node = t->get(segment);
    if (!node) return nullptr;
  }
  return node;
}

uint64_t millis_since(std::chrono::steady_clock::time_point start) {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

config::DataDirStatus wait_user_config_ready(const config::DataDirs& dirs, ReadinessWait wait) {
  const auto start = std::chrono::steady_clock::now();
  uint64_t attempts = 0;
  for (;;) {
    config::DataDirStatus status = dirs.data_dir_status();
    const std::string shown = config::format_data_dir_status(status);
    if (status.is_ready()) {
      log::info(kLogTargetReadiness, "User config ready after {} attempt(s), {}ms: {}", attempts, millis_since(start), shown);
      return status;
    }
    if (std::chrono::steady_clock::now() - start >= wait.give_up) {
      log::warn(kLogTargetReadiness,
                "User config NOT ready after {}ms ({} attempts), last={}; falling back to system preset — user "
                "settings will be ignored",
                millis_since(start), attempts, shown);
      return status;
    }
    if (attempts == 0) {
      log::warn(kLogTargetReadiness, "User config dir not ready, waiting: {}", shown);
    } else {
      log::debug(kLogTargetReadiness, "User config dir still not ready (attempt {}): {}", attempts, shown);
    }
    ++attempts;
    std::this_thread::sleep_for(wait.interval);
  }
}

void mark_user_config_seen(const config::DataDirs& dirs) {
  const auto user = dirs.user_data_dir();
  if (!user) return;
  std::error_code ec;
  const auto status = fs::symlink_status(*user / "config.toml", ec);
  if (!fs::is_regular_file(status)) return;
  const auto local = dirs.local_data_dir();
  if (!local) return;
  const fs::path marker = *local / "user_config.seen";
  if (fs::exists(fs::symlink_status(marker, ec))) return;
  fs::create_directories(*local, ec);
  if (auto written = replace_file(marker, "1"); !written) {
    log::warn(kLogTargetReadiness, "Failed to write user-config-seen marker: {}", written.error().message);
    return;
  }
  log::info(kLogTargetReadiness, "Marked user-config-seen: {}", path_to_utf8(marker));
}

size_t prune_user_config(const config::DataDirs& dirs) {
  const auto user = dirs.user_data_dir();
  if (!user) return 0;
  const fs::path file = *user / "config.toml";
  Result<std::string> text = read_file(file);
  if (!text || !is_valid_utf8(*text)) return 0;
  toml::table document;
  try {
    document = parse_toml_document(*text, path_to_utf8(file));
  } catch (const toml::parse_error&) {
    return 0;  // left for the configuration loader to report
  }

  size_t removed = 0;
  for (std::string_view key : kObsoleteKeys) {
    if (config::remove_value_at_path(document, config::split_config_key(key))) ++removed;
  }
  if (const std::optional<toml::table> baseline = config::load_system_baseline(dirs.system_data_dir())) {
    std::vector<config::KeyPath> leaves;
    config::KeyPath stack;
    config::collect_leaf_paths(document, stack, leaves);
    std::vector<config::KeyPath> equal;
    for (const config::KeyPath& path : leaves) {
      const std::string dotted = fmt::format("{}", fmt::join(path, "."));
      if (!config::is_registered_config_key(dotted)) continue;
      const toml::node* mine = value_at(document, path);
      const toml::node* base = value_at(*baseline, path);
      if (mine && base && config::toml_values_equal(*mine, *base)) equal.push_back(path);
    }
    for (const config::KeyPath& path : equal) {
      if (config::remove_value_at_path(document, path)) ++removed;
    }
  }
  if (removed == 0) return 0;

  std::ostringstream out;
  out << document << '\n';
  if (auto written = replace_file(file, out.str()); !written) {
    log::warn(kLogTargetReadiness, "Prune user config failed: {}", written.error().message);
    return 0;
  }
  log::info(kLogTargetReadiness, "Pruned {} stale key(s) from user config", removed);
  return removed;
}

}  // namespace kavelune::service
