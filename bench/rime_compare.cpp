// Side by side: the same key sequences typed into our EngineManager and into librime (through
// its public C API), one key at a time, in one run. Prints the per-key latency p50/p90/p99 of
// both, their ratio, and how often each side's first candidate is the word the keys were taken
// from.
//
//   rime_compare [--samples N] [--rounds R] [--dump FILE] [--bare] [--slowest N] [set ...]
//   sets: wubi86, pinyin_simp, wubi86_pinyin (default: all)
//
// Ours runs with the shipped system configuration (data/config.toml: the grammar model and the
// libime word list the build adds), as the service does; --bare runs it on the built-in
// defaults instead. The first lines say which.
//
// --dump writes every answer of ours, key by key, to FILE, so that a change meant only for speed
// can be checked to answer byte for byte as before.
//
// --slowest N lists our N slowest timed keys of each set, with what was typed, to show which
// inputs make the tail.
//
// --samples is the number of words per round; a warming round and R timed rounds each type
// words of their own. Each input set names our scheme, librime's scheme and the words to type.
// A set whose scheme one side cannot build is reported and skipped, so sets for engines still
// being written can be listed already.
#include <rime_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/utf8.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"
#include "resident.h"
#include "scratch_dir.h"
#include "tools/convert/system_settings.h"

