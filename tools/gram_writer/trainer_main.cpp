// kv_gram_trainer: trains the values of a grammar model against the pinyin decoder (see
// gram_trainer.h for the method) and writes the values that changed, which kv_gram_writer
// --trained lays over the converted model. tools/train-grammar-model runs it.
//
//   kv_gram_trainer --data DIR --words FILE --start MODEL --work MODEL [--weight W] [--epochs N]
//                   [--step S] [--limit N] [--seed N] [--keep-read] [--long-visits N] [--long-chars N]
//                   clauses.tsv values.tsv
//
// The engine is pinyin_simp over the schemes of DIR (the source data folder), the Debian table
// and the word list FILE, configured by DIR's config.toml, whose grammar weight is the one the
// values are trained for unless --weight gives another. --start is the converted model, --work
// the file the decoder reads while training (it ends holding the trained model). --step is in
// the scorer's value units (1 = a stored 10000). --keep-read also writes the values the right
// paths read unchanged (TrainOptions::keep_read). --long-visits visits each clause of at least
// --long-chars characters (14) that many times an epoch (TrainOptions::long_visits).
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "kavelune/base/file.h"
#include "kavelune/config/config_load.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "tools/gram_writer/gram_trainer.h"

namespace {

namespace fs = std::filesystem;

int trainer_usage() {
  std::fprintf(stderr,
               "usage: kv_gram_trainer --data <dir> --words <file> --start <model> --work <model> [--weight W]\n"
               "                       [--epochs N] [--step S] [--limit N] [--seed N] [--keep-read]\n"
               "                       [--long-visits N] [--long-chars N]\n"
               "                       <clauses.tsv> <values.tsv>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kavelune;
  fs::path data, words, start, work;
  std::vector<const char*> files;
  double weight = NAN, step = 1.0, epochs = 4, limit = 0, seed = 1, long_visits = 1, long_chars = 14;
  bool keep_read = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool more = i + 1 < argc;
    const auto number = [&](double& out) {
      char* end = nullptr;
      out = std::strtod(argv[++i], &end);
      return end && *end == '\0';
    };
    if (arg == "--data" && more) {
      data = argv[++i];
    } else if (arg == "--words" && more) {
      words = argv[++i];
    } else if (arg == "--start" && more) {
      start = argv[++i];
    } else if (arg == "--work" && more) {
      work = argv[++i];
    } else if (arg == "--weight" && more) {
      if (!number(weight)) return trainer_usage();
    } else if (arg == "--epochs" && more) {
      if (!number(epochs)) return trainer_usage();
    } else if (arg == "--step" && more) {
      if (!number(step)) return trainer_usage();
    } else if (arg == "--limit" && more) {
      if (!number(limit)) return trainer_usage();
    } else if (arg == "--long-visits" && more) {
      if (!number(long_visits) || long_visits < 1) return trainer_usage();
    } else if (arg == "--long-chars" && more) {
      if (!number(long_chars) || long_chars < 1) return trainer_usage();
    } else if (arg == "--keep-read") {
      keep_read = true;
    } else if (arg == "--seed" && more) {
      if (!number(seed)) return trainer_usage();
    } else if (arg.starts_with("--")) {
      return trainer_usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2 || data.empty() || start.empty() || work.empty()) return trainer_usage();
  const auto began = std::chrono::steady_clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(); };

  const auto text = read_file(files[0]);
  if (!text) return std::fprintf(stderr, "%s\n", text.error().message.c_str()), 1;
  auto clauses = tools::parse_clauses(*text);
  if (limit > 0 && clauses.size() > static_cast<size_t>(limit)) clauses.resize(static_cast<size_t>(limit));

  // The engine as an installation builds it, without a grammar model: only its lattice is used.
  const fs::path root = fs::temp_directory_path() / ("kv_gram_trainer." + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(data / "schemas", root / "schemas", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::error_code ec;
  fs::create_symlink("/usr/share/rime-data/pinyin_simp.dict.yaml", root / "schemas/pinyin_simp.dict.yaml", ec);
  if (!words.empty()) fs::create_symlink(fs::absolute(words), root / "schemas/libime_sc.dict.yaml", ec);
  auto config = config::load_config(config::ConfigFolders{data, std::nullopt});
  if (!config) return std::fprintf(stderr, "%s\n", config.error().message.c_str()), 1;
  engine::EngineSettings settings;
  settings.pinyin = config->schema.pinyin;
  if (std::isnan(weight)) weight = settings.pinyin.grammar.weight;
  settings.pinyin.grammar.weight = 0;
  settings.active = "pinyin_simp";
  settings.cache_dir = root / "cache";
  int rc = 0;
  {
    engine::EngineManager manager(settings, root, nullptr, engine::mixed::engine_build_hooks());
    const auto engine = std::dynamic_pointer_cast<engine::pinyin::PinyinEngine>(manager.current_engine());
    if (!engine) {
      std::fprintf(stderr, "kv_gram_trainer: no pinyin_simp engine over %s\n", data.string().c_str());
      rc = 1;
    } else {
      tools::TrainOptions options;
      options.epochs = static_cast<size_t>(epochs);
      options.step = static_cast<int32_t>(std::lround(step * 10000));
      options.seed = static_cast<uint64_t>(seed);
      options.keep_read = keep_read;
      options.long_visits = static_cast<size_t>(long_visits);
      options.long_chars = static_cast<size_t>(long_chars);
      options.progress = [&](const std::string& line) {
        std::fprintf(stderr, "kv_gram_trainer: %s (%.0f s)\n", line.c_str(), seconds());
      };
      std::fprintf(stderr,
                   "kv_gram_trainer: %zu clauses, weight %g, step %g, %zu epochs, %zu visits of %zu+ characters\n",
                   clauses.size(), weight, step, options.epochs, options.long_visits, options.long_chars);
      tools::TrainReport report;
      const auto trained = tools::train_values(*engine, weight, start, work, clauses, options, report);
      if (!trained) {
        std::fprintf(stderr, "kv_gram_trainer: %s\n", trained.error().message.c_str());
        rc = 1;
      } else if (auto written = replace_file(fs::path(files[1]), tools::format_trained_values(*trained)); !written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        rc = 1;
      } else {
        std::fprintf(stderr,
                     "kv_gram_trainer: %zu clauses, %zu spellable; right %zu before, %zu after; %zu keys added, "
                     "%zu values written (%zu of them read unchanged), %.0f s\n",
                     report.clauses, report.reachable, report.right_before, report.right_after, report.added_keys,
                     report.changed_keys + report.read_keys, report.read_keys, seconds());
      }
    }
  }
  fs::remove_all(root, ec);
  return rc;
}
