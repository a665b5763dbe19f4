// kavelune/engine/pinyin/shuangpin_layout.h: double-pinyin key layouts, one TOML file per layout
// ("shuangpin/<id>.toml"), parsed and validated into an immutable ShuangpinLayout.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/scheme/schema.h"

namespace kavelune::engine::pinyin {

// The shipped layouts, in the order they are listed before any other id.
inline constexpr std::array<std::string_view, 6> kKnownLayoutIds{"xiaohe", "ziranma", "sogou", "mspy", "abc", "ziguang"};
// The layout of a double-pinyin scheme that names none.
inline constexpr std::string_view kDefaultLayoutId = "xiaohe";

struct ShuangpinMeta {
  std::string id;
  std::string name;
  friend bool operator==(const ShuangpinMeta&, const ShuangpinMeta&) = default;
};

struct ShuangpinLayout {
  ShuangpinMeta meta;
  // Always holds a..z mapping to themselves; the file's entries replace or add to them.
  std::unordered_map<char, std::string> initials;
  std::unordered_map<char, std::vector<std::string>> finals;  // never empty; lists in file order
  std::unordered_map<char, std::vector<std::string>> zero_initials;
  std::unordered_map<std::string, std::string> zero_pairs;  // keys are exactly two bytes
};

// Parses a layout file's text. Values are not checked against the syllable table.
Result<ShuangpinLayout> parse_shuangpin_layout(std::string_view text);

// Reads the whole file as UTF-8, then parses it.
Result<ShuangpinLayout> load_shuangpin_layout(const std::filesystem::path& path);

// The file of layout `id`: "shuangpin/<id>.toml" beside the scheme files, the user's copy (under
// the user data folder's "schemas") over the installation's (under the resource folder's). None
// when the id could leave the layout folder (a separator, "..", ":", NUL or a device name) or
// without a resource folder, so that a scheme file cannot make us read any other file.
std::optional<std::filesystem::path> resolve_shuangpin_layout(std::string_view id,
                                                              const std::optional<std::filesystem::path>& resource_dir,
                                                              const std::optional<std::filesystem::path>& user_data_dir);

// The layout a double-pinyin scheme names, "xiaohe" when it names none; none when the scheme is
// not in double-pinyin mode.
std::optional<std::string> scheme_layout_id(const scheme::Schema& schema);

// Layout `id` read from its file; an id that resolve_shuangpin_layout refuses is an error too.
Result<ShuangpinLayout> load_layout_by_id(std::string_view id, const std::optional<std::filesystem::path>& resource_dir,
                                          const std::optional<std::filesystem::path>& user_data_dir);

// The character-set text of an engine with these layout keys: "a-z" then the printable ASCII
// keys (0x21..0x7E), sorted and deduplicated, with "-" moved last so it cannot read as a range.
std::string layout_key_set(std::string_view keys);

}  // namespace kavelune::engine::pinyin
