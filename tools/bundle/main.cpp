// kv_bundle: backup bundles of a user data folder from the command line (the service must not
// be running: it holds the store). Backup, restore and check say how long the work took, the
// program's start left out, for timing them under Wine.
//
//   kv_bundle backup USER_DIR OUT.zip          every section, statistics and state included
//   kv_bundle show BUNDLE.zip                  the manifest as JSON
//   kv_bundle check BUNDLE.zip                 reads every entry, checking its CRC-32
//   kv_bundle restore USER_DIR BUNDLE.zip [--merge] [--sections a,b]
//   kv_bundle words USER_DIR SCHEME            the scheme's user words
//   kv_bundle add-word USER_DIR SCHEME CODE WORD [WEIGHT]
//   kv_bundle remove-word USER_DIR SCHEME CODE WORD
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/manifest.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/store/store.h"
#include "kavelune/store/word_record.h"

namespace {

using namespace kavelune;
namespace fs = std::filesystem;

// Exit code 2 marks a wrong command line, apart from the 1 that `failed` gives for work that was
// tried and did not succeed.
int usage() {
  std::fputs(
      "usage: kv_bundle backup USER_DIR OUT.zip | show BUNDLE.zip | check BUNDLE.zip | restore USER_DIR BUNDLE.zip [--merge] "
      "[--sections a,b] | words USER_DIR SCHEME | add-word USER_DIR SCHEME CODE WORD [WEIGHT] | "
      "remove-word USER_DIR SCHEME CODE WORD\n",
      stderr);
  return 2;
}

// The message goes to standard error, so standard output carries results only. The exit code comes
// back so that `main` can report and leave in one statement.
int failed(const Error& error) {
  std::fprintf(stderr, "kv_bundle: %s\n", error.message.c_str());
  return 1;
}


// An empty optional means the error has already been printed, so the caller has only to return 1.
// The exit code of `failed` is dropped here.
std::optional<std::shared_ptr<store::Store>> open_store(const fs::path& dir) {
  auto opened = store::Store::open(dir);
  if (!opened) {
    failed(opened.error());
    return std::nullopt;
  }
  return *opened;
}

}  // namespace

