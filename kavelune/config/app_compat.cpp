#include "kavelune/config/app_compat.h"
#include "kavelune/config/toml_text.h"

#include <limits>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"

#include "kavelune/base/ascii.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader =
    "# 用户层应用兼容规则（覆盖 / 追加系统层 data/compat.toml）\n"
    "#\n"
    "# ⚠ 本文件由输入法右键菜单自动管理，每次通过菜单切换开关都会整份重写，\n"
    "#   手写的注释与排版不会保留。需要长期留存的说明请写在系统层 compat.toml。\n"
    "#\n"
    "# 合并语义：同名进程（不区分大小写）整条覆盖系统层，系统层其余规则保留。\n"
    "# 字段说明见系统层 data/compat.toml 顶部注释。\n"
    "\n";

std::optional<InitialLanguage> read_language(std::string_view text) {
  const std::string lowered = ascii_lower(text);
  if (lowered == "en" || lowered == "english") return InitialLanguage::english;
  if (lowered == "zh" || lowered == "chinese") return InitialLanguage::chinese;
  return std::nullopt;
}

std::string_view language_name(InitialLanguage language) {
  return language == InitialLanguage::english ? "english" : "chinese";
}

template <typename E>
Result<E> enum_at(const toml::node& node, std::string_view key) {
  Result<std::string> text = toml_string_at(node, key);
  if (!text) return fail(text.error());
  if (std::optional<E> value = enum_from_name<E>(*text)) return *value;
  return fail("{}: unknown value \"{}\"", key, *text);
}

Result<AppCompatRule> read_rule(const toml::table& table) {
  AppCompatRule rule;
  for (const auto& [key_node, node] : table) {
    const std::string_view key = key_node.str();
    Result<void> ok;
    const auto take = [&](auto result, auto& field) {
      if (result) {
        field = std::move(*result);
      } else {
        ok = fail(result.error());
      }
    };
    if (key == "process") {
      take(toml_string_at(node, key), rule.process);
    } else if (key == "comment") {
      take(toml_string_at(node, key), rule.comment);
    } else if (key == "caret_use_top") {
      take(toml_bool_at(node, key), rule.caret_use_top);
    } else if (key == "first_show_mode") {
      take(enum_at<FirstShowMode>(node, key), rule.first_show_mode);
    } else if (key == "initial_mode" || key == "initial_punct") {
      Result<std::string> text = toml_string_at(node, key);
      if (!text) return fail(text.error());
      (key == "initial_mode" ? rule.initial_mode : rule.initial_punct) = read_language(*text);
    } else if (key == "host_render") {
      take(toml_bool_at(node, key), rule.host_render);
    } else if (key == "auto_pair") {
      take(toml_bool_at(node, key), rule.auto_pair);
    } else if (key == "smart_method") {
      take(enum_at<SmartMethod>(node, key), rule.smart_method);
    } else if (key == "caret_offset_x") {
      take(toml_int32_at(node, key), rule.caret_offset_x);
    } else if (key == "caret_offset_y") {
      take(toml_int32_at(node, key), rule.caret_offset_y);
    }
    if (!ok) return fail(ok.error());
  }
  return rule;
}

Result<std::vector<AppCompatRule>> parse_compat_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("not UTF-8");
  toml::table root;
  try {
    root = parse_toml_document(text);
  } catch (const toml::parse_error& e) {
    return fail("{} (line {})", e.description(), e.source().begin.line);
  }
  std::vector<AppCompatRule> rules;
  const toml::node* apps = root.get("apps");
  if (!apps) return rules;
  const toml::array* array = apps->as_array();
  if (!array) return fail("apps: expected an array of tables");
  for (const toml::node& element : *array) {
    const toml::table* table = element.as_table();
    if (!table) return fail("apps: expected an array of tables");
    Result<AppCompatRule> rule = read_rule(*table);
    if (!rule) return fail("apps[{}].{}", rules.size(), rule.error().message);
    rules.push_back(std::move(*rule));
  }
  return rules;
}

// Missing is an empty list; anything else that goes wrong is an error.
Result<std::vector<AppCompatRule>> read_existing_rules(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return std::vector<AppCompatRule>{};
  if (ec) return fail("cannot read {}: {}", path_to_utf8(path), ec.message());
  Result<std::string> text = read_file(path);
  if (!text) return fail(text.error());
  Result<std::vector<AppCompatRule>> rules = parse_compat_text(*text);
  if (!rules) return fail("cannot read {}: {}", path_to_utf8(path), rules.error().message);
  return rules;
}

// Every read-change-write of the user layer in this process, one at a time.
std::mutex& user_layer_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::vector<AppCompatRule>> read_compat_file(const fs::path& path) {
  Result<std::string> text = read_file(path);
  if (!text) return std::nullopt;
  Result<std::vector<AppCompatRule>> rules = parse_compat_text(*text);
  if (!rules) return std::nullopt;
  return std::move(*rules);
}

