/*
 * Finds a scheme's dictionary on disk and loads it. The scheme's path is first resolved to the
 * user's or the installation's file, the bytes of that file are read, and they are then parsed
 * into memory or passed on together with a cache path. That last choice turns on the cache folder,
 * process-wide state behind one mutex that is looked up again at each load, so a change affects
 * only later loads. Dictionaries that import other tables have their file list built here as well,
 * with or without the bytes.
 */
#include "kavelune/engine/dict_files.h"

#include <mutex>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/log_targets.h"
#include "kavelune/lexicon/codetable.h"
#include "kavelune/lexicon/dict_cache.h"
#include "kavelune/lexicon/import_tables.h"
#include "kavelune/platform/file_ops.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/scheme/schema_load.h"

namespace kavelune::engine {
namespace fs = std::filesystem;
namespace {

std::mutex cache_folder_mutex;
std::optional<fs::path> cache_folder_value;
// Kept apart from the value because "no folder" is itself a valid set-up: after
// set_cache_folder(std::nullopt) the value is empty, yet set_up_cache_folder_once must still do
// nothing.
bool cache_folder_set_up = false;

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

bool compiled_beside_is_file(const fs::path& source) {
  const auto compiled = lexicon::cache_path_for_source(source);
  return compiled && is_file(*compiled);
}

// The flag only picks the log level: info when the user's file hides an installed one, debug when
// there is nothing to hide.
void log_resource_choice(std::string_view label, std::string_view name, const fs::path& chosen, bool system_exists) {
  if (system_exists) {
    log::info(kManagerTarget, "用户覆盖生效[{}]: {} → {}", label, name, path_to_utf8(chosen));
  } else {
    log::debug(kManagerTarget, "用户目录资源[{}]: {} → {}", label, name, path_to_utf8(chosen));
  }
}

}  // namespace

void set_cache_folder(std::optional<fs::path> folder) {
  if (folder) {
    std::error_code ignored;
    fs::create_directories(*folder, ignored);
  }
  std::lock_guard lock(cache_folder_mutex);
  cache_folder_value = std::move(folder);
  cache_folder_set_up = true;
}

void set_up_cache_folder_once(std::optional<fs::path> folder) {
  {
    // Test and set happen under one lock, so of two managers starting together one wins and the
    // other returns without creating its folder. The disk work waits until the lock is released.
    std::lock_guard lock(cache_folder_mutex);
    if (cache_folder_set_up) return;
    cache_folder_set_up = true;
    cache_folder_value = folder;
  }
  if (folder) {
    std::error_code ignored;
    fs::create_directories(*folder, ignored);
  }
}

void reset_cache_folder_for_testing() {
  std::lock_guard lock(cache_folder_mutex);
  cache_folder_value.reset();
  cache_folder_set_up = false;
}

std::optional<fs::path> cache_folder() {
  std::lock_guard lock(cache_folder_mutex);
  return cache_folder_value;
}

uint64_t loaded_size(const LoadedDictionary& dict) {
  // A mapped dictionary without a file, like a null in-memory one, counts as 0.
  if (const auto* mapped = std::get_if<lexicon::Mapped>(&dict)) return mapped->file ? mapped->file->key_count() : 0;
  const auto& memory = std::get<lexicon::InMemory>(dict);
  return memory.dict ? memory.dict->entry_count() : 0;
}

// Tries the user's source, the installed source, then the user's compiled file. With only a
// compiled file on the user's side and a source in the installation, the installed source wins. A
// compiled match still returns the source's name, which need not exist; the loader finds the
// compiled file from it. The last return is unchecked, so a dictionary found nowhere fails at
// loading, not here.
std::optional<fs::path> resolve_dict_path(std::string_view relative, const fs::path& install_scheme_dir,
                                          const std::optional<fs::path>& user_data_dir) {
  // The scheme module's resolver holds the one rule for what a scheme file may name.
  if (!scheme::resolve_schema_resource(relative, fs::path("."), std::nullopt)) {
    log::warn(kManagerTarget, "词库路径 {} 不是方案目录内的相对路径，已忽略", relative);
    return std::nullopt;
  }
  const fs::path rel = path_from_utf8(relative).lexically_normal();
  const fs::path installed = install_scheme_dir / rel;
  if (!user_data_dir) return installed;
  const fs::path user = *user_data_dir / "schemas" / rel;
  if (is_file(user)) {
    log_resource_choice("dict", relative, user, is_file(installed) || compiled_beside_is_file(installed));
    return user;
  }
  if (is_file(installed)) return installed;
  if (compiled_beside_is_file(user)) {
    log_resource_choice("dict", relative, user, compiled_beside_is_file(installed));
    return user;
  }
  return installed;
}

fs::path dict_cache_path(const fs::path& source, std::string_view cache_name) {
  const auto folder = cache_folder();
  if (!folder) {
    // Only the last extension is replaced here, so "wubi86.dict.yaml" becomes "wubi86.dict.qdat",
    // while the cache folder branch below also drops ".dict" and gives "wubi86.qdat".
    fs::path beside = source;
    return beside.replace_extension(path_from_utf8(cache_name));
  }
  // Only the nearest folder name is kept: "data/schemas/wubi86.dict.yaml" goes under "schemas".
  std::string parent = source.has_parent_path() ? path_to_utf8(source.parent_path().filename()) : std::string();
  // Names that would climb out of the cache folder are not folder names.
  if (parent == "." || parent == "..") parent.clear();
  std::string name = path_to_utf8(source.filename());
  std::string stem = name;
  // A dot in first place starts a hidden name, not an extension, so ".hidden" stays whole.
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0 && name != "..") {
    stem = name.substr(0, dot);
  }
  if (stem.size() >= 5 && stem.ends_with(".dict")) stem.resize(stem.size() - 5);
  // This must follow the stripping, which can itself leave "..": "...dict.yaml" is cut to
  // "...dict", then to "..", and ends as an empty stem.
  if (stem == "..") stem.clear();
  fs::path result = *folder;
  if (!parent.empty()) result /= path_from_utf8(parent);
  return result / path_from_utf8(stem + "." + std::string(cache_name));
}

