// libFuzzer target for the start-up prune that rewrites the user's config.toml
// (prune_user_config): the obsolete keys and the registered keys equal to the system baseline
// go, the rest of the file stays.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target config_prune_fuzz
//   build/fuzz/apps/service/config_prune_fuzz -max_total_time=600 /tmp/config-prune-corpus
//   apps/service/fuzz/prune_seeds
//
// Input: the user's config.toml, then a NUL, then the installation's config.toml (none without
// the NUL). Checked beyond "no crash": a prune that removes nothing leaves the file's bytes as
// they were; a file it rewrites parses, and a second prune finds nothing more to remove.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "apps/service/readiness.h"
#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/config/data_dirs.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;
using kavelune::fuzzing::check;

const fs::path& root() { return kavelune::fuzzing::scratch_dir("kv_config_prune_fuzz"); }

// A machine of the scratch folder's: the program folder, the roaming and local roots, no
// environment.
config::DataDirSources sources() {
  return config::DataDirSources{
      .env = [](std::string_view) -> Result<std::optional<std::string>> { return std::nullopt; },
      .executable_path = []() -> std::optional<fs::path> { return root() / "app" / "kavelune_input.exe"; },
      .roaming_app_data = []() -> std::optional<fs::path> { return root() / "roaming"; },
      .local_app_data = []() -> std::optional<fs::path> { return root() / "local"; },
  };
}

bool parses(const std::string& text) {
  try {
    (void)parse_toml_document(text);
    return true;
  } catch (const toml::parse_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log::install({.filter = *log::parse_filter("off")}, log::make_stderr_writer());
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string user_text(input.substr(0, nul));
  const config::DataDirs dirs(sources());
  const fs::path user = dirs.user_data_dir().value();
  const fs::path system = dirs.system_data_dir().value();
  std::error_code ec;
  fs::remove_all(root(), ec);
  fs::create_directories(user);
  fs::create_directories(system);
  check(replace_file(user / "config.toml", user_text).has_value());
  if (nul != std::string_view::npos) check(replace_file(system / "config.toml", input.substr(nul + 1)).has_value());

  const size_t removed = service::prune_user_config(dirs);
  const std::string after = read_file(user / "config.toml").value_or("");
  if (removed == 0) {
    check(after == user_text);
    return 0;
  }
  check(parses(after));
  check(service::prune_user_config(dirs) == 0);
  return 0;
}
