/*
 * Works out the folders of the service from a handful of outside facts: the environment, the
 * program's path and the two application-data roots. Portable mode is asked first, then the custom
 * folder named by datadir.conf, then the roaming root, and the status report goes through the same
 * order as the user data folder. Three decisions are kept behind once flags, and deciding the
 * custom folder asks for portable mode and may ask for the variant, so those two must never ask
 * for the custom folder in turn. The free functions near the end all forward to one shared
 * instance.
 */
#include "kavelune/config/data_dirs.h"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/debug_quote.h"
#include "kavelune/base/file.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/config/data_roots.h"
#include "kavelune/config/variant.h"
#include "kavelune/platform/known_folders.h"
#include "kavelune/platform/process.h"
#include "kavelune/platform/windows_path.h"

namespace kavelune::config {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTargetDataDirs = "kavelune::config::data_dirs";

// Path text for people and for the directory variables; invalid sequences become U+FFFD.
std::string path_text(const fs::path& path) { return encode_utf8(decode_utf8(path_to_utf8(path))); }

// The error_code overload keeps a missing or unreadable path from throwing; it simply counts as no
// file. Links are followed, so a link to a regular file counts.
bool is_file_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Like the file test, this follows links and answers false on an error.
bool is_folder_at(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// On POSIX a backslash is an ordinary character of a name, so it must not split a component there.
bool is_separator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

// The non-empty components of a path text, "." dropped.
std::vector<std::string_view> components(std::string_view text) {
  // The views point into `text`, which must outlive them. Repeated and trailing separators vanish:
  // "/home//kv/" gives "home" and "kv". A ".." is kept so that the caller can refuse it.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (end > i && text.substr(i, end - i) != ".") out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

bool is_absolute_text(std::string_view text) {
#ifdef _WIN32
  return platform::is_windows_absolute_path(text);
#else
  return text.starts_with('/');
#endif
}

// How many leading components make up the root: "C:" of "C:\x"; server and share of a UNC
// path; "?" and the volume (or "?", "UNC", server and share) of a device path; none on POSIX.
size_t root_components(std::string_view text, const std::vector<std::string_view>& parts) {
#ifdef _WIN32
  if (text.size() >= 2 && text[1] == ':') return 1;
  // A device path such as "\\?\D:\" splits into "?" and "D:", both of them root, while
  // "\\?\UNC\server\share" needs four components before anything lies below the root.
  if (!parts.empty() && (parts[0] == "?" || parts[0] == ".")) {
    const bool unc = parts.size() > 1 && to_lower(parts[1]) == "unc";
    return unc ? 4 : 2;
  }
  return 2;
#else
  (void)text;
  (void)parts;
  return 0;
#endif
}

// Windows compares folder names without regard to case.
bool same_folder(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // Equal lengths are settled first, which keeps `b[i]` in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
#ifdef _WIN32
    if (to_lower(a[i]) != to_lower(b[i])) return false;
#else
    if (a[i] != b[i]) return false;
#endif
  }
  return true;
}

std::optional<std::string> profile_folder(const platform::EnvReader& env) {
#ifdef _WIN32
  constexpr std::string_view kProfileVariable = "USERPROFILE";
#else
  constexpr std::string_view kProfileVariable = "HOME";
#endif
  // A failed read, an unset variable and an empty value all mean that no profile is known, and the
  // comparison with the profile is then skipped.
  Result<std::optional<std::string>> value = env(kProfileVariable);
  if (!value || !*value || (*value)->empty()) return std::nullopt;
  return std::move(**value);
}

}  // namespace

// The checks work on the components of the text alone and never touch the disk. The path returned
// is built from the trimmed text itself, not put together again from the components.
std::optional<fs::path> parse_datadir_conf(std::string_view text, std::optional<std::string_view> profile) {
  // Any number of leading byte order marks is dropped before the trim, so that blanks standing
  // behind a mark become leading blanks and go too.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  text = trim(text);
  if (text.empty() || !is_absolute_text(text)) return std::nullopt;
  const std::vector<std::string_view> parts = components(text);
  for (std::string_view part : parts) {
    // Refused rather than resolved, because the tests below only count and compare components:
    // "/home/kv/x/.." names the profile but has four components and would pass both.
    if (part == "..") return std::nullopt;
  }
  // The uninstaller removes what this folder holds, so a volume root or the profile itself
  // must never be the user data folder.
  if (parts.size() <= root_components(text, parts)) return std::nullopt;
  // Comparing components catches the profile written another way, such as "/home//kv/" for
  // "/home/kv". A folder inside the profile has more components and is accepted.
  if (profile && is_absolute_text(*profile) && same_folder(parts, components(*profile))) return std::nullopt;
  return path_from_utf8(text);
}

// The path and folder entries are callbacks that run on each request, so nothing but the
// environment reader is obtained here.
DataDirSources process_data_dir_sources() {
  return DataDirSources{
      .env = platform::process_env_reader(),
      .executable_path = []() -> std::optional<fs::path> {
        Result<fs::path> path = platform::executable_path();
        // The reason for the failure is dropped; to the callers an unknown program path is just an
        // absent one.
        if (!path) return std::nullopt;
        return std::move(*path);
      },
      .roaming_app_data = [] { return platform::roaming_app_data_folder(); },
      .local_app_data = [] { return platform::local_app_data_folder(); },
  };
}

std::string format_data_dir_status(const DataDirStatus& status, bool alternate) {
  using Kind = DataDirStatus::Kind;
  const auto quoted = [](const fs::path& path) {
    return debug_quoted(path_to_utf8(path), QuoteForm::chars_ascii_controls);
  };
  // Shared by the kinds that carry only a folder; the alternate form puts the folder on a line of
  // its own with a trailing comma.
  const auto tuple = [&](std::string_view name) {
    return alternate ? fmt::format("{}(\n    {},\n)", name, quoted(status.dir))
                     : fmt::format("{}({})", name, quoted(status.dir));
  };
  switch (status.kind) {
    case Kind::Portable: return tuple("Portable");
    case Kind::CustomDir: return tuple("CustomDir");
    case Kind::RoamingUnavailable: return "RoamingUnavailable";
    case Kind::RoamingMissing: return tuple("RoamingMissing");
    case Kind::ConfigPending:
      return alternate ? fmt::format("ConfigPending {{\n    dir: {},\n}}", quoted(status.dir))
                       : fmt::format("ConfigPending {{ dir: {} }}", quoted(status.dir));
    case Kind::Ready:
      return alternate ? fmt::format("Ready {{\n    dir: {},\n    dir_exists: {},\n    file_exists: {},\n}}",
                                     quoted(status.dir), status.dir_exists, status.file_exists)
                       : fmt::format("Ready {{ dir: {}, dir_exists: {}, file_exists: {} }}", quoted(status.dir),
                                     status.dir_exists, status.file_exists);
  }
  // Reached only by a value outside the enumeration, since every kind returns above.
  return "RoamingUnavailable";
}

// Only stores the sources; no source is called until a method needs it.
DataDirs::DataDirs(DataDirSources sources) : sources_(std::move(sources)) {}

bool DataDirs::is_dev_variant() const {
  // Concurrent first callers wait until the value is stored, so the plain read that follows needs
  // no lock. Later changes to the environment have no effect on this object.
  std::call_once(variant_once_, [&] { dev_variant_ = detect_dev_variant(sources_.env, sources_.executable_path()); });
  return dev_variant_;
}

bool DataDirs::is_portable_mode() const {
  std::call_once(portable_once_, [&] {
    const std::optional<fs::path> dir = app_dir();
    // Either marker is enough, and it must be a regular file. With no program folder the answer is
    // false.
    portable_ = dir && (is_file_at(*dir / "portable_mode") || is_file_at(*dir / "kavelune_portable_mode"));
  });
  return portable_;
}

std::optional<fs::path> DataDirs::custom_data_dir() const {
  // The reading can create a folder and write a log line, so running it once also keeps those
  // effects from repeating.
  std::call_once(custom_once_, [&] { custom_ = read_custom_data_dir(); });
  return custom_;
}

// The two variants get different folder names, so their user data, logs and datadir.conf stay
// apart under the same roots.
std::string DataDirs::product_folder_name() const { return is_dev_variant() ? "KaveluneInputDev" : "KaveluneInput"; }

// Runs inside `custom_once_`, so it must not call `custom_data_dir` or `user_data_dir`, which
// would enter the same flag again and wait on itself. Each way of failing ends in none, which
// sends `user_data_dir` on to the roaming root.
std::optional<fs::path> DataDirs::read_custom_data_dir() const {
  if (is_portable_mode()) return std::nullopt;
  fs::path conf;
  // The variable names the conf file itself, not its folder. Once it is set, the default place is
  // not tried, even when the named file cannot be read; a variable that fails to read counts as
  // unset.
  if (Result<std::optional<std::string>> value = sources_.env("KAVELUNE_DATADIR_CONF"); value && *value) {
    conf = path_from_utf8(**value);
  } else {
    const std::optional<fs::path> local = sources_.local_app_data();
    if (!local) return std::nullopt;
    conf = *local / product_folder_name() / "datadir.conf";
  }
  const Result<std::string> text = read_file(conf);
  // A file that cannot be read or is not UTF-8 is passed over without a log line, as having no
  // datadir.conf is the ordinary case. Only text that was read and then refused is warned about.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const std::optional<std::string> profile = profile_folder(sources_.env);
  std::optional<fs::path> folder = parse_datadir_conf(*text, profile);
  if (!folder) {
    log::warn(kLogTargetDataDirs, "datadir.conf 内容非法，回落默认用户数据目录: {}", path_text(conf));
    return std::nullopt;
  }
  std::error_code ec;
  // The folder is made at once so that an unusable place is noticed while falling back is still
  // possible. A folder that already exists is not an error.
  fs::create_directories(*folder, ec);
  if (ec) {
    log::warn(kLogTargetDataDirs, "自定义用户数据目录不可用（{}），回落默认: {}", ec.message(), path_text(*folder));
    return std::nullopt;
  }
  log::info(kLogTargetDataDirs, "使用自定义用户数据目录: {}", path_text(*folder));
  return folder;
}

std::optional<fs::path> DataDirs::app_dir() const {
  const std::optional<fs::path> exe = sources_.executable_path();
  // A bare program name without a folder part gives no answer rather than an empty path.
  if (!exe || !exe->has_parent_path()) return std::nullopt;
  return exe->parent_path();
}

std::optional<fs::path> DataDirs::portable_user_data_dir() const {
  std::optional<fs::path> dir = app_dir();
  if (!dir) return std::nullopt;
  return *dir / "userdata";
}

std::optional<fs::path> DataDirs::user_data_dir() const {
  // Portable mode wins over the custom folder, and the custom folder over the roaming root. Each
  // result passes through `data_root`, whereas `custom_data_dir` itself returns the path as it was
  // configured.
  if (is_portable_mode()) return data_root(portable_user_data_dir());
  if (std::optional<fs::path> custom = custom_data_dir()) return data_root(*custom);
  const std::optional<fs::path> roaming = sources_.roaming_app_data();
  if (!roaming) return std::nullopt;
  return data_root(*roaming / product_folder_name());
}

std::optional<fs::path> DataDirs::local_data_dir() const {
  // In portable mode this is the same folder as the user data. A custom folder is deliberately not
  // asked for here: it moves only the user data.
  if (is_portable_mode()) return data_root(portable_user_data_dir());
  const std::optional<fs::path> local = sources_.local_app_data();
  if (!local) return std::nullopt;
  return data_root(*local / product_folder_name());
}

std::optional<fs::path> DataDirs::system_data_dir() const {
  std::optional<fs::path> dir = app_dir();
  if (!dir) return std::nullopt;
  return *dir / "data";
}

std::optional<fs::path> DataDirs::logs_dir() const {
  std::optional<fs::path> dir = local_data_dir();
  if (!dir) return std::nullopt;
  // The parent has already been through `data_root`; the subfolder goes through it as well, so it
  // is looked up as a root of its own.
  return data_root(*dir / "logs");
}

std::optional<fs::path> DataDirs::cache_dir() const {
  std::optional<fs::path> dir = local_data_dir();
  if (!dir) return std::nullopt;
  return data_root(*dir / "cache");
}

std::optional<std::string> DataDirs::resolve_dir_variable(std::string_view name) const {
  std::optional<fs::path> dir;
  // The names match exactly, case included. An unknown name leaves `dir` empty and gets the same
  // answer as a folder that cannot be determined.
  if (name == "APP_DIR") {
    dir = app_dir();
  } else if (name == "USER_DATA") {
    dir = user_data_dir();
  } else if (name == "LOCAL_DATA") {
    dir = local_data_dir();
  }
  if (!dir) return std::nullopt;
  return path_text(*dir);
}

std::optional<fs::path> DataDirs::resolve_resource_path(const std::optional<fs::path>& system_base,
                                                        const std::optional<std::string>& subfolder,
                                                        std::string_view file_name, std::string_view label) const {
  // With an empty name the joined path would name the folder instead of a file in it.
  if (file_name.empty()) return std::nullopt;
  const auto under = [&](fs::path base) {
    if (subfolder) base /= path_from_utf8(*subfolder);
    return base / path_from_utf8(file_name);
  };
  std::optional<fs::path> system;
  // Built before the user copy is looked for, because the log line has to tell whether that copy
  // hides a system file.
  if (system_base) system = under(*system_base);
  if (const std::optional<fs::path> user_dir = user_data_dir()) {
    fs::path user = under(*user_dir);
    if (is_file_at(user)) {
      log_resource_choice(label, file_name, user, system && is_file_at(*system));
      return user;
    }
  }
  if (system && is_file_at(*system)) return system;
  return std::nullopt;
}

// Reads the disk afresh on each call, apart from the decisions kept by the once flags, so a caller
// can ask again until the folder is ready.
DataDirStatus DataDirs::data_dir_status() const {
  using Kind = DataDirStatus::Kind;
  if (is_portable_mode()) {
    std::optional<fs::path> dir = portable_user_data_dir();
    if (!dir) return {.kind = Kind::RoamingUnavailable};
    return {.kind = Kind::Portable, .dir = std::move(*dir)};
  }
  if (std::optional<fs::path> custom = custom_data_dir()) return {.kind = Kind::CustomDir, .dir = std::move(*custom)};
  const std::optional<fs::path> roaming = sources_.roaming_app_data();
  if (!roaming) return {.kind = Kind::RoamingUnavailable};
  // The root is tested before anything below it, and the status then carries the root, not the
  // product folder.
  if (!is_folder_at(*roaming)) return {.kind = Kind::RoamingMissing, .dir = *roaming};
  fs::path dir = *roaming / product_folder_name();
  const bool file_exists = is_file_at(dir / "config.toml");
  // The marker matters only while config.toml is absent. With the marker, the configuration is
  // reported as pending; with neither, this is Ready with `file_exists` false, as on a first run.
  if (!file_exists) {
    if (const std::optional<fs::path> local = local_data_dir()) {
      std::error_code ec;
      // `symlink_status` looks at the entry itself, so a link counts even when its target is gone.
      if (fs::exists(fs::symlink_status(*local / "user_config.seen", ec))) {
        return {.kind = Kind::ConfigPending, .dir = std::move(dir)};
      }
    }
  }
  // Taken before the return, where `dir` is moved from ahead of this field.
  const bool dir_exists = is_folder_at(dir);
  return {.kind = Kind::Ready, .dir = std::move(dir), .dir_exists = dir_exists, .file_exists = file_exists};
}

const DataDirs& process_data_dirs() {
  // A local static is initialised once even when threads race, so the whole process shares one set
  // of decisions.
  static const DataDirs dirs(process_data_dir_sources());
  return dirs;
}

bool is_dev_variant() { return process_data_dirs().is_dev_variant(); }
bool is_portable_mode() { return process_data_dirs().is_portable_mode(); }
std::optional<fs::path> custom_data_dir() { return process_data_dirs().custom_data_dir(); }
std::optional<fs::path> app_dir() { return process_data_dirs().app_dir(); }
std::optional<fs::path> portable_user_data_dir() { return process_data_dirs().portable_user_data_dir(); }
std::optional<fs::path> user_data_dir() { return process_data_dirs().user_data_dir(); }
std::optional<fs::path> local_data_dir() { return process_data_dirs().local_data_dir(); }
std::optional<fs::path> system_data_dir() { return process_data_dirs().system_data_dir(); }
std::optional<fs::path> logs_dir() { return process_data_dirs().logs_dir(); }
std::optional<fs::path> cache_dir() { return process_data_dirs().cache_dir(); }
std::optional<std::string> resolve_dir_variable(std::string_view name) {
  return process_data_dirs().resolve_dir_variable(name);
}
std::optional<fs::path> resolve_resource_path(const std::optional<fs::path>& system_base,
                                              const std::optional<std::string>& subfolder, std::string_view file_name,
                                              std::string_view label) {
  return process_data_dirs().resolve_resource_path(system_base, subfolder, file_name, label);
}
DataDirStatus data_dir_status() { return process_data_dirs().data_dir_status(); }

void log_resource_choice(std::string_view label, std::string_view file_name, const fs::path& chosen, bool overrides) {
  if (overrides) {
    log::info(kLogTargetDataDirs, "用户覆盖生效[{}]: {} → {}", label, file_name, path_text(chosen));
  } else {
    log::debug(kLogTargetDataDirs, "用户目录资源[{}]: {} → {}", label, file_name, path_text(chosen));
  }
}

}  // namespace kavelune::config
