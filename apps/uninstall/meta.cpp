/*
 * Holds one manifest and one logo for the whole process and derives names, texts, registry keys
 * and folders from the manifest. init finds the running program's file and hands it to init_from,
 * which reads the appended archive, parses the manifest and fills both slots; each slot is filled
 * once, and one mutex guards the two. Accessors built on manifest() abort the program while no
 * manifest is stored, so init or store_manifest has to come first. The folder functions read the
 * registry, the environment or the data-directory file afresh on each call, so their answers can
 * change during a run.
 */
#include "apps/uninstall/meta.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>


#include "apps/uninstall/archive/format.h"
#include "apps/uninstall/registry_ops.h"
#include "apps/uninstall/safety.h"
#include "apps/uninstall/system.h"
#include "kavelune/base/file.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/file_ops.h"

namespace kavelune::uninstall::meta {
namespace {

// A null pointer means that the slot has not been filled. The values pointed to are const, so a
// reader that has copied the pointer can go on without the lock.
struct Store {
  std::mutex lock;
  std::shared_ptr<const AppManifest> manifest;
  std::shared_ptr<const std::string> logo;
};

// Built on the first call, so even a static initialiser in another source file finds it ready.
Store& store() {
  static Store s;
  return s;
}

std::shared_ptr<const AppManifest> stored_manifest() {
  std::lock_guard guard(store().lock);
  return store().manifest;
}

// White space at both ends, Unicode's included.
std::string trimmed(std::string_view text) { return std::string(trim(text)); }


std::string bom_stripped(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace

// Nothing is stored until the archive has been read and the manifest parsed, so a failure leaves
// both slots as they were. A parse error is passed on as it is, since parse_manifest puts its own
// prefix on it.
Result<void> init_from(const std::filesystem::path& file) {
  auto source = archive::open_file_source(path_to_utf8(file));
  if (!source) return fail("无法打开自身归档: {}", source.error().message);
  auto appended = archive::read_archive(*source);
  if (!appended) return fail("无法打开自身归档: {}", appended.error().message);
  if (appended->manifest.empty()) return fail("自身归档头部不含运行期清单");
  auto parsed = parse_manifest(appended->manifest);
  if (!parsed) return std::unexpected(parsed.error());
  // The results of both stores are not looked at: a slot that is already filled keeps its value
  // and the call still succeeds.
  store_manifest(std::move(*parsed));
  // An empty logo is stored too; logo_bytes then gives an empty string, not nullopt.
  store_logo(std::move(appended->logo));
  return {};
}

Result<void> init() {
  auto exe = sys().executable_path();
  if (!exe) return fail("无法打开自身归档: Failed to get current exe path: {}", exe.error().message);
  return init_from(*exe);
}

bool store_manifest(AppManifest manifest) {
  std::lock_guard guard(store().lock);
  // Test and store happen under one hold of the lock, so of two callers at once only one can get
  // true.
  if (store().manifest) return false;
  store().manifest = std::make_shared<const AppManifest>(std::move(manifest));
  return true;
}

bool store_logo(std::string bytes) {
  std::lock_guard guard(store().lock);
  if (store().logo) return false;
  store().logo = std::make_shared<const std::string>(std::move(bytes));
  return true;
}

bool has_manifest() { return stored_manifest() != nullptr; }

const AppManifest& manifest() {
  // The store is never emptied outside tests, so the record outlives every reader.
  const std::shared_ptr<const AppManifest> m = stored_manifest();
  if (!m) {
    std::fputs("manifest 未初始化：启动时必须先调用 meta::init\n", stderr);
    std::abort();
  }
  return *m;
}

const std::string& app_id() { return manifest().app.id; }
const std::string& display_name() { return manifest().app.display_name; }
const std::vector<std::string>& process_names() { return manifest().app.process_names; }

std::string user_data_label() {
  std::string label = trimmed(manifest().strings.user_data_label);
  return label.empty() ? "删除用户配置数据" : label;
}

const std::optional<LocalDataInfo>& local_data() { return manifest().localdata; }

std::string state_files_hint() {
  const auto& local = local_data();
  // Without [localdata], or with no files listed, the hint is empty rather than a sentence that
  // names nothing.
  if (!local || local->state_files.empty()) return {};
  std::string joined;
  for (const std::string& entry : local->state_files) joined += (joined.empty() ? "" : "、") + entry;
  return "%LOCALAPPDATA%\\" + app_id() + " 下的 " + joined;
}

std::optional<std::string> logo_bytes() {
  // The copy is made while the lock is held and belongs to the caller.
  std::lock_guard guard(store().lock);
  if (!store().logo) return std::nullopt;
  return *store().logo;
}

// This key goes by the display name, the next by the id: with id Kv and display name Kv Input they
// end in "Uninstall\Kv Input" and "Software\Kv".
std::string uninstall_key_path() { return std::string(kUninstallRoot) + display_name(); }
std::string app_key_path() { return "Software\\" + app_id(); }

std::filesystem::path install_dir() {
  // The uninstall entry's InstallLocation, as stored, when not blank.
  if (sys().registry->open_key(platform::RegistryRoot::LocalMachine, uninstall_key_path(), false) == 0) {
    auto location = reg_read_string(platform::RegistryRoot::LocalMachine, uninstall_key_path(), "InstallLocation");
    // trim only decides whether the value is blank; the path passed on keeps its outer blanks as
    // stored.
    if (location && !trim(*location).empty()) return outside_path_or_written(*location);
  }
  // The running program's folder is not asked: it is the installation only when the entry names
  // it, and a copy of this program beside a copy of the main program, in a folder of the user's,
  // makes that folder none.
  const std::string program_files = env_text("ProgramFiles").value_or("C:\\Program Files");
  return outside_path_or_written(path_to_utf8(path_from_utf8(program_files) / path_from_utf8(app_id())));
}

std::filesystem::path local_app_data_root() {
  if (auto local = env_text("LOCALAPPDATA")) return outside_path_or_written(*local);
  return outside_path_or_written(env_text("USERPROFILE").value_or("") + "\\AppData\\Local");
}

std::filesystem::path roaming_app_data_root() {
  if (auto roaming = env_text("APPDATA")) return outside_path_or_written(*roaming);
  return outside_path_or_written(
      path_to_utf8(path_from_utf8(env_text("USERPROFILE").value_or("")) / path_from_utf8("AppData\\Roaming")));
}

std::optional<std::filesystem::path> data_dir_conf_path() {
  const auto& datadir = manifest().datadir;
  if (!datadir) return std::nullopt;
  return local_app_data_root() / path_from_utf8(app_id()) / path_from_utf8(datadir->conf_file);
}

// The whole file, trimmed, is the path. A manifest without [datadir], a file that cannot be read,
// bytes that are not UTF-8 and a blank file all lead to the roaming folder plus the id.
std::filesystem::path data_dir() {
  if (auto conf = data_dir_conf_path()) {
    // An editor's byte-order mark is not part of the path.
    if (auto text = read_file(*conf); text && is_valid_utf8(*text)) {
      // The mark goes first: it is not white space, so trimming before would stop at it and leave
      // any blanks behind it in the path.
      const std::string named = trimmed(bom_stripped(std::move(*text)));
      if (!named.empty()) return outside_path_or_written(named);
    }
  }
  return outside_path_or_written(path_to_utf8(roaming_app_data_root() / path_from_utf8(app_id())));
}

// References handed out earlier by manifest() and the accessors built on it may dangle after this,
// since the store's pointer is what kept the record alive.
void reset_for_test() {
  std::lock_guard guard(store().lock);
  store().manifest.reset();
  store().logo.reset();
}

}  // namespace kavelune::uninstall::meta
