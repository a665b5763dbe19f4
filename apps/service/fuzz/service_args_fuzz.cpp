// libFuzzer target for the service program's command line: the choice of subcommand and every
// subcommand's arguments, run in this process over a scripted service, as the console gives them.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target service_args_fuzz
//   build/fuzz/apps/service/service_args_fuzz -max_total_time=600 /tmp/service-args-corpus apps/service/fuzz/args_seeds
//
// Input: a byte choosing how the service answers (with a value, not running, refusing), then
// NUL-separated pieces: the program path, the arguments and, last, the service's answer as JSON
// (a text that is not JSON is answered as a JSON string, or null). Arguments that could name a
// file outside this target's folder (a slash or backslash, "..", ${APP_DIR}) are left out; the
// user's folders point into the target's folder, which is also the current folder.
//
// Checked beyond "no crash": "--restarted" is seen exactly when some argument is it; a known
// word in the first argument's place picks its subcommand and passes exactly the arguments
// after it, anything else starts the service; a subcommand exits with 0, 1 or 2, and says why on
// standard error whenever it exits with other than 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/service/cli/cli.h"
#include "apps/service/entry.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace kavelune::service;

using kavelune::fuzzing::check;

const fs::path& run_dir() {
  static const fs::path dir = kavelune::fuzzing::scratch_dir("kv_service_args_fuzz") / "run";
  return dir;
}

bool may_name_outside(std::string_view arg) {
  return arg.find_first_of("/\\") != std::string_view::npos || arg.find("..") != std::string_view::npos ||
         arg.find("APP_DIR") != std::string_view::npos;
}

struct Word {
  std::string_view text;
  EntryAction action;
};
constexpr Word kWords[] = {
    {"-h", EntryAction::Usage},        {"help", EntryAction::Usage},         {"--help", EntryAction::Usage},
    {"-V", EntryAction::Version},      {"--version", EntryAction::Version},  {"config", EntryAction::Config},
    {"schema", EntryAction::Schema},   {"dict", EntryAction::Dict},          {"phrase", EntryAction::Phrase},
    {"backup", EntryAction::Backup},   {"restart", EntryAction::Restart},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kavelune::log::install({.filter = *kavelune::log::parse_filter("off")}, kavelune::log::make_stderr_writer());
  // Every folder the subcommands resolve lies in the scratch folder; the process's own folders
  // are worked out on first use, so this comes before any of them is read.
  const fs::path root = kavelune::fuzzing::scratch_dir("kv_service_args_fuzz");
  const auto put = [&](const char* name, const fs::path& path) {
    fs::create_directories(path);
    ::setenv(name, path.c_str(), 1);
  };
  put("HOME", root / "home");
  put("XDG_DATA_HOME", root / "data");
  put("XDG_STATE_HOME", root / "state");
  put("XDG_CONFIG_HOME", root / "config");
  put("XDG_CACHE_HOME", root / "cache");
  ::setenv("KAVELUNE_DATADIR_CONF", (root / "no-datadir.conf").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  std::vector<std::string> pieces;
  {
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t at = 0;
    for (;;) {
      const size_t nul = rest.find('\0', at);
      pieces.emplace_back(rest.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
      if (nul == std::string_view::npos) break;
      at = nul + 1;
    }
  }
  if (pieces.size() > 64) return -1;
  json answer;
  if (pieces.size() > 1) {
    answer = json::parse(pieces.back(), nullptr, false);
    if (answer.is_discarded()) answer = kavelune::is_valid_utf8(pieces.back()) ? json(pieces.back()) : json();
    pieces.pop_back();
  }
  for (const std::string& piece : pieces) {
    if (may_name_outside(piece)) return -1;
  }

  const EntryDecision decision = decide_entry(pieces);
  bool restarted = false;
  for (const std::string& arg : pieces) restarted = restarted || arg == "--restarted";
  check(decision.restarted == restarted);
  const Word* word = nullptr;
  for (const Word& w : kWords) {
    if (pieces.size() >= 2 && pieces[1] == w.text) word = &w;
  }
  if (!word) {
    check(decision.action == EntryAction::RunService && decision.subcommand_args.empty());
    return 0;
  }
  check(decision.action == word->action);
  check(decision.subcommand_args == std::vector<std::string>(pieces.begin() + 2, pieces.end()));

  std::error_code ec;
  fs::remove_all(run_dir(), ec);
  fs::create_directories(run_dir());
  fs::current_path(run_dir());
  std::string out, err;
  const cli::Cli console{
      .out = [&](std::string_view t) { out += t; },
      .err = [&](std::string_view t) { err += t; },
      .call = [&](std::string_view, const json&) -> cli::RpcOutcome {
        if (mode == 1) return std::unexpected(cli::RpcCallError{cli::RpcCallError::NotRunning, "no pipe"});
        if (mode == 2) return std::unexpected(cli::RpcCallError{cli::RpcCallError::Failed, "refused"});
        return answer;
      },
      .spawn_service = []() -> kavelune::Result<void> { return {}; },
  };
  const std::vector<std::string>& sub = decision.subcommand_args;
  int code = 0;
  switch (decision.action) {
    case EntryAction::Usage: check(!usage_text().empty()); break;
    case EntryAction::Version: check(!version_line().empty()); break;
    case EntryAction::Config: code = cli::run_config_command(console, sub); break;
    case EntryAction::Schema: code = cli::run_schema_command(console, sub); break;
    case EntryAction::Dict: code = cli::run_dict_command(console, sub); break;
    case EntryAction::Phrase: code = cli::run_phrase_command(console, sub); break;
    case EntryAction::Backup: code = cli::run_backup_command(console, sub); break;
    case EntryAction::Restart: code = cli::run_restart_command(console, sub); break;
    case EntryAction::RunService: break;
  }
  check(code == cli::kExitOk || code == cli::kExitFailed || code == cli::kExitUsage);
  if (code != cli::kExitOk) check(!err.empty());
  return 0;
}