namespace {

// The imported tables of `dict` named by its text `text`, when its type imports any.
std::vector<fs::path> imported_tables(const fs::path& dict, std::string_view type, const Result<std::string>& text) {
  // Each failure from here on costs only imported tables: it is logged, and the caller goes on
  // with the main table.
  if (type != "rime_pinyin") return {};
  if (!text) {
    log::warn(kManagerTarget, "词库 {} 读取失败（{}），无法展开 import_tables，仅按主表处理。", path_to_utf8(dict),
              text.error().message);
    return {};
  }
  const auto names = lexicon::import_table_names(*text);
  if (!names) {
    log::warn(kManagerTarget, "词库 {} 的 YAML 头部解析失败（{}），无法展开 import_tables，仅按主表处理。",
              path_to_utf8(dict), names.error().message);
    return {};
  }
  if (!dict.has_parent_path()) {
    log::warn(kManagerTarget, "词库路径 {} 没有父目录，无法定位 import_tables 子表。", path_to_utf8(dict));
    return {};
  }
  std::vector<fs::path> tables;
  for (const std::string& name : *names) {
    const auto table = lexicon::import_table_path(dict.parent_path(), name);
    if (!table) {
      // A header is outside input: a name that would leave the dictionary's folder is refused.
      log::warn(kManagerTarget, "词库 {} 的 import_tables 项 {} 不是本目录下的相对名称，已忽略。", path_to_utf8(dict),
                name);
      continue;
    }
    std::error_code ec;
    // Existence is enough, so a folder of that name is listed too. Repeated names stay repeated,
    // in header order.
    if (!fs::exists(*table, ec)) {
      log::warn(kManagerTarget, "词库 {} 的 import_tables 声明了 {}，但 {} 不存在，已跳过。", path_to_utf8(dict), name,
                path_to_utf8(*table));
      continue;
    }
    tables.push_back(*table);
  }
  return tables;
}

}  // namespace

