// libFuzzer target for the files a user edits by hand in the configuration folders: the two
// `config.toml` layers through the whole load (defaults, merge, legacy keys, migration),
// `compat.toml`, `state.toml` and `datadir.conf`.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target config_files_fuzz
//   build/fuzz/kavelune/config/config_files_fuzz -max_total_time=600 /tmp/config-corpus kavelune/config/fuzz/seeds
//
// The input is the system layer, a NUL byte, then the user layer; the same bytes are read as the
// other files too. What is checked beyond "no crash":
// - a configuration that loads is written back as a document that reads back the same;
// - a failed load carries a message;
// - compat rules and the runtime state that read survive their own writer unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/config/app_compat.h"
#include "kavelune/config/config_document.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_read.h"
#include "kavelune/config/data_dirs.h"
#include "kavelune/config/runtime_state.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::config;

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path& d = kavelune::fuzzing::scratch_dir("kv-config-fuzz");
    fs::create_directories(d / "system");
    fs::create_directories(d / "user");
    fs::create_directories(d / "check");
    return d;
  }();
  return dir;
}

void put(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

using kavelune::fuzzing::check;

void check_config(std::string_view system, std::string_view user) {
  const fs::path& dir = scratch();
  put(dir / "system" / "config.toml", system);
  put(dir / "user" / "config.toml", user);
  const auto config = load_config(ConfigFolders{dir / "system", dir / "user"});
  if (!config) {
    check(!config.error().message.empty());
    return;
  }
  const auto text = serialize_config_document(*config);
  if (!text) {
    check(!text.error().message.empty());
    return;
  }
  // The written document read alone must give the same configuration (compared as text, so
  // that a NaN read from the file does not count as a difference).
  toml::table parsed;
  try {
    parsed = toml::parse(*text);
  } catch (const toml::parse_error&) {
    std::abort();
  }
  const auto again = deserialize_config(parsed);
  check(again.has_value());
  const auto text_again = serialize_config_document(*again);
  check(text_again && *text_again == *text);
}

void check_compat(std::string_view bytes) {
  const fs::path file = scratch() / "user" / "compat.toml";
  put(file, bytes);
  const auto rules = read_compat_file(file);
  if (!rules) return;
  const auto text = serialize_compat_rules(*rules);
  if (!text) return;  // a text that is not UTF-8 cannot be written
  put(file, *text);
  const auto again = read_compat_file(file);
  check(again && *again == *rules);
}

void check_state(std::string_view bytes) {
  const auto state = parse_runtime_state(bytes);
  if (!state) {
    check(!state.error().message.empty());
    return;
  }
  const auto text = serialize_runtime_state(*state);
  if (!text) return;
  const auto again = parse_runtime_state(*text);
  check(again && *again == *state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view system = split == std::string_view::npos ? std::string_view{} : bytes.substr(0, split);
  const std::string_view user = split == std::string_view::npos ? bytes : bytes.substr(split + 1);
  check_config(system, user);
  check_compat(bytes);
  check_state(bytes);
  if (const auto folder = parse_datadir_conf(bytes, "C:\\Users\\kv")) check(!folder->empty());
  return 0;
}
