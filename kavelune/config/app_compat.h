// kavelune/config/app_compat.h: per-application rules from the two layers of compat.toml.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/config/config_enums.h"

namespace kavelune::config {

// When the candidate window first shows for a new composition: "wait", "fast", "instant".
enum class FirstShowMode : uint8_t { wait = 0, fast = 1, instant = 2 };
template <>
struct EnumNames<FirstShowMode> {
  static constexpr std::array<std::string_view, 3> names{"wait", "fast", "instant"};
};

// Read from "en"/"english" and "zh"/"chinese" in any ASCII case; written "english"/"chinese".
enum class InitialLanguage : uint8_t { english = 0, chinese = 1 };

// One application's exceptions; the TOML keys are the field names, in this order.
struct AppCompatRule {
  std::string process;  // the executable's file name, compared without regard to ASCII case
  std::string comment;
  bool caret_use_top = false;
  FirstShowMode first_show_mode = FirstShowMode::fast;
  std::optional<InitialLanguage> initial_mode;
  std::optional<InitialLanguage> initial_punct;
  bool host_render = false;
  std::optional<bool> auto_pair;
  std::optional<SmartMethod> smart_method;
  int32_t caret_offset_x = 0;  // pixels at 96 DPI
  int32_t caret_offset_y = 0;
  friend bool operator==(const AppCompatRule&, const AppCompatRule&) = default;
};

// The rules of one compat.toml (the `[[apps]]` tables in file order); none when the file is
// missing, unreadable, not UTF-8 or TOML, or holds a value of the wrong type or range.
std::optional<std::vector<AppCompatRule>> read_compat_file(const std::filesystem::path& path);

// The merged rules of both layers, immutable: a user rule replaces every system rule of the
// same process (ignoring ASCII case) and the other user rules are appended.
class AppCompat {
 public:
  AppCompat() = default;
  // Reads compat.toml in each folder that is given. Never fails: an unusable layer adds nothing.
  static AppCompat load(const std::optional<std::filesystem::path>& system_dir,
                        const std::optional<std::filesystem::path>& user_dir);
  static AppCompat merge(std::vector<AppCompatRule> system, std::vector<AppCompatRule> user);

  // The rule for an executable file name (the last of several with the same name), or null.
  const AppCompatRule* find_rule(std::string_view process) const;
  const std::vector<AppCompatRule>& rules() const { return rules_; }

 private:
  std::vector<AppCompatRule> rules_;
  std::unordered_map<std::string, size_t> index_;  // ASCII-lower-cased process -> position
};

// The `process` of every rule with `host_render`, as written and in order, duplicates kept.
std::vector<std::string> host_render_processes(std::span<const AppCompatRule> rules);

// The whole text of a user-layer compat.toml: the fixed header comment, then one `[[apps]]`
// table per rule with the keys that differ from their defaults (`process` and
// `first_show_mode` always). Fails when a text is not valid UTF-8.
Result<std::string> serialize_compat_rules(std::span<const AppCompatRule> rules);

// Changes the first user-layer rule for `process` (ignoring ASCII case), or appends a new one
// holding the name as given, and rewrites the user compat.toml through a temporary file. All
// changes of the user layer go through here, one at a time in the process. An existing file
// that cannot be read is left alone and the change fails, so that the user's other rules are
// never lost to it.
Result<void> update_user_compat_rule(const std::filesystem::path& user_dir, std::string_view process,
                                     const std::function<void(AppCompatRule&)>& change);
Result<void> set_user_compat_auto_pair(const std::filesystem::path& user_dir, std::string_view process,
                                       std::optional<bool> value);
Result<void> set_user_compat_first_show_mode(const std::filesystem::path& user_dir, std::string_view process,
                                             FirstShowMode value);

}  // namespace kavelune::config
