// kv_convert: types codes through the engine manager over the shipped schemes (code-table, pinyin,
// double-pinyin and mixed) and prints the candidates. Codes come from the arguments, else one per
// line from standard input.
//
//   kv_convert [--data DIR] [--schema ID] [--count N] [--bare] [code...]
//
// DIR is the data folder that holds "schemas" (default: "data" beside the program's folder,
// as the build lays it out); compiled caches go to DIR/cache. The engines run with DIR's system
// configuration (its config.toml: the grammar model and extra word list the service uses), or
// with the built-in defaults under --bare; a line on standard error says which.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "tools/convert/system_settings.h"

namespace {

namespace fs = std::filesystem;
using kavelune::engine::EngineManager;

void print(EngineManager& manager, const std::string& code, size_t count) {
  const auto out = manager.convert(code, count);
  std::string line = fmt::format("{}:", code);
  size_t n = 0;
  for (const auto& c : out.candidates) line += fmt::format(" {}.{}", ++n, c.text);
  for (const auto& h : out.hints) line += fmt::format(" ~{}({})", h.text, h.code);
  if (out.has_auto_commit) line += fmt::format("  [auto-commit {}]", out.auto_commit);
  if (out.is_empty && out.hints.empty()) line += " (none)";
  fmt::print("{}\n", line);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path data = fs::path(argv[0]).parent_path().parent_path().parent_path() / "data";
  std::string active = "wubi86";
  bool bare = false;
  size_t count = 10;
  std::vector<std::string> codes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc) {
      data = kavelune::path_from_utf8(argv[++i]);
    } else if (arg == "--schema" && i + 1 < argc) {
      active = argv[++i];
    } else if (arg == "--bare") {
      bare = true;
    } else if (arg == "--count" && i + 1 < argc) {
      count = std::stoul(argv[++i]);
    } else {
      codes.push_back(arg);
    }
  }
  kavelune::log::install({.filter = kavelune::log::parse_filter("warn").value()}, kavelune::log::make_stderr_writer());
  kavelune::engine::EngineSettings settings;
  if (!bare) {
    auto system = kavelune::tools::system_engine_settings(data);
    if (!system) {
      kavelune::log::flush();
      fmt::print(stderr, "{}\n", system.error().message);
      return 1;
    }
    settings = std::move(*system);
  }
  settings.active = active;
  settings.cache_dir = data / "cache";
  fmt::print(stderr, "{}\n", kavelune::tools::describe_engine_settings(settings, data, bare));
  EngineManager manager(settings, data, nullptr, kavelune::engine::mixed::engine_build_hooks());
  if (!manager.has_engine(settings.active)) {
    kavelune::log::flush();
    fmt::print(stderr, "no engine for scheme {} under {}\n", settings.active, kavelune::path_to_utf8(data));
    return 1;
  }
  if (codes.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) print(manager, line, count);
    }
  } else {
    for (const auto& code : codes) print(manager, code, count);
  }
  kavelune::log::flush();
  return 0;
}
