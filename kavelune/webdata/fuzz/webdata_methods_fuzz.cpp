// libFuzzer target for the parameters of the settings' data methods (words, their import and
// export, temporary words, counts, candidate rules, statistics, themes, quick input, phrases,
// schemes, backups and scheme packages), served by a core of this target's own.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target webdata_methods_fuzz
//   TMPDIR=/dev/shm build/fuzz/kavelune/webdata/webdata_methods_fuzz -max_total_time=600 /tmp/webdata-corpus kavelune/webdata/fuzz/seeds
//
// (The store syncs what it writes: a folder in memory makes a run several times faster.)
//
// Input: a byte choosing the method, then its params as JSON text (a text that does not read as
// JSON is passed as a JSON string when it is UTF-8, else as null). Each input gets a fresh core
// over a code-table scheme "t" (and the shipped phrases, quick input and themes) with an empty
// user folder and store, all in the target's folder, which is also the current folder and the
// home of the process's own folders. A text "@..." in the params stands for that folder's path
// followed by the rest. So that nothing outside it is named, a params text other than a
// document body ("content", "yaml") holding a backslash or "..", or a slash anywhere but in
// that folder's path, makes the input unused; so does the restart, which only starts a thread.
//
// Checked beyond "no crash": no method throws; a value is JSON that can be written (its texts
// UTF-8), a refusal has a UTF-8 message; after any method the core still lists its schemes and
// the words of "t".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/dict_files.h"
#include "kavelune/store/store.h"
#include "kavelune/webdata/data_dispatch.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kavelune;

// Every data method but "system.restart", in the table's order: a seed's first byte indexes it.
const std::vector<std::string_view>& methods() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const webdata::WebdataMethod& m : webdata::webdata_methods()) {
      if (m.name != "system.restart") out.push_back(m.name);
    }
    return out;
  }();
  return names;
}

constexpr std::string_view kScheme =
    "[schema]\nid = \"t\"\nname = \"T\"\n[engine]\ntype = \"codetable\"\n[engine.codetable]\nmax_code_length = 4\n"
    "[[dictionaries]]\nid = \"main\"\npath = \"t.dict.yaml\"\ndefault = true\n"
    "[[dictionaries]]\nid = \"extra\"\npath = \"t_extra.dict.yaml\"\n"
    "[encoder]\nmax_word_length = 10\n[[encoder.rules]]\nlength_equal = 2\nformula = \"AaAbBaBb\"\n"
    "[[encoder.rules]]\nlength_in_range = [3, 10]\nformula = \"AaBaCaZa\"\n";
constexpr std::string_view kTable =
    "---\nname: t\nversion: \"1\"\ncolumns: [text, code, weight]\n...\n我\tq\t10\n你\twq\t9\n好\tvb\t8\n人\tw\t7\n们\twu\t6\n";
constexpr std::string_view kExtraTable = "---\nname: t_extra\nversion: \"1\"\n...\n他\twb\n";

using kavelune::fuzzing::check;

const fs::path& root() { return kavelune::fuzzing::scratch_dir("kv_webdata_methods_fuzz"); }

// Puts the folder in for "@" and says whether every text stays inside it.
bool confine(json& value, std::string_view member = {}) {
  if (value.is_array() || value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (value.is_object() && !confine(it.value(), it.key())) return false;
      if (value.is_array() && !confine(it.value())) return false;
      if (value.is_object()) {
        const std::string& key = it.key();
        if (key.find_first_of("/\\") != std::string::npos || key.find("..") != std::string::npos) return false;
      }
    }
    return true;
  }
  if (!value.is_string()) return true;
  std::string& text = value.get_ref<std::string&>();
  if (member == "content" || member == "yaml") return true;
  const std::string base = path_to_utf8(root());
  if (text.starts_with('@')) text = base + text.substr(1);
  if (text.find('\\') != std::string::npos || text.find("..") != std::string::npos) return false;
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return true;
  return text.starts_with(base + "/") || text == base;
}

void put(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  check(replace_file(path, text).has_value());
}

struct Core {
  std::shared_ptr<coordinator::Coordinator> core;

  Core() {
    std::error_code ec;
    fs::remove_all(root() / "user", ec);
    fs::remove_all(root() / "local", ec);
    coordinator::CoordinatorParts parts;
    parts.config.schema.active = "t";
    parts.config.schema.available = {"t"};
    parts.config.input.default_.chinese_mode = true;
    parts.system_data_dir = root() / "system";
    parts.user_data_dir = root() / "user";
    parts.local_data_dir = root() / "local";
    auto store = store::Store::open(root() / "user", store::StoreOptions{.clock = [] { return int64_t{1700000000}; }});
    check(store.has_value());
    parts.store = *store;
    core = coordinator::make_coordinator(std::move(parts));
  }

  Result<json> call(std::string_view method, const json& params) {
    try {
      return webdata::dispatch_webdata_method({.coordinator = core}, method, params);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%.*s threw: %s\n", static_cast<int>(method.size()), method.data(), e.what());
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::install({.filter = *log::parse_filter("off")}, log::make_stderr_writer());
  const fs::path& r = root();
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
    fs::create_directories(r / "env" / name);
    ::setenv(name, (r / "env" / name).c_str(), 1);
  }
  ::setenv("KAVELUNE_DATADIR_CONF", (r / "no-datadir.conf").c_str(), 1);
  fs::create_directories(r / "cwd");
  fs::current_path(r / "cwd");
  engine::set_cache_folder(r / "cache");
  const fs::path system = r / "system";
  put(system / "schemas" / "t.schema.toml", kScheme);
  put(system / "schemas" / "t.dict.yaml", kTable);
  put(system / "schemas" / "t_extra.dict.yaml", kExtraTable);
  const fs::path shipped = fs::path(KV_SOURCE_DIR) / "data";
  fs::copy_file(shipped / "system.phrases.toml", system / "system.phrases.toml");
  fs::copy_file(shipped / "system.quick.toml", system / "system.quick.toml");
  fs::copy(shipped / "themes", system / "themes", fs::copy_options::recursive);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view method = methods()[data[0] % methods().size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  json params = json::parse(text, nullptr, false);
  if (params.is_discarded()) params = is_valid_utf8(text) ? json(std::string(text)) : json();
  if (!confine(params)) return -1;

  Core c;
  const Result<json> outcome = c.call(method, params);
  if (outcome) {
    try {
      (void)outcome->dump();
    } catch (const json::exception& e) {
      std::fprintf(stderr, "%.*s answered a value that cannot be written: %s\n", static_cast<int>(method.size()),
                   method.data(), e.what());
      std::abort();
    }
  } else {
    check(!outcome.error().message.empty() && is_valid_utf8(outcome.error().message));
  }
  check(c.call("schema.list", json::object()).has_value());
  check(c.call("dict.listPaged", {{"schemaId", "t"}}).has_value());
  return 0;
}
