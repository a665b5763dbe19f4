// libFuzzer target for scheme files and the user's per-scheme overrides.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target scheme_files_fuzz
//   build/fuzz/kavelune/scheme/scheme_files_fuzz -max_total_time=600 /tmp/scheme-corpus kavelune/scheme/fuzz/seeds
//
// The input is a scheme file, a NUL byte, then an override file. Checked beyond "no crash":
// - both reading paths give a message on failure, and the same scheme when both succeed;
// - a scheme that reads has a JSON form;
// - an override written out reads back as the same table (saving writes what loading reads);
// - folding an override in twice gives what folding it in once gives;
// - loading from the files gives what reading the merged tree gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/base/utf8.h"
#include "kavelune/scheme/schema_json.h"
#include "kavelune/scheme/schema_load.h"
#include "kavelune/scheme/schema_override.h"
#include "kavelune/scheme/schema_read.h"
#include "kavelune/scheme/schema_read_p.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::scheme;

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path& d = kavelune::fuzzing::scratch_dir("kv-scheme-fuzz");
    fs::create_directories(d / "data" / "schemas");
    fs::create_directories(d / "overrides");
    return d;
  }();
  return dir;
}

void put(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A failed property names its line before the abort that libFuzzer reports.
using kavelune::fuzzing::check;

std::string text_of(const toml::table& table) {
  std::ostringstream out;
  out << table;
  return out.str();
}

void check_error(const SchemaReadError& error) {
  check(!error.message.empty());
  const std::string shown = error.display();
  check(!shown.empty() && shown.back() == '\n');
  if (error.position) check(error.position->line >= 1 && error.position->line_text.find('\n') == std::string::npos);
}

// Schemes compared by their JSON form, where a NaN read from a file equals itself.
std::string json_of(const Schema& schema) {
  const auto json = serialize_schema(schema);
  check(json ? true : !json.error().message.empty());
  return json ? json->dump() : "error: " + json.error().message;
}

void check_scheme(std::string_view text) {
  const auto document = schema_from_toml_text(text);
  const auto tree = schema_from_tree_text(text);
  if (!document) check_error(document.error());
  if (!tree) check_error(tree.error());
  if (tree) (void)json_of(*tree);
  if (document && tree) check(json_of(*document) == json_of(*tree));
}

void check_override(std::string_view scheme_text, std::string_view override_text) {
  auto override_table = detail::parse_toml(override_text);
  if (!override_table) return;
  // What a save writes must load again as the same table.
  const std::string written = text_of(*override_table);
  const auto reread = detail::parse_toml(written);
  check(reread.has_value());
  check(text_of(*reread) == written);

  auto tree = detail::parse_toml(scheme_text);
  if (!tree || !kavelune::is_valid_utf8(scheme_text) || !kavelune::is_valid_utf8(override_text)) return;
  toml::table once = *tree;
  merge_schema_override(once, *override_table);
  toml::table twice = once;
  merge_schema_override(twice, *override_table);
  check(text_of(once) == text_of(twice));

  const fs::path& dir = scratch();
  put(dir / "data" / "schemas" / "fz.schema.toml", scheme_text);
  put(dir / "overrides" / "fz.toml", override_text);
  const std::optional<Schema> loaded = load_schema("fz", dir / "data", dir / "overrides", std::nullopt);
  const auto direct = detail::schema_from_toml_map(once, detail::ReadPath::loader);
  check(loaded.has_value() == direct.has_value());
  if (loaded) check(json_of(*loaded) == json_of(*direct));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string_view scheme_text = bytes.substr(0, split);
  const std::string_view override_text = split == std::string_view::npos ? std::string_view{} : bytes.substr(split + 1);
  check_scheme(scheme_text);
  check_override(scheme_text, override_text);
  return 0;
}
