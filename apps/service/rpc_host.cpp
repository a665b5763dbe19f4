#include "apps/service/rpc_host.h"

#include <nlohmann/json.hpp>

#include "apps/service/font_names.h"
#include "apps/service/hooks.h"
#include "apps/service/version.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/toml_json.h"
#include "kavelune/platform/env.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::service {
namespace {

namespace fs = std::filesystem;

std::string_view kind_name(config::ConfigValueKind kind) {
  switch (kind) {
    case config::ConfigValueKind::bool_: return "bool";
    case config::ConfigValueKind::int_: return "int";
    case config::ConfigValueKind::float_: return "float";
    case config::ConfigValueKind::string: return "str";
    case config::ConfigValueKind::enum_: return "enum";
    case config::ConfigValueKind::string_list: return "strlist";
    case config::ConfigValueKind::map: return "map";
    case config::ConfigValueKind::array: return "structlist";
  }
  return "str";
}

const toml::node* value_at_dotted(const toml::table& table, std::string_view key) {
  const toml::node* node = &table;
  size_t start = 0;
  for (;;) {
    const size_t dot = key.find('.', start);
    const std::string_view segment = key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const toml::table* t = node->as_table();
    if (!t) return nullptr;
    node = t->get(segment);
    if (!node || dot == std::string_view::npos) return node;
    start = dot + 1;
  }
}

bool has_cjk_ideograph(std::string_view text) {
  for (char32_t c : decode_utf8(text)) {
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)) return true;
  }
  return false;
}

}  // namespace

bool ServiceRpcHost::is_chinese_mode() { return core_.is_chinese_mode ? core_.is_chinese_mode() : true; }

std::string ServiceRpcHost::active_schema() { return core_.active_schema ? core_.active_schema() : std::string(); }

bool ServiceRpcHost::reload_config() { return core_.reload_user_config ? core_.reload_user_config() : false; }

Result<nlohmann::json> ServiceRpcHost::dispatch(std::string_view method, const nlohmann::json& params) {
  if (!core_.dispatch_method) return fail("unknown method: {}", method);
  return core_.dispatch_method(method, params);
}

std::vector<FontFamily> ServiceRpcHost::list_font_families() { return list_font_families_in(font_folders()); }

Result<nlohmann::json> build_capabilities(const std::optional<fs::path>& system_data_dir) {
  Result<toml::table> baseline = config::load_layer_table(system_data_dir);
  if (!baseline) return fail(baseline.error());
  nlohmann::json keys = nlohmann::json::array();
  for (const config::ConfigKeySpec& spec : config::config_key_registry()) {
    nlohmann::json entry = {{"key", spec.key}, {"type", kind_name(spec.kind)}};
    if (spec.kind == config::ConfigValueKind::enum_) {
      nlohmann::json values = nlohmann::json::array();
      for (std::string_view choice : spec.choices) values.push_back(choice);
      entry["values"] = std::move(values);
    }
    // Walked rather than flattened, so a key whose value is a whole table keeps its default.
    nlohmann::json value;
    if (const toml::node* node = value_at_dotted(*baseline, spec.key)) {
      auto converted = config::toml_to_json(*node);
      if (!converted) return fail("{}: {}", spec.key, converted.error().message);
      value = std::move(*converted);
    }
    entry["default"] = std::move(value);
    keys.push_back(std::move(entry));
  }
  return nlohmann::json{{"appVersion", kVersion}, {"configKeys", std::move(keys)}};
}

std::vector<fs::path> font_folders() {
  std::vector<fs::path> folders;
  auto root = platform::get_env("SYSTEMROOT");
  if (root && *root && !(*root)->empty()) {
    folders.push_back(path_from_utf8(**root) / "Fonts");
  } else {
    folders.push_back(path_from_utf8("C:\\Windows\\Fonts\\"));
  }
  auto profile = platform::get_env("USERPROFILE");
  if (profile && *profile && !(*profile)->empty()) {
    const fs::path p = path_from_utf8(**profile);
    folders.push_back(p / "AppData" / "Local" / "Microsoft" / "Windows" / "Fonts");
    folders.push_back(p / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Fonts");
  }
  return folders;
}

std::vector<FontFamily> list_font_families_in(const std::vector<fs::path>& folders) {
  std::vector<FontFamily> out;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> files;
    auto entries = platform::list_directory(folder);
    if (!entries) continue;
    for (const platform::DirEntry& entry : *entries) {
      // A link to a font file is read as before (read only); a folder, or a link to one, is not.
      std::error_code type_ec;
      if (entry.kind == platform::EntryKind::File ||
          (entry.kind == platform::EntryKind::Link && fs::is_regular_file(entry.path, type_ec))) {
        files.push_back(entry.path);
      }
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      for (const std::vector<std::string>& names : read_font_family_names(file)) {
        if (names.empty()) continue;
        const std::string& family = names.front();
        if (std::any_of(out.begin(), out.end(), [&](const FontFamily& f) { return f.family == family; })) continue;
        auto cjk = std::find_if(names.begin(), names.end(), [](const std::string& n) { return has_cjk_ideograph(n); });
        out.push_back({family, cjk != names.end() ? *cjk : family});
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const FontFamily& a, const FontFamily& b) { return a.family < b.family; });
  return out;
}

}  // namespace kavelune::service