namespace {

namespace fs = std::filesystem;
using kavelune::engine::EngineManager;
using kavelune::engine::EngineSettings;
using Clock = std::chrono::steady_clock;

const fs::path kRimeData = "/usr/share/rime-data";
constexpr size_t kWanted = 50;  // what the coordinator asks for per key

// One word to type: the keys, and the word they were taken from.
struct Sample {
  std::string keys;
  std::string word;
};

struct InputSet {
  std::string name;
  std::string ours;  // our scheme id (data/schemas/<id>.schema.toml)
  std::string rime;  // librime's schema id
  std::vector<Sample> samples;
};

// Calls `row` with the columns of every entry line of a dictionary's body.
void for_each_row(const fs::path& dict, const std::function<void(const std::vector<std::string_view>&)>& row) {
  std::ifstream in(dict);
  bool body = false;
  std::vector<std::string_view> columns;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!body) {
      body = line == "...";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    columns.clear();
    for (size_t pos = 0;;) {
      const size_t tab = line.find('\t', pos);
      columns.emplace_back(std::string_view(line).substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    row(columns);
  }
}

std::vector<Sample> pick(std::vector<Sample> all, size_t count) {
  std::mt19937 rng(42);
  std::shuffle(all.begin(), all.end(), rng);
  if (all.size() > count) all.resize(count);
  return all;
}

// Codes of multi-character words of the Wubi 86 table. Codes starting with z are left out: both
// sides read z as the start of a pinyin lookup there.
InputSet wubi86_set(size_t count) {
  std::vector<Sample> all;
  for_each_row(kRimeData / "wubi86.dict.yaml", [&](const std::vector<std::string_view>& c) {
    if (c.size() < 3 || kavelune::utf8_char_count(c[0]) < 2 || c[1].empty() || c[1][0] == 'z') return;
    if (!std::all_of(c[1].begin(), c[1].end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) return;
    if (c[2].empty() || c[2] == "0") return;  // weightless rows are the table's rarities
    all.push_back({std::string(c[1]), std::string(c[0])});
  });
  return {"wubi86", "wubi86", "wubi86", pick(std::move(all), count)};
}

// Full pinyin of multi-character words of the simplified pinyin dictionary, spaces removed.
InputSet pinyin_simp_set(size_t count) {
  std::vector<Sample> all;
  for_each_row(kRimeData / "pinyin_simp.dict.yaml", [&](const std::vector<std::string_view>& c) {
    if (c.size() < 2 || kavelune::utf8_char_count(c[0]) < 2) return;
    std::string keys;
    for (const char ch : c[1]) {
      if (ch >= 'a' && ch <= 'z') keys.push_back(ch);
    }
    if (keys.empty() || keys.size() > 30) return;
    all.push_back({std::move(keys), std::string(c[0])});
  });
  return {"pinyin_simp", "pinyin_simp", "pinyin_simp", pick(std::move(all), count)};
}

// Wubi codes and full pinyin typed into one mixed scheme: half the words of each set.
InputSet mixed_set(size_t count) {
  InputSet wubi = wubi86_set(count - count / 2);
  InputSet pinyin = pinyin_simp_set(count / 2);
  std::vector<Sample> all = std::move(wubi.samples);
  all.insert(all.end(), pinyin.samples.begin(), pinyin.samples.end());
  return {"wubi86_pinyin", "wubi86_pinyin", "wubi_pinyin", pick(std::move(all), count)};
}

std::vector<std::function<InputSet(size_t)>> known_sets() { return {wubi86_set, pinyin_simp_set, mixed_set}; }

// Per-key latencies and first-candidate hits of one side over one set.
struct Figures {
  std::vector<double> per_key_us;
  std::vector<size_t> typed;  // letters typed at each key, beside per_key_us
  std::vector<std::string> inputs;  // what was typed at each key, kept only for --slowest
  bool keep_inputs = false;
  size_t hits = 0;
  size_t words = 0;

  double percentile(double p) const { return percentile_of(per_key_us, p); }
  // The same over the keys that made the input `from`..`to` letters long.
  double percentile(double p, size_t from, size_t to) const {
    std::vector<double> some;
    for (size_t i = 0; i < per_key_us.size(); ++i) {
      if (typed[i] >= from && typed[i] <= to) some.push_back(per_key_us[i]);
    }
    return percentile_of(some, p);
  }
  static double percentile_of(const std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted[at];
  }
};

double since_us(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Our side: a warm EngineManager over a copy of the shipped schemes and the Debian tables, with
// the build's grammar model and word list under the shipped configuration unless `bare`.
class Ours {
 public:
  Ours(const fs::path& root, bool bare) : root_(root) {
    fs::create_directories(root_ / "schemas");
    fs::copy(fs::path(KV_SOURCE_DIR) / "data/schemas", root_ / "schemas",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* table : {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}) {
      if (fs::exists(kRimeData / table)) fs::create_symlink(kRimeData / table, root_ / "schemas" / table);
    }
    const fs::path built = fs::path(KV_BINARY_DIR) / "data";
    if (!bare) {
      auto system = kavelune::tools::system_engine_settings(fs::path(KV_SOURCE_DIR) / "data");
      if (system) {
        base_ = std::move(*system);
      } else {
        std::printf("the shipped configuration does not load (%s): ours runs on the defaults\n",
                    system.error().message.c_str());
      }
      if (const auto missing = kavelune::tools::link_built_pinyin_data(base_, built, root_ / "schemas"); !missing.empty()) {
        std::printf("not in the build: %s\n", missing.c_str());
      }
    }
    std::printf("ours: %s\n",
                kavelune::tools::describe_engine_settings(base_, fs::path(KV_SOURCE_DIR) / "data", bare).c_str());
  }

  // Resident memory of the process, in kB, after one manager has built every scheme given.
  long resident_kb_with(const std::vector<std::string>& schemes) {
    start_manager(schemes.front());
    for (const auto& id : schemes) manager_->engine_for(id);
    return kavelune::bench::resident_kb();
  }

  // Writes every answer from now on to `file` (not owned).
  void dump_to(std::FILE* file) { dump_ = file; }

  bool open(const std::string& scheme) {
    start_manager(scheme);
    return manager_->has_engine(scheme);
  }

  void type(const Sample& s, Figures& f) {
    std::string first;
    for (size_t n = 1; n <= s.keys.size(); ++n) {
      const auto t0 = Clock::now();
      auto out = manager_->convert(std::string_view(s.keys).substr(0, n), kWanted);
      f.per_key_us.push_back(since_us(t0));
      f.typed.push_back(n);
      if (f.keep_inputs) f.inputs.emplace_back(s.keys.substr(0, n));
      if (dump_) write_answer(std::string_view(s.keys).substr(0, n), out);
      if (n == s.keys.size() && !out.candidates.empty()) first = std::move(out.candidates.front().text);
    }
    f.hits += first == s.word;
    ++f.words;
  }

 private:
  void write_answer(std::string_view input, const kavelune::engine::ConvertOutput& out) {
    std::fprintf(dump_, "%.*s\n", static_cast<int>(input.size()), input.data());
    for (const auto& c : out.candidates) {
      std::string others;
      for (const auto& o : c.other_codes) others += o + ",";
      std::string flags;
      for (const uint8_t f : c.engine_flags) flags += static_cast<char>('0' + f);
      std::fprintf(dump_, "  %s %s [%s] w%d d%d e%d h%s c%llu s%d f%s%s%s\n", c.text.c_str(), c.code.c_str(),
                   others.c_str(), c.weight, c.dict_order, c.entry_order, c.code_hint.c_str(),
                   static_cast<unsigned long long>(c.consumed_len), static_cast<int>(c.source), flags.c_str(),
                   c.sentence ? " sentence" : "", c.user_word ? " user" : "");
    }
    std::fprintf(dump_, "  auto=%s empty=%d\n", out.auto_commit.c_str(), out.is_empty ? 1 : 0);
  }

  void start_manager(const std::string& active) {
    EngineSettings settings = base_;
    settings.active = active;
    settings.cache_dir = root_ / "cache";
    manager_ = std::make_unique<EngineManager>(settings, root_, nullptr, kavelune::engine::mixed::engine_build_hooks());
  }

  fs::path root_;
  EngineSettings base_;  // the shipped configuration, or the defaults
  std::unique_ptr<EngineManager> manager_;
  std::FILE* dump_ = nullptr;  // where every answer is written, when asked
};

// librime's side: one process-wide instance over the shared data folder and a temporary user
// folder, deployed once, with one session.
class Rime {
 public:
  explicit Rime(const fs::path& user_dir) : user_dir_(user_dir.string()), log_dir_((user_dir / "log").string()) {
    fs::create_directories(user_dir / "log");
    // The shared folder has no default configuration of its own: the schema list makes the
    // deployment build every schema the sets use, and the empty presets are what the schemas
    // import for keys other than letters.
    std::ofstream(user_dir / "default.yaml") << "schema_list:\n"
                                                "  - schema: wubi86\n"
                                                "  - schema: pinyin_simp\n"
                                                "  - schema: wubi_pinyin\n"
                                                "menu:\n  page_size: 5\n"
                                                "key_binder:\n  bindings: []\n"
                                                "recognizer:\n  patterns: {}\n"
                                                "ascii_composer:\n  switch_key: {}\n"
                                                "punctuator:\n  full_shape: {}\n  half_shape: {}\n";
    std::ofstream(user_dir / "symbols.yaml") << "punctuator:\n  full_shape: {}\n  half_shape: {}\n  symbols: {}\n";
    RIME_STRUCT(RimeTraits, traits);
    traits.shared_data_dir = shared_dir_.c_str();
    traits.user_data_dir = user_dir_.c_str();
    traits.distribution_name = "kavelune-compare";
    traits.distribution_code_name = "kavelune-compare";
    traits.distribution_version = "1";
    traits.app_name = "rime.kavelune_compare";
    traits.min_log_level = 2;
    traits.log_dir = log_dir_.c_str();
    RimeSetup(&traits);
    RimeInitialize(&traits);
    if (RimeStartMaintenance(True)) RimeJoinMaintenanceThread();
    session_ = RimeCreateSession();
  }
  ~Rime() {
    if (session_) RimeDestroySession(session_);
    RimeFinalize();
  }

  bool open(const std::string& schema) {
    if (!session_ || !RimeSelectSchema(session_, schema.c_str())) return false;
    char current[128] = {};
    return RimeGetCurrentSchema(session_, current, sizeof current) && schema == current;
  }

  void type(const Sample& s, Figures& f) {
    std::string first;
    for (size_t n = 0; n < s.keys.size(); ++n) {
      const auto t0 = Clock::now();
      RimeProcessKey(session_, static_cast<unsigned char>(s.keys[n]), 0);
      RIME_STRUCT(RimeContext, context);
      const bool got = RimeGetContext(session_, &context);
      const bool last = n + 1 == s.keys.size();
      if (got && last && context.menu.num_candidates > 0) first = context.menu.candidates[0].text;
      if (got) RimeFreeContext(&context);
      f.per_key_us.push_back(since_us(t0));
      f.typed.push_back(n + 1);
    }
    RimeClearComposition(session_);
    f.hits += first == s.word;
    ++f.words;
  }

 private:
  std::string shared_dir_ = kRimeData.string();
  std::string user_dir_;
  std::string log_dir_;
  RimeSessionId session_ = 0;
};

void report(const InputSet& set, const Figures& ours, const Figures& rime) {
  std::printf("%s: %zu words, %zu keys timed per side (ours %s, librime %s)\n", set.name.c_str(), ours.words,
              ours.per_key_us.size(), set.ours.c_str(), set.rime.c_str());
  std::printf("  %-8s %10s %10s %10s %14s\n", "", "p50 us", "p90 us", "p99 us", "first = word");
  for (const auto& [label, f] : {std::pair<const char*, const Figures&>{"ours", ours}, {"librime", rime}}) {
    std::printf("  %-8s %10.2f %10.2f %10.2f %13.1f%%\n", label, f.percentile(0.50), f.percentile(0.90),
                f.percentile(0.99), f.words ? 100.0 * static_cast<double>(f.hits) / static_cast<double>(f.words) : 0);
  }
  std::printf("  %-8s %9.1fx %9.1fx %9.1fx   (librime / ours)\n", "ratio", rime.percentile(0.50) / ours.percentile(0.50),
              rime.percentile(0.90) / ours.percentile(0.90), rime.percentile(0.99) / ours.percentile(0.99));
  std::printf("  p50 / p99 us by letters typed:");
  static constexpr std::pair<size_t, size_t> kBuckets[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 8}, {9, 15}, {16, 30}};
  for (const auto& [from, to] : kBuckets) {
    if (ours.percentile(0.5, from, to) == 0) continue;
    std::printf("  %zu%s%s: ours %.1f/%.1f librime %.1f/%.1f", from, to == from ? "" : "-",
                to == from ? "" : std::to_string(to).c_str(), ours.percentile(0.5, from, to),
                ours.percentile(0.99, from, to), rime.percentile(0.5, from, to), rime.percentile(0.99, from, to));
  }
  std::printf("\n");
}

// Our `count` slowest keys, slowest first.
void report_slowest(const Figures& ours, size_t count) {
  std::vector<size_t> at(ours.per_key_us.size());
  std::iota(at.begin(), at.end(), size_t{0});
  count = std::min(count, at.size());
  std::partial_sort(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(count), at.end(),
                    [&](size_t a, size_t b) { return ours.per_key_us[a] > ours.per_key_us[b]; });
  std::printf("  our slowest keys:");
  for (size_t i = 0; i < count; ++i) std::printf(" %s %.1f", ours.inputs[at[i]].c_str(), ours.per_key_us[at[i]]);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  size_t samples = 400;
  int rounds = 3;
  std::vector<std::string> wanted;
  const char* dump_path = nullptr;
  bool bare = false;
  size_t slowest = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--samples" && i + 1 < argc) {
      samples = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--dump" && i + 1 < argc) {
      dump_path = argv[++i];
    } else if (arg == "--slowest" && i + 1 < argc) {
      slowest = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--bare") {
      bare = true;
    } else {
      wanted.emplace_back(arg);
    }
  }

  // Outlives both sides, which write into it until they close.
  const kavelune::bench::ScratchDir root("kavelune_rime_compare");
  Ours ours(root / "ours", bare);
  if (dump_path) {
    std::FILE* dump = std::fopen(dump_path, "w");
    if (!dump) {
      std::fprintf(stderr, "cannot write %s\n", dump_path);
      return 1;
    }
    ours.dump_to(dump);  // closed when the process ends
  }
  // Measured before librime is loaded, so that the figure is ours alone.
  const long resident = ours.resident_kb_with({"wubi86", "pinyin_simp", "wubi86_pinyin"});
  std::printf("resident memory with wubi86, pinyin_simp and wubi86_pinyin built in one manager: %.1f MB\n",
              static_cast<double>(resident) / 1024);
  std::printf("deploying librime (first run builds its tables)...\n");
  const auto deploy = Clock::now();
  Rime rime(root / "rime");
  std::printf("librime ready after %.0f ms\n\n", since_us(deploy) / 1000);

  for (const auto& make : known_sets()) {
    // Every round types words of its own: the caches of either side may only gain from what
    // real typing shares between different words, never from typing a word again.
    const InputSet set = make(samples * static_cast<size_t>(rounds + 1));
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), set.name) == wanted.end()) continue;
    if (set.samples.empty()) {
      std::printf("%s: skipped, no words found in its dictionary\n\n", set.name.c_str());
      continue;
    }
    if (!ours.open(set.ours)) {
      std::printf("%s: skipped, our scheme %s does not build here\n\n", set.name.c_str(), set.ours.c_str());
      continue;
    }
    if (!rime.open(set.rime)) {
      std::printf("%s: skipped, librime cannot select %s\n\n", set.name.c_str(), set.rime.c_str());
      continue;
    }
    // One pass each to warm caches and mappings, then alternating rounds so that a noisy
    // neighbour on the machine hurts both sides alike.
    const std::span<const Sample> all(set.samples);
    const size_t per_round = std::max<size_t>(1, all.size() / static_cast<size_t>(rounds + 1));
    const auto round_words = [&](int r) {
      const size_t from = std::min(all.size(), static_cast<size_t>(r) * per_round);
      return all.subspan(from, std::min(per_round, all.size() - from));
    };
    Figures warm_ours, warm_rime, fig_ours, fig_rime;
    fig_ours.keep_inputs = slowest != 0;
    for (const Sample& s : round_words(0)) ours.type(s, warm_ours);
    for (const Sample& s : round_words(0)) rime.type(s, warm_rime);
    for (int r = 1; r <= rounds; ++r) {
      for (const Sample& s : round_words(r)) ours.type(s, fig_ours);
      for (const Sample& s : round_words(r)) rime.type(s, fig_rime);
    }
    // The quality figure counts every word typed, each once.
    fig_ours.hits += warm_ours.hits, fig_ours.words += warm_ours.words;
    fig_rime.hits += warm_rime.hits, fig_rime.words += warm_rime.words;
    report(set, fig_ours, fig_rime);
    if (slowest != 0) report_slowest(fig_ours, slowest);
    std::printf("\n");
  }
  return 0;
}
