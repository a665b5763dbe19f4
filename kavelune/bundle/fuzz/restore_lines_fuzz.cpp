// libFuzzer target for the text entries a restore reads from a backup bundle: the word lists of
// a scheme's words and temporary words, the JSON lines of its counts, pins and daily statistics,
// the phrases and the statistics totals, restored into a store of this target's own.
//
//   cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --target restore_lines_fuzz
//   TMPDIR=/dev/shm build/fuzz/kavelune/bundle/restore_lines_fuzz -max_total_time=600 /tmp/restore-lines-corpus kavelune/bundle/fuzz/restore_seeds
//
// (The store syncs what it writes: a folder in memory makes a run several times faster.)
//
// Input: a byte whose low bit asks for a replacing restore, then up to seven NUL-separated
// entries, in this order: words, temporary words, counts, pins (all of scheme "s"), phrases,
// daily statistics, totals. Checked beyond "no crash":
// - a restore that fails says why and leaves no journal and no temporary behind;
// - what a restore took is backed up as a bundle that restores into an empty store as the
//   same data: the second store backs up exactly as the first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kavelune/base/fuzz/check.h"
#include "kavelune/base/fuzz/scratch_dir.h"
#include "kavelune/base/log.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;
using namespace kavelune::bundle;

using kavelune::fuzzing::check;

struct EntryKind {
  std::string_view type;
  std::string_view path;
  bool per_scheme;
};
constexpr EntryKind kEntries[] = {
    {"dict", "userdata/user_words/s.qdict", true}, {"temp", "userdata/temp_words/s.qdict", true},
    {"freq", "userdata/freq/s.jsonl", true},       {"shadow", "userdata/shadow/s.jsonl", true},
    {"phrase", "userdata/phrases.qdict", false},   {"stats", "userdata/stats.jsonl", false},
    {"stats_meta", "userdata/stats_meta.json", false},
};
constexpr std::string_view kWhen = "2026-01-02T03:04:05+08:00";

const fs::path& root() { return kavelune::fuzzing::scratch_dir("kv_restore_lines_fuzz"); }

std::shared_ptr<store::Store> fresh_store(const fs::path& dir) {
  std::error_code ec;
  fs::remove_all(dir, ec);
  auto opened = store::Store::open(dir, store::StoreOptions{.clock = [] { return int64_t{1700000000}; }});
  check(opened.has_value());
  return *opened;
}

// Nothing a restore stages may outlive it: the journal and every temporary are gone.
void check_nothing_left(const fs::path& dir) {
  check(!fs::exists(dir / "restore.journal"));
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    check(entry.path().filename().string().find(".tmp") == std::string::npos);
  }
}

// The entries of a backup bundle by name, the manifest among them.
std::vector<std::pair<std::string, std::string>> entries_of(const fs::path& bundle, const BackupOutcome& outcome) {
  auto archive = ArchiveReader::open(bundle);
  check(archive.has_value());
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& name : outcome.entries) {
    auto bytes = archive->read(name);
    check(bytes.has_value());
    out.emplace_back(name, std::move(*bytes));
  }
  auto manifest = read_bundle_manifest(*archive);
  check(manifest.has_value());
  out.emplace_back("manifest", manifest_json(*manifest));
  return out;
}

std::vector<std::pair<std::string, std::string>> back_up(store::Store& store, const fs::path& bundle) {
  auto done = export_backup_bundle(store, RestoreTargets{}, bundle, kWhen, true, false);
  check(done.has_value());
  return entries_of(bundle, *done);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::install({.filter = *log::parse_filter("off")}, log::make_stderr_writer());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool replace = (data[0] & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> pieces;
  for (size_t at = 0; pieces.size() < std::size(kEntries);) {
    const size_t nul = rest.find('\0', at);
    pieces.push_back(rest.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    at = nul + 1;
  }

  const fs::path given = root() / "given.zip";
  {
    auto writer = BundleWriter::open(given, std::string(kWhen));
    check(writer.has_value());
    for (size_t i = 0; i < pieces.size(); ++i) {
      const EntryKind& kind = kEntries[i];
      check(writer->add_entry(kind.path, std::string(pieces[i]), kind.type, kind.per_scheme ? scheme_meta("s") : "")
                .has_value());
    }
    check(writer->finish().has_value());
  }

  const fs::path first_dir = root() / "first";
  auto first = fresh_store(first_dir);
  auto restored = restore_backup_bundle(given, *first, RestoreTargets{}, replace, std::nullopt);
  check_nothing_left(first_dir);
  if (!restored) {
    check(!restored.error().message.empty());
    return 0;
  }

  const auto taken = back_up(*first, root() / "taken.zip");
  const fs::path second_dir = root() / "second";
  auto second = fresh_store(second_dir);
  auto again = restore_backup_bundle(root() / "taken.zip", *second, RestoreTargets{}, true, std::nullopt);
  check(again.has_value());
  check_nothing_left(second_dir);
  check(back_up(*second, root() / "again.zip") == taken);
  return 0;
}
