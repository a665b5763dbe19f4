// libFuzzer target for configuration values typed one by one (the control methods, the command
// line, the command bar): plain texts, comma lists and maps and arrays given as JSON.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target config_values_fuzz
//   build/fuzz/kavelune/config/config_values_fuzz -max_total_time=600 /tmp/values-corpus kavelune/config/fuzz/value_seeds
//
// The first byte picks the key from the registry; the rest is the typed text. Checked beyond
// "no crash":
// - a text that is refused says why; one that is taken gives a value of the key's kind (an
//   enumeration's choices are checked when the value is saved);
// - a value that is saved leaves a configuration that loads, and the user file then holds the
//   value at its key unless it was left out as equal to the default.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/toml_parse.h"
#include "kavelune/config/config_load.h"
#include "kavelune/config/config_registry.h"
#include "kavelune/config/config_save.h"
#include "kavelune/config/toml_value.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::config;

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path& d = kavelune::fuzzing::scratch_dir("kv-values-fuzz");
    fs::create_directories(d / "system");
    fs::create_directories(d / "user");
    return d;
  }();
  return dir;
}

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

KeyPath split_key(std::string_view key) {
  KeyPath path;
  while (true) {
    const size_t dot = key.find('.');
    path.emplace_back(key.substr(0, dot));
    if (dot == std::string_view::npos) return path;
    key.remove_prefix(dot + 1);
  }
}

const toml::node* at_path(const toml::table& root, const KeyPath& path) {
  const toml::node* node = &root;
  for (const std::string& segment : path) {
    const toml::table* table = node->as_table();
    if (table == nullptr) return nullptr;
    node = table->get(segment);
    if (node == nullptr) return nullptr;
  }
  return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto keys = config_key_registry();
  const ConfigKeySpec& spec = keys[data[0] % keys.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto value = parse_config_value(spec.key, text);
  if (!value) {
    check(!value.error().message.empty());
    return 0;
  }
  if (spec.kind != ConfigValueKind::enum_) {
    const auto kind = check_config_value(spec.key, value->node());
    if (!kind) std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(spec.key.size()), spec.key.data(),
                            fmt_config_value_error(kind.error()).c_str());
    check(kind.has_value());
  }

  const fs::path& dir = scratch();
  const ConfigFolders folders{dir / "system", dir / "user"};
  std::error_code ec;
  fs::remove(dir / "user" / "config.toml", ec);
  const KeyPath path = split_key(spec.key);
  if (const auto saved = set_user_value(folders, path, *value); !saved) {
    check(!saved.error().message.empty());
    return 0;
  }
  check(load_config(folders).has_value());
  const auto written = kavelune::read_file(dir / "user" / "config.toml");
  if (!written) return 0;  // nothing written: the value equals the default
  toml::table root;
  try {
    root = kavelune::parse_toml_document(*written);
  } catch (const toml::parse_error&) {
    check(false);
  }
  if (const toml::node* stored = at_path(root, path)) check(toml_values_equal(*stored, value->node()));
  return 0;
}