// Commands are tried from the least they need to the most: `show` and `check` read a bundle alone
// and return before the store is opened, while the rest share one opened store. A command whose
// argument count does not fit its branch falls through to a usage message.
int main(int argc, char** argv) {
  // The program name is dropped but the command stays at index 0, so the sizes tested below count
  // it: `backup USER_DIR OUT.zip` is 3.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string& command = args[0];
  if (command == "show" && args.size() == 2) {
    Result<bundle::Manifest> m = bundle::read_bundle_manifest(path_from_utf8(args[1]));
    if (!m) return failed(m.error());
    std::printf("%s\n", bundle::manifest_json(*m).c_str());
    return 0;
  }
  // Started ahead of `open_store`, so the times told for backup and restore include opening the
  // store.
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  if (command == "check" && args.size() == 2) {
    Result<bundle::ArchiveReader> archive = bundle::ArchiveReader::open(path_from_utf8(args[1]));
    if (!archive) return failed(archive.error());
    // Stops at the first entry that cannot be read and puts its name before the message, as the
    // summary below is true only when the loop has run to its end.
    for (const std::string& name : archive->names()) {
      if (Result<std::string> bytes = archive->read(name); !bytes) return failed(Error{name + ": " + bytes.error().message});
    }
    std::printf("%zu entries read, %llu bytes, every CRC-32 checked (%.3f s)\n", archive->names().size(),
                static_cast<unsigned long long>(archive->bytes_read()), seconds());
    return 0;
  }
  // From here `args[1]` is the user folder and `args[2]` is read without a further check, so
  // shorter lines must leave before the store is opened.
  if (args.size() < 3) return usage();
  const fs::path user = path_from_utf8(args[1]);
  auto store = open_store(user);
  if (!store) return 1;
  if (command == "backup" && args.size() == 3) {
    // Filled by position: the paths must stay in the order of the struct's fields. Restore lists
    // the same six in the same order.
    const bundle::BackupSources sources{user / "config.toml", user / "compat.toml", user / "schemas",
                                        user / "schema_overrides", user / "themes", user / "state.toml"};
    auto done = bundle::export_backup_bundle(**store, sources, path_from_utf8(args[2]), format_rfc3339(local_now()), true, true);
    if (!done) return failed(done.error());
    std::printf("%zu entries and the manifest written to %s (%.3f s)\n", done->entries.size(), args[2].c_str(), seconds());
    // Entries left out are listed but do not fail the backup; the exit code stays 0.
    for (const bundle::LeftOut& entry : done->left_out) {
      std::printf("  left out: %s (%s)\n", entry.path.c_str(), entry.reason.c_str());
    }
    return 0;
  }
  if (command == "restore") {
    bool replace = true;
    // Stays empty unless `--sections` is given, which keeps "no choice made" distinct from a list
    // that names nothing, as `--sections ,` produces.
    std::optional<std::vector<std::string>> sections;
    // Options begin at 3, after the command, the user folder and the bundle.
    for (size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--merge") {
        replace = false;
      } else if (args[i] == "--sections" && i + 1 < args.size()) {
        // Starts a fresh list, so a repeated `--sections` replaces the earlier one instead of
        // adding to it.
        sections.emplace();
        std::string list = args[++i];
        // Splits at commas and skips empty pieces. For "a,,b" (size 4), `start` goes 0, 2, 3: "a"
        // is taken, the empty piece is passed over, "b" is taken, and `start` becomes 5, which
        // ends the loop.
        for (size_t start = 0; start <= list.size();) {
          // With no comma left `find` gives npos; cutting it to the size keeps `end + 1` from
          // wrapping to 0 and starting the list again.
          const size_t end = std::min(list.find(',', start), list.size());
          if (end > start) sections->push_back(list.substr(start, end - start));
          start = end + 1;
        }
      } else {
        return usage();
      }
    }
    const bundle::RestoreTargets targets{user / "config.toml", user / "compat.toml", user / "schemas",
                                         user / "schema_overrides", user / "themes", user / "state.toml"};
    auto report = bundle::restore_backup_bundle(path_from_utf8(args[2]), **store, targets, replace, sections);
    if (!report) return failed(report.error());
    std::printf("restored %zu entries, %zu conflicts, schemes touched:", report->restored.size(),
                report->conflicts.size());
    for (const auto& id : report->schemas_touched) std::printf(" %s", id.c_str());
    std::printf(" (%.3f s)\n", seconds());
    for (const auto& path : report->conflicts) std::printf("  kept (exists): %s\n", path.c_str());
    return 0;
  }
  if (command == "words" && args.size() == 3) {
    auto rows = (*store)->export_user_words(args[2]);
    if (!rows) return failed(rows.error());
    for (const auto& row : *rows) std::printf("  %s\t%s\t%d\t%u\n", row.code.c_str(), row.text.c_str(), row.weight, row.count);
    if (rows->empty()) std::printf("  (no user words)\n");
    return 0;
  }
  if ((command == "add-word" && (args.size() == 5 || args.size() == 6)) || (command == "remove-word" && args.size() == 5)) {
    // The typed code is split into the plain code and a syllable mask. Adding passes both on;
    // removing finds the word by scheme, code and text, without the mask.
    const store::SyllableCode code = store::split_syllable_code(args[3]);
    // A word added without WEIGHT gets 100.
    Result<void> done = command == "add-word"
                            ? (*store)->add_user_word(args[2], code.code, args[4], args.size() == 6 ? std::stoi(args[5]) : 100,
                                                      code.syllable_mask)
                            : (*store)->remove_user_word(args[2], code.code, args[4]);
    if (!done) return failed(done.error());
    return 0;
  }
  return usage();
}
