// Backup and restore of a user data folder with 100,000 user words, temporary words, selection
// counts, 1,000 phrases and the shipped themes, side by side with Info-ZIP on the same entries in
// the same run: backup against `zip -6 -r`, reading and checking every entry against
// `unzip -t`, and the peak memory of each, every step in a process of its own.
//
//   build/native/bench/bundle_compare [THEMES_DIR]
// Targets: backup <= 2x zip; reading every entry <= 1.5x unzip -t; peak memory <= 3x the
// bundle's uncompressed size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "kavelune/base/file.h"
#include "kavelune/bundle/archive.h"
#include "kavelune/bundle/backup.h"
#include "kavelune/bundle/restore.h"
#include "kavelune/store/store.h"

namespace {

using namespace kavelune;
namespace fs = std::filesystem;

struct Run {
  double seconds = 0;
  double peak_mib = 0;
};

// Runs `fn` in a child process; its wall time and its peak resident memory.
Run in_child(const std::function<int()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) std::_Exit(fn());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a step failed (status %d)\n", status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss / 1024.0};
}

int shell(const std::string& command) { return std::system(command.c_str()) == 0 ? 0 : 1; }

bundle::BackupSources sources(const fs::path& user) {
  return {user / "config.toml", std::nullopt, user / "schemas", std::nullopt, user / "themes", std::nullopt};
}

int fill(const fs::path& user, const fs::path& themes) {
  auto store = store::Store::open(user);
  if (!store) return 1;
  std::vector<store::WordRow> rows;
  for (int i = 0; i < 100'000; ++i) {
    rows.push_back(store::WordRow{fmt::format("ni hao {}", i), fmt::format("你好词{}", i), i % 1000, static_cast<uint32_t>(i % 7)});
  }
  if (!(*store)->import_user_words("pinyin_simp", rows)) return 1;
  for (int i = 0; i < 20'000; ++i) {
    if (!(*store)->learn_temp_word("pinyin_simp", fmt::format("linshi{}", i), fmt::format("临时{}", i), 5, 0)) return 1;
  }
  std::vector<store::FreqRow> freq;
  for (int i = 0; i < 50'000; ++i) freq.push_back(store::FreqRow{fmt::format("nihao{}", i), fmt::format("你好词{}", i), 3, 1700000000});
  if (!(*store)->merge_freq("pinyin_simp", freq)) return 1;
  for (int i = 0; i < 1000; ++i) {
    if (!(*store)->put_phrase(fmt::format("p{}", i), fmt::format("短语{}", i), store::PhraseValue{})) return 1;
  }
  std::error_code ec;
  fs::copy(themes, user / "themes", fs::copy_options::recursive, ec);
  return replace_file(user / "config.toml", "[ui]\nfont_size = 18\n") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path themes = argc > 1 ? fs::path(argv[1]) : fs::path("data/themes");
  const fs::path dir = fs::temp_directory_path() / fmt::format("kv_bundle_compare_{}", ::getpid());
  fs::create_directories(dir);
  const fs::path user = dir / "user";
  in_child([&] { return fill(user, themes); });

  const Run backup = in_child([&] {
    auto store = store::Store::open(user);
    return store && bundle::export_backup_bundle(**store, sources(user), dir / "bundle.zip", "t", true, false) ? 0 : 1;
  });
  // The same entries as files, for Info-ZIP.
  uint64_t uncompressed = 0;
  {
    auto archive = bundle::ArchiveReader::open(dir / "bundle.zip");
    for (const std::string& name : archive->names()) {
      auto bytes = archive->read(name);
      uncompressed += bytes->size();
      fs::create_directories((dir / "entries" / name).parent_path());
      if (!replace_file(dir / "entries" / name, *bytes)) return 1;
    }
  }
  const Run zip = in_child([&] { return shell(fmt::format("cd '{}' && zip -q -6 -r ../zip.zip .", (dir / "entries").string())); });
  const Run read = in_child([&] {
    auto archive = bundle::ArchiveReader::open(dir / "bundle.zip");
    if (!archive) return 1;
    for (const std::string& name : archive->names()) {
      if (!archive->read(name)) return 1;
    }
    return 0;
  });
  const Run unzip = in_child([&] { return shell(fmt::format("unzip -tq '{}' >/dev/null", (dir / "bundle.zip").string())); });
  const auto restore = [&](bool replace) {
    return in_child([&] {
      auto store = store::Store::open(user);
      return store && bundle::restore_backup_bundle(dir / "bundle.zip", **store, bundle::RestoreTargets{user / "config.toml"}, replace, std::nullopt) ? 0 : 1;
    });
  };
  const Run replacing = restore(true);
  const Run merging = restore(false);

  const double mib = uncompressed / 1048576.0;
  std::printf("bundle: %zu bytes, %.1f MiB uncompressed (zip -6: %zu bytes)\n",
              static_cast<size_t>(fs::file_size(dir / "bundle.zip")), mib, static_cast<size_t>(fs::file_size(dir / "zip.zip")));
  std::printf("%-22s %9s %10s\n", "step", "seconds", "peak MiB");
  for (auto [name, run] : {std::pair{"backup", backup}, std::pair{"zip -6 -r", zip}, std::pair{"read every entry", read},
                           std::pair{"unzip -t", unzip}, std::pair{"restore, replacing", replacing},
                           std::pair{"restore, merging", merging}}) {
    std::printf("%-22s %9.3f %10.1f\n", name, run.seconds, run.peak_mib);
  }
  std::printf("backup / zip: %.2fx (target <= 2)\n", backup.seconds / zip.seconds);
  std::printf("read / unzip -t: %.2fx (target <= 1.5)\n", read.seconds / unzip.seconds);
  const double peak = std::max({backup.peak_mib, read.peak_mib, replacing.peak_mib, merging.peak_mib});
  std::printf("peak memory / uncompressed size: %.2fx (target <= 3; the process alone, with the store mapped, counts)\n",
              peak / mib);
  fs::remove_all(dir);
  return 0;
}