std::vector<fs::path> dictionary_sources(const fs::path& dict, std::string_view type) {
  std::vector<fs::path> sources{dict};
  // Returning here keeps other types from having their file read, since read_file would run before
  // imported_tables could look at the type.
  if (type != "rime_pinyin") return sources;
  for (fs::path& table : imported_tables(dict, type, read_file(dict))) sources.push_back(std::move(table));
  return sources;
}

std::vector<lexicon::SourceBytes> read_dictionary_sources(const fs::path& dict, std::string_view type) {
  std::vector<lexicon::SourceBytes> sources{lexicon::read_source(dict)};
  // The reference into `sources` is used only while the list is built, before the first push_back
  // can move the elements. Imports go one level deep: the imported tables' own headers are not
  // followed.
  for (const fs::path& table : imported_tables(dict, type, sources.front().bytes)) {
    sources.push_back(lexicon::read_source(table));
  }
  return sources;
}

namespace {

// Every way the system says there was nothing to delete: the file, a folder on its path, the
// drive, the network path or the network share is not there.
bool is_not_found(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return true;
#ifdef _WIN32
  // The raw numbers below mean these errors only in the system category.
  if (ec.category() == std::system_category()) {
    // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE, ERROR_BAD_NETPATH,
    // ERROR_BAD_NET_NAME, and ERROR_DIRECTORY: a file where its folder would be.
    for (const int code : {2, 3, 15, 53, 67, 267}) {
      if (ec.value() == code) return true;
    }
  }
#endif
  return false;
}

}  // namespace

void remove_stale_cache(const fs::path& cache) {
  // The cache folder is the user's: a link planted at the cache's name goes as a link (or stays,
  // where the system would delete its target instead), never what it points at.
  const uint32_t code = platform::delete_file(cache);
  // The result is an OS error number, 0 for success; wrapping it in the system category lets
  // is_not_found compare it. The caller is not told of a failure.
  if (code != 0 && !is_not_found(std::error_code(static_cast<int>(code), std::system_category()))) {
    log::warn(kManagerTarget, "无法删除待重建的缓存 {}: {}。重建仍会继续（rename 可覆盖），但若反复出现，请检查该目录的权限。",
              path_to_utf8(cache), platform::os_error_text(code));
  }
}

Result<LoadedDictionary> load_source_dictionary(const lexicon::SourceBytes& source, bool lowercase) {
  if (!cache_folder()) {
    std::error_code ec;
    // A source that is missing altogether skips this block and goes on to the cached load, which
    // can still use a compiled file beside it.
    if (source.bytes || fs::is_regular_file(source.path, ec)) {
      // The file is there but could not be read: that error is returned instead of turning to a
      // compiled file.
      if (!source.bytes) return fail(source.bytes.error());
      Result<lexicon::ParsedCodeTable> table =
          lexicon::parse_codetable(*source.bytes, path_to_utf8(source.path), lowercase);
      if (!table) return fail(table.error());
      return lexicon::InMemory{std::make_shared<const lexicon::MemDict>(std::move(*table))};
    }
  }
  return lexicon::load_cached_dictionary(source, dict_cache_path(source.path, "qdat"), lowercase);
}

std::optional<LoadedDictionary> load_codetable_dict(const scheme::DictSpec& spec, const fs::path& install_scheme_dir,
                                                    const std::optional<fs::path>& user_data_dir) {
  const auto path = resolve_dict_path(spec.path, install_scheme_dir, user_data_dir);
  // An empty result covers both a refused path and a failed load; each has been logged by then.
  if (!path) return std::nullopt;
  auto loaded = load_source_dictionary(lexicon::read_source(*path), spec.type == "english");
  if (!loaded) {
    log::warn(kManagerTarget, "Failed to load codetable dict {}: {}", path_to_utf8(*path), loaded.error().message);
    return std::nullopt;
  }
  return std::move(*loaded);
}

}  // namespace kavelune::engine
