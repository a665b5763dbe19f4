// libFuzzer target for "restore.journal", which the next start reads to finish a restore that
// was killed: whatever it says, only a restore's own temporaries beside their targets inside the
// user data folder are moved or removed, only empty folders there taken away, and the store
// opens afterwards as before.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target restore_journal_fuzz
//   TMPDIR=/dev/shm build/fuzz/kavelune/bundle/restore_journal_fuzz -max_total_time=600 /tmp/restore-journal-corpus
//   kavelune/bundle/fuzz/restore_journal_seeds
//
// Input: the journal's text, in which "$U" stands for the user data folder and "$O" for a folder
// beside it; every other path is put below the scratch folder ("..", drives and leading
// separators dropped), so that no input can name a file of the machine's. The scratch folder
// holds, before each run: in the user data folder a staged temporary "$U/config.toml.kaveluneinput.tmp",
// a file of the user's at "$U/mine.toml.kaveluneinput.tmp" with no target, an empty folder
// "$U/empty" and a folder "$U/full" with a file; beside it in "$O" a file and an empty folder.
// Checked beyond "no crash": "$O" is as it was, "$U/full" keeps its file, and the store opens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "kavelune/base/file.h"
#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;
using kavelune::fuzzing::check;

const fs::path& root() { return kavelune::fuzzing::scratch_dir("kv_restore_journal_fuzz"); }

// The local data folder (the state file's, which a journal may name too) inside the scratch
// folder, set before anything asks for it.
const bool kLocalInScratch = [] {
  ::setenv("XDG_STATE_HOME", (root() / "local").c_str(), 1);
  return true;
}();

// One path of the input, placed inside the scratch folder.
std::string placed(std::string part, const fs::path& user, const fs::path& outside) {
  for (size_t dots; (dots = part.find("..")) != std::string::npos;) part.erase(dots, 2);
  if (part.starts_with("$U")) return path_to_utf8(user) + part.substr(2);
  if (part.starts_with("$O")) return path_to_utf8(outside) + part.substr(2);
  std::erase(part, ':');
  std::erase(part, '\0');
  while (!part.empty() && (part.front() == '/' || part.front() == '\\')) part.erase(0, 1);
  return path_to_utf8(root() / "elsewhere") + "/" + part;
}

// The input's text with every path of its lines after the first (the mark) placed.
std::string confined(std::string_view text, const fs::path& user, const fs::path& outside) {
  std::string out;
  bool first = true;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!first) out += '\n';
    if (first) {
      out += line;
      first = false;
      continue;
    }
    for (size_t field = 0, start = 0; start <= line.size(); ++field) {
      const size_t tab = std::min(line.find('\t', start), line.size());
      const std::string part(line.substr(start, tab - start));
      if (field > 0) out += '\t';
      out += field == 0 && part == "folder" ? part : placed(part, user, outside);
      start = tab + 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log::install({.filter = *log::parse_filter("off")}, log::make_stderr_writer());
    return true;
  }();
  (void)quiet;
  (void)kLocalInScratch;
  const fs::path user = root() / "user";
  const fs::path outside = root() / "outside";
  std::error_code ec;
  fs::remove_all(user, ec);
  fs::remove_all(outside, ec);
  fs::remove_all(root() / "elsewhere", ec);
  fs::create_directories(user / "empty");
  fs::create_directories(user / "full");
  fs::create_directories(outside / "empty");
  check(replace_file(user / "config.toml.kaveluneinput.tmp", "staged").has_value());
  check(replace_file(user / "mine.toml.kaveluneinput.tmp", "mine").has_value());
  check(replace_file(user / "full" / "kept.toml", "kept").has_value());
  check(replace_file(outside / "letter.txt", "outside").has_value());
  {
    auto store = store::Store::open(user);
    check(store.has_value());
    const std::string journal = confined(std::string_view(reinterpret_cast<const char*>(data), size), user, outside);
    check(replace_file(user / "restore.journal", journal).has_value());
    (void)bundle::finish_interrupted_restore(**store);
  }
  check(read_file(outside / "letter.txt").value_or("") == "outside");
  check(fs::is_directory(outside / "empty"));
  check(read_file(user / "full" / "kept.toml").value_or("") == "kept");
  check(store::Store::open(user).has_value());
  return 0;
}