AppCompat AppCompat::load(const std::optional<fs::path>& system_dir, const std::optional<fs::path>& user_dir) {
  std::vector<AppCompatRule> system, user;
  if (system_dir) system = read_compat_file(*system_dir / "compat.toml").value_or(std::vector<AppCompatRule>{});
  if (user_dir) user = read_compat_file(*user_dir / "compat.toml").value_or(std::vector<AppCompatRule>{});
  return merge(std::move(system), std::move(user));
}

AppCompat AppCompat::merge(std::vector<AppCompatRule> system, std::vector<AppCompatRule> user) {
  AppCompat compat;
  if (!user.empty()) {
    std::unordered_set<std::string> replaced;
    for (const AppCompatRule& rule : user) replaced.insert(ascii_lower(rule.process));
    std::erase_if(system, [&](const AppCompatRule& rule) { return replaced.contains(ascii_lower(rule.process)); });
  }
  compat.rules_ = std::move(system);
  for (AppCompatRule& rule : user) compat.rules_.push_back(std::move(rule));
  for (size_t i = 0; i < compat.rules_.size(); ++i) compat.index_[ascii_lower(compat.rules_[i].process)] = i;
  return compat;
}

const AppCompatRule* AppCompat::find_rule(std::string_view process) const {
  const auto it = index_.find(ascii_lower(process));
  return it == index_.end() ? nullptr : &rules_[it->second];
}

std::vector<std::string> host_render_processes(std::span<const AppCompatRule> rules) {
  std::vector<std::string> out;
  for (const AppCompatRule& rule : rules) {
    if (rule.host_render) out.push_back(rule.process);
  }
  return out;
}

Result<std::string> serialize_compat_rules(std::span<const AppCompatRule> rules) {
  std::string out(kHeader);
  bool first = true;
  for (const AppCompatRule& rule : rules) {
    if (!first) out += '\n';
    first = false;
    out += "[[apps]]\n";
    const auto string_line = [&](std::string_view key, std::string_view value) -> Result<void> {
      out += fmt::format("{} = ", key);
      if (Result<void> ok = append_toml_string(out, value); !ok) return fail("{}: {}", key, ok.error().message);
      out += '\n';
      return {};
    };
    if (Result<void> ok = string_line("process", rule.process); !ok) return fail(ok.error());
    if (!rule.comment.empty()) {
      if (Result<void> ok = string_line("comment", rule.comment); !ok) return fail(ok.error());
    }
    if (rule.caret_use_top) out += "caret_use_top = true\n";
    out += fmt::format("first_show_mode = \"{}\"\n", enum_name(rule.first_show_mode));
    if (rule.initial_mode) out += fmt::format("initial_mode = \"{}\"\n", language_name(*rule.initial_mode));
    if (rule.initial_punct) out += fmt::format("initial_punct = \"{}\"\n", language_name(*rule.initial_punct));
    if (rule.host_render) out += "host_render = true\n";
    if (rule.auto_pair) out += fmt::format("auto_pair = {}\n", *rule.auto_pair);
    if (rule.smart_method) out += fmt::format("smart_method = \"{}\"\n", enum_name(*rule.smart_method));
    if (rule.caret_offset_x != 0) out += fmt::format("caret_offset_x = {}\n", rule.caret_offset_x);
    if (rule.caret_offset_y != 0) out += fmt::format("caret_offset_y = {}\n", rule.caret_offset_y);
  }
  return out;
}

Result<void> update_user_compat_rule(const fs::path& user_dir, std::string_view process,
                                     const std::function<void(AppCompatRule&)>& change) {
  std::lock_guard lock(user_layer_mutex());
  const fs::path file = user_dir / "compat.toml";
  Result<std::vector<AppCompatRule>> rules = read_existing_rules(file);
  if (!rules) return fail("cannot change the rule of {}: {}", process, rules.error().message);
  const std::string wanted = ascii_lower(process);
  AppCompatRule* target = nullptr;
  for (AppCompatRule& rule : *rules) {
    if (ascii_lower(rule.process) == wanted) {
      target = &rule;
      break;
    }
  }
  if (!target) {
    target = &rules->emplace_back();
    target->process = std::string(process);
  }
  change(*target);
  Result<std::string> text = serialize_compat_rules(*rules);
  if (!text) return fail("cannot write {}: {}", path_to_utf8(file), text.error().message);
  std::error_code ec;
  fs::create_directories(user_dir, ec);
  if (ec) return fail("cannot create {}: {}", path_to_utf8(user_dir), ec.message());
  return replace_file(file, *text);
}

Result<void> set_user_compat_auto_pair(const fs::path& user_dir, std::string_view process, std::optional<bool> value) {
  return update_user_compat_rule(user_dir, process, [&](AppCompatRule& rule) { rule.auto_pair = value; });
}

Result<void> set_user_compat_first_show_mode(const fs::path& user_dir, std::string_view process,
                                             FirstShowMode value) {
  return update_user_compat_rule(user_dir, process, [&](AppCompatRule& rule) { rule.first_show_mode = value; });
}

}  // namespace kavelune::config
