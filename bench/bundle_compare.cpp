// Backup and restore of a user data folder with 100,000 user words, temporary words, selection
// counts, 1,000 phrases and the shipped themes, side by side with Info-ZIP on the same entries in
// the same run: backup against `zip -6 -r`, reading and checking every entry against
// `unzip -t`, and the peak memory of each, every step in a process of its own.
//
//   build/native/bench/bundle_compare [THEMES_DIR] [--keep DIR]
// --keep fills DIR/user once and leaves it there, so that later runs skip the filling.
// Targets: backup <= 2x zip; reading every entry <= 1.5x unzip -t; peak memory <= 3x the
// bundle's uncompressed size. Memory is shown twice: all resident pages (the program and the
// store's mapped file, which the kernel may drop, among them) and the private ones alone, the
// memory a step itself holds, against which the target is taken.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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
  double peak_mib = 0;     // resident, file-backed pages included (the program, the store's map)
  double private_mib = 0;  // resident and not file-backed: what the step allocated; 0 for a shell
};

// Resident pages less the file-backed ones, every 2 ms until `done`: the peak of the memory the
// process itself holds, without the store's mapped file, whose pages the kernel may drop.
double sample_private_peak(const std::atomic<bool>& done) {
  const long page = ::sysconf(_SC_PAGESIZE);
  long peak = 0;
  while (!done.load()) {
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      long size = 0, resident = 0, shared = 0;
      if (std::fscanf(f, "%ld %ld %ld", &size, &resident, &shared) == 3) peak = std::max(peak, resident - shared);
      std::fclose(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return static_cast<double>(peak) * page / 1048576.0;
}

// Runs `fn` in a child process; its wall time and its peak memory.
Run in_child(const std::function<int()>& fn, bool sample = true) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::atomic<bool> done{false};
    double private_mib = 0;
    std::thread sampler;
    if (sample) sampler = std::thread([&] { private_mib = sample_private_peak(done); });
    const int code = fn();
    done = true;
    if (sampler.joinable()) sampler.join();
    if (::write(fds[1], &private_mib, sizeof private_mib) != sizeof private_mib) std::_Exit(1);
    std::_Exit(code);
  }
  ::close(fds[1]);
  double private_mib = 0;
  if (::read(fds[0], &private_mib, sizeof private_mib) != sizeof private_mib) private_mib = 0;
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a step failed (status %d)\n", status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss / 1024.0, private_mib};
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
  fs::path themes = "data/themes";
  std::optional<fs::path> keep;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else {
      themes = argv[i];
    }
  }
  const fs::path dir = keep ? *keep : fs::temp_directory_path() / fmt::format("kv_bundle_compare_{}", ::getpid());
  const fs::path user = dir / "user";
  if (!fs::exists(user)) {
    fs::create_directories(dir);
    in_child([&] { return fill(user, themes); });
  }
  fs::remove_all(dir / "entries");
  fs::remove(dir / "zip.zip");  // zip adds to an archive that exists

  const Run backup = in_child([&] {
    auto store = store::Store::open(user);
    return store && bundle::export_backup_bundle(**store, sources(user), dir / "bundle.zip", "t", true, false) ? 0 : 1;
  });
  // The same entries as files, for Info-ZIP, written by a child so that this process stays as
  // small as it started (each step's child begins as a copy of it).
  in_child([&] {
    auto archive = bundle::ArchiveReader::open(dir / "bundle.zip");
    if (!archive) return 1;
    for (const std::string& name : archive->names()) {
      auto bytes = archive->read(name);
      if (!bytes) return 1;
      fs::create_directories((dir / "entries" / name).parent_path());
      if (!replace_file(dir / "entries" / name, *bytes)) return 1;
    }
    return 0;
  }, false);
  uint64_t uncompressed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "entries")) {
    if (entry.is_regular_file()) uncompressed += entry.file_size();
  }
  const Run zip = in_child([&] { return shell(fmt::format("cd '{}' && zip -q -6 -r ../zip.zip .", (dir / "entries").string())); },
                           false);
  const Run read = in_child([&] {
    auto archive = bundle::ArchiveReader::open(dir / "bundle.zip");
    if (!archive) return 1;
    for (const std::string& name : archive->names()) {
      if (!archive->read(name)) return 1;
    }
    return 0;
  });
  const Run unzip = in_child([&] { return shell(fmt::format("unzip -tq '{}' >/dev/null", (dir / "bundle.zip").string())); },
                             false);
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
  std::printf("%-22s %9s %10s %13s\n", "step", "seconds", "peak MiB", "private MiB");
  for (auto [name, run] : {std::pair{"backup", backup}, std::pair{"zip -6 -r", zip}, std::pair{"read every entry", read},
                           std::pair{"unzip -t", unzip}, std::pair{"restore, replacing", replacing},
                           std::pair{"restore, merging", merging}}) {
    std::printf("%-22s %9.3f %10.1f %13.1f\n", name, run.seconds, run.peak_mib, run.private_mib);
  }
  std::printf("backup / zip: %.2fx (target <= 2)\n", backup.seconds / zip.seconds);
  std::printf("read / unzip -t: %.2fx (target <= 1.5)\n", read.seconds / unzip.seconds);
  const double peak = std::max({backup.peak_mib, read.peak_mib, replacing.peak_mib, merging.peak_mib});
  const double private_peak = std::max({backup.private_mib, read.private_mib, replacing.private_mib, merging.private_mib});
  std::printf("private memory / uncompressed size: %.2fx (target <= 3)\n", private_peak / mib);
  std::printf("resident memory / uncompressed size: %.2fx (the program and the store's mapped file included)\n",
              peak / mib);
  if (!keep) fs::remove_all(dir);
  return 0;
}
