// kavelune/engine/pinyin/shuangpin_layout.cpp
#include "kavelune/engine/pinyin/shuangpin_layout.h"

#include <algorithm>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/base/utf8.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine::pinyin {

namespace fs = std::filesystem;

namespace {

Result<std::string> string_at(const toml::node& node, std::string_view where) {
  if (const auto* value = node.as_string()) return value->get();
  return fail("{}: expected a string", where);
}

Result<std::vector<std::string>> strings_at(const toml::node& node, std::string_view where) {
  const auto* array = node.as_array();
  if (!array) return fail("{}: expected an array of strings", where);
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const toml::node& item : *array) {
    if (!item.is_string()) return fail("{}: expected an array of strings", where);
    out.push_back(item.as_string()->get());
  }
  return out;
}

// An optional top-level table; a key that is there with another type is an error.
Result<const toml::table*> table_at(const toml::table& root, std::string_view key) {
  const toml::node* node = root.get(key);
  if (!node) return nullptr;
  if (const auto* table = node->as_table()) return table;
  return fail("{}: expected a table", key);
}

Result<ShuangpinMeta> read_meta(const toml::table& root) {
  const toml::node* node = root.get("meta");
  if (!node) return fail("missing field `meta`");
  if (const auto* array = node->as_array()) {
    if (array->size() != 2) return fail("meta: expected an array of two strings (id, name)");
    auto id = string_at(*array->get(0), "meta[0]");
    if (!id) return fail(id.error());
    auto name = string_at(*array->get(1), "meta[1]");
    if (!name) return fail(name.error());
    return ShuangpinMeta{std::move(*id), std::move(*name)};
  }
  const auto* table = node->as_table();
  if (!table) return fail("meta: expected a table");
  const toml::node* id = table->get("id");
  if (!id) return fail("missing field `id` in meta");
  const toml::node* name = table->get("name");
  if (!name) return fail("missing field `name` in meta");
  auto id_text = string_at(*id, "meta.id");
  if (!id_text) return fail(id_text.error());
  auto name_text = string_at(*name, "meta.name");
  if (!name_text) return fail(name_text.error());
  return ShuangpinMeta{std::move(*id_text), std::move(*name_text)};
}

// A table of key -> T as read from the file, before its keys are checked (the reader fails on
// types first, over the whole file).
template <class T>
using RawEntries = std::vector<std::pair<std::string, T>>;

template <class T, class Read>
Result<RawEntries<T>> read_entries(const toml::table* table, std::string_view section, Read read) {
  RawEntries<T> out;
  if (!table) return out;
  for (const auto& [key, value] : *table) {
    auto item = read(value, fmt::format("{}.{}", section, key.str()));
    if (!item) return fail(item.error());
    out.emplace_back(std::string(key.str()), std::move(*item));
  }
  return out;
}

}  // namespace

Result<ShuangpinLayout> parse_shuangpin_layout(std::string_view text) {
  toml::table root;
  try {
    root = parse_toml_document(text);
  } catch (const toml::parse_error& error) {
    return fail("{} (line {}, column {})", error.description(), error.source().begin.line,
                error.source().begin.column);
  }
  ShuangpinLayout layout;
  auto meta = read_meta(root);
  if (!meta) return fail(meta.error());
  layout.meta = std::move(*meta);

  auto initials = table_at(root, "initials");
  auto finals = table_at(root, "finals");
  auto zero_initials = table_at(root, "zero_initials");
  auto zero_pairs = table_at(root, "zero_pairs");
  for (const auto* table : {&initials, &finals, &zero_initials, &zero_pairs}) {
    if (!*table) return fail(table->error());
  }

  auto raw_initials = read_entries<std::string>(*initials, "initials", string_at);
  if (!raw_initials) return fail(raw_initials.error());
  auto raw_finals = read_entries<std::vector<std::string>>(*finals, "finals", strings_at);
  if (!raw_finals) return fail(raw_finals.error());
  auto raw_zero_initials = read_entries<std::vector<std::string>>(*zero_initials, "zero_initials", strings_at);
  if (!raw_zero_initials) return fail(raw_zero_initials.error());
  auto raw_zero_pairs = read_entries<std::string>(*zero_pairs, "zero_pairs", string_at);
  if (!raw_zero_pairs) return fail(raw_zero_pairs.error());

  for (char c = 'a'; c <= 'z'; ++c) layout.initials[c] = std::string(1, c);
  for (auto& [key, initial] : *raw_initials) {
    if (key.size() != 1) return fail("布局键必须为单字符: {}", key);
    layout.initials[key[0]] = std::move(initial);
  }
  for (auto& [key, list] : *raw_finals) {
    if (key.size() != 1) return fail("布局键必须为单字符: {}", key);
    layout.finals[key[0]] = std::move(list);
  }
  for (auto& [key, list] : *raw_zero_initials) {
    if (key.size() != 1) return fail("布局键必须为单字符: {}", key);
    layout.zero_initials[key[0]] = std::move(list);
  }
  for (auto& [key, syllable] : *raw_zero_pairs) {
    if (key.size() != 2) return fail("zero_pairs 键必须为两字符: {}", key);
    layout.zero_pairs[key] = std::move(syllable);
  }
  if (layout.finals.empty()) return fail("双拼布局 {} 缺少 [finals]", layout.meta.id);
  return layout;
}

Result<ShuangpinLayout> load_shuangpin_layout(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return fail("读取双拼布局 {} 失败: {}", path_to_utf8(path), text.error().message);
  if (!is_valid_utf8(*text)) return fail("读取双拼布局 {} 失败: {}", path_to_utf8(path), "not valid UTF-8");
  return parse_shuangpin_layout(*text);
}

std::optional<fs::path> resolve_shuangpin_layout(std::string_view id, const std::optional<fs::path>& resource_dir,
                                                 const std::optional<fs::path>& user_data_dir) {
  if (!resource_dir || !scheme::is_plain_schema_id(id)) return std::nullopt;
  return scheme::resolve_schema_file("shuangpin/" + std::string(id) + ".toml", *resource_dir, user_data_dir);
}

std::optional<std::string> scheme_layout_id(const scheme::Schema& schema) {
  if (to_lower(schema.engine.pinyin.scheme) != "shuangpin") return std::nullopt;
  const std::string& named = schema.engine.pinyin.shuangpin.layout;
  return named.empty() ? std::string(kDefaultLayoutId) : named;
}

Result<ShuangpinLayout> load_layout_by_id(std::string_view id, const std::optional<fs::path>& resource_dir,
                                          const std::optional<fs::path>& user_data_dir) {
  const auto path = resolve_shuangpin_layout(id, resource_dir, user_data_dir);
  if (!path) return std::unexpected(Error{"双拼布局名 " + std::string(id) + " 不能用作文件名"});
  return load_shuangpin_layout(*path);
}

std::string layout_key_set(std::string_view keys) {
  std::string kept;
  for (char c : keys) {
    if (c >= '!' && c <= '~') kept.push_back(c);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::stable_partition(kept.begin(), kept.end(), [](char c) { return c != '-'; });
  return "a-z" + kept;
}

}  // namespace kavelune::engine::pinyin
