// Pinyin sentence quality side by side: the clauses of the sentence sets in bench/data typed as
// full pinyin, key by key, into our EngineManager (pinyin_simp, with the shipped configuration and
// grammar model, and any other models named), into librime (pinyin_simp, C API) and into libime
// (its pinyin engine over its packaged dictionary and language model, C++ API), in one run. For
// each set and each: the share of clauses whose first candidate is the clause exactly, the
// share of characters right and how many first candidates have another number of characters
// than the clause; the exact share by clause length (4-6, 7-10, 11-16, 17+ characters); the
// clauses holding ü after l or n before e typed both as "lve" and as "lue"; over all sets,
// per-key latency.
//
// The sets: sentences.tsv ("messages": clauses of the Simplified Chinese message catalogues,
// tools/sentence_set/make_sentence_set.js) and sentences-KIND.tsv of other kinds of text
// (tools/sentence_set/make_domain_sets.js), each split into a tune and a test half; of the
// reference writing of sentences-reference.tsv the tune half is trained on, the test half never
// trained nor tuned on.
//
// Per-key times are given on the wall clock and as the thread's CPU time.
//
//   sentence_compare [--half tune|test|all] [--sets NAME,...] [--limit N] [--weight W]
//                    [--model FILE] [--also LABEL=FILE[@WEIGHT]]... [--no-grammar] [--ours-only]
//                    [--whole] [--wrong FILE] [--answers FILE] [--slowest N] [--no-libime-words]
//                    [--words FILE] [--root DIR]
//
// --sets names the sets (default messages,poetry,fiction,userdocs,reference; a name is a file of
// bench/data, sentences-NAME.tsv, or a path); --limit takes the first N clauses of each.
// --model uses another grammar model file instead of the built one (for measuring conversions);
// --weight replaces the configured weight; --also adds a column of ours over another model (at
// another weight), in the same run; --whole converts only each whole clause (no per-key
// figures, for quick measurements); --wrong writes our wrong answers beside the clauses;
// --answers writes our first three candidates after every key, to show that a change meant to
// be faster leaves every answer as it was; --slowest lists our N slowest keys by CPU time;
// --no-libime-words leaves out the second dictionary built from libime's word list, --words
// takes another file in its place (for measuring its weights). Our
// resident memory is given before the engine is built, once built, and after typing; --root
// keeps the run's folder, so that a second run measures a start from a warm dictionary cache.
#include <rime_api.h>
#include <unistd.h>

#include <libime/core/userlanguagemodel.h>
#include <libime/pinyin/pinyincontext.h>
#include <libime/pinyin/pinyindictionary.h>
#include <libime/pinyin/pinyinime.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/base/utf8.h"
#include "kavelune/config/config_load.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/mixed/mixed_build.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kRimeData = "/usr/share/rime-data";
const char* const kLibimeDict = "/usr/share/libime/sc.dict";
const char* const kLibimeModel = LIBIME_MODEL_DIR "/zh_CN.lm";
constexpr size_t kWanted = 50;  // what the coordinator asks for per key

struct Clause {
  std::string text;
  std::string keys;  // the syllables run together
  std::string half;
  std::string ue_keys;  // with ü after l and n spelt "ue" ("lue", "nue"), where the keys hold such a syllable
};

// The syllables run together, with "lve" and "nve" spelt "lue" and "nue" when `ue` is set;
// ü alone after l and n ("lv", "nv") has no other spelling.
std::string run_together(std::string_view syllables, bool ue) {
  std::string out;
  std::istringstream in{std::string(syllables)};
  for (std::string s; in >> s;) {
    if (ue && (s == "lve" || s == "nve")) s[1] = 'u';
    out += s;
  }
  return out;
}

std::vector<Clause> load_clauses(const fs::path& file, std::string_view half, size_t limit) {
  std::vector<Clause> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && out.size() < limit) {
    std::istringstream fields(line);
    Clause c;
    std::string syllables;
    if (!std::getline(fields, c.text, '\t') || !std::getline(fields, syllables, '\t') || !std::getline(fields, c.half)) {
      continue;
    }
    if (half != "all" && c.half != half) continue;
    c.keys = run_together(syllables, false);
    if (std::string ue = run_together(syllables, true); ue != c.keys) c.ue_keys = std::move(ue);
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<std::string> chars_of(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size();) {
    const size_t len = kavelune::code_point_at(text, i).length;
    out.emplace_back(text.substr(i, len));
    i += len;
  }
  return out;
}

// Resident memory of this process from /proc/self/status, in MB: total, anonymous, file-backed.
struct Resident {
  double total = 0, anon = 0, file = 0;
};
Resident resident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    const auto mb = [&](size_t at) { return std::strtod(line.c_str() + at, nullptr) / 1024.0; };
    if (line.starts_with("VmRSS:")) r.total = mb(6);
    if (line.starts_with("RssAnon:")) r.anon = mb(8);
    if (line.starts_with("RssFile:")) r.file = mb(8);
  }
  return r;
}

double since_us(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// The machine these runs share is often loaded far past its cores, and a key whose thread was
// preempted takes milliseconds on the wall clock: the thread's own CPU time is measured beside it.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Both clocks around one key.
struct KeyTimer {
  Clock::time_point wall = Clock::now();
  double cpu = thread_cpu_us();
};

// Clause lengths in characters, as the per-length rows give them; shorter clauses count in none.
struct Band {
  size_t from, to;
  const char* label;
};
constexpr Band kBands[] = {{4, 6, "4-6"}, {7, 10, "7-10"}, {11, 16, "11-16"}, {17, SIZE_MAX, "17+"}};
constexpr size_t kBandCount = std::size(kBands);
std::optional<size_t> band_of(size_t chars) {
  for (size_t b = 0; b < kBandCount; ++b) {
    if (chars >= kBands[b].from && chars <= kBands[b].to) return b;
  }
  return std::nullopt;
}

struct Figures {
  std::vector<double> per_key_us;
  std::vector<double> per_key_cpu_us;
  size_t exact = 0, clauses = 0, chars_right = 0, chars = 0;
  // First candidates of another number of characters than the clause: a syllable read as two,
  // or two as one.
  size_t other_length = 0;
  struct {
    size_t exact = 0, clauses = 0;
  } bands[kBandCount];

  void timed(const KeyTimer& t) {
    per_key_us.push_back(since_us(t.wall));
    per_key_cpu_us.push_back(thread_cpu_us() - t.cpu);
  }
  void clear_times() {
    per_key_us.clear();
    per_key_cpu_us.clear();
  }

  void count(const Clause& c, const std::string& answer) {
    ++clauses;
    exact += answer == c.text;
    const auto want = chars_of(c.text);
    const auto got = chars_of(answer);
    chars += want.size();
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i) chars_right += want[i] == got[i];
    other_length += !answer.empty() && got.size() != want.size();
    if (const auto b = band_of(want.size())) {
      ++bands[*b].clauses;
      bands[*b].exact += answer == c.text;
    }
  }
  static double percentile(const std::vector<double>& times, double p) {
    if (times.empty()) return 0;
    std::vector<double> sorted = times;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    return sorted[at];
  }
};

// Our side: a warm EngineManager over a copy of the shipped schemes, the Debian table, the
// built word list and grammar model, configured by the shipped system layer.
class Ours {
 public:
  Ours(const fs::path& root, const fs::path& model, std::optional<double> weight, bool libime_words,
       const fs::path& words_file)
      : root_(root) {
    fs::create_directories(root_ / "schemas/pinyin/grammar");
    fs::copy(fs::path(KV_SOURCE_DIR) / "data/schemas", root_ / "schemas",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_symlink(kRimeData / "pinyin_simp.dict.yaml", root_ / "schemas/pinyin_simp.dict.yaml");
    // The word list the build made beside it; without it pinyin_simp has its own table alone.
    if (const fs::path words =
            words_file.empty() ? fs::path(KV_BINARY_DIR) / "data/schemas/libime_sc.dict.yaml" : fs::absolute(words_file);
        libime_words && fs::exists(words)) {
      fs::create_symlink(words, root_ / "schemas/libime_sc.dict.yaml");
    } else {
      std::printf("no libime_sc.dict.yaml in the build: ours uses pinyin_simp's table alone\n");
    }
    auto config = kavelune::config::load_config(
        kavelune::config::ConfigFolders{fs::path(KV_SOURCE_DIR) / "data", std::nullopt});
    kavelune::engine::EngineSettings settings;
    if (config) settings.pinyin = config->schema.pinyin;
    auto& grammar = settings.pinyin.grammar;
    if (weight) grammar.weight = *weight;
    if (fs::exists(model) && !grammar.model.empty()) {
      fs::create_symlink(fs::absolute(model), root_ / "schemas/pinyin/grammar" / grammar.model);
    } else if (grammar.weight != 0) {
      std::printf("no grammar model at %s: ours decodes without one\n", model.string().c_str());
    }
    grammar_ = grammar;
    settings.active = "pinyin_simp";
    settings.cache_dir = root_ / "cache";
    manager_ = std::make_unique<kavelune::engine::EngineManager>(settings, root_, nullptr,
                                                                 kavelune::engine::mixed::engine_build_hooks());
  }
  const kavelune::config::PinyinGrammar& grammar() const { return grammar_; }
  bool ready() { return manager_->has_engine("pinyin_simp"); }

  // The slowest keys by CPU time: the typed prefix and its time.
  std::vector<std::pair<double, std::string>> slowest;

  std::string type(const Clause& c, Figures& f, bool whole, std::FILE* answers = nullptr) {
    std::string first;
    for (size_t n = whole ? c.keys.size() : 1; n <= c.keys.size(); ++n) {
      const KeyTimer t0;
      auto out = manager_->convert(std::string_view(c.keys).substr(0, n), kWanted);
      if (!whole) {
        f.timed(t0);
        slowest.emplace_back(f.per_key_cpu_us.back(), c.keys.substr(0, n));
      }
      if (answers) {
        std::fprintf(answers, "%.*s", static_cast<int>(n), c.keys.c_str());
        for (size_t i = 0; i < std::min<size_t>(3, out.candidates.size()); ++i) {
          std::fprintf(answers, "\t%s", out.candidates[i].text.c_str());
        }
        std::fprintf(answers, "\n");
      }
      if (n == c.keys.size() && !out.candidates.empty()) first = std::move(out.candidates.front().text);
    }
    return first;
  }

 private:
  fs::path root_;
  kavelune::config::PinyinGrammar grammar_;
  std::unique_ptr<kavelune::engine::EngineManager> manager_;
};

// librime: one instance over the shared data folder and a temporary user folder.
class Rime {
 public:
  explicit Rime(const fs::path& user_dir) : user_dir_(user_dir.string()), log_dir_((user_dir / "log").string()) {
    fs::create_directories(user_dir / "log");
    std::ofstream(user_dir / "default.yaml") << "schema_list:\n  - schema: pinyin_simp\n"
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
    traits.app_name = "rime.kavelune_sentences";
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
  bool ready() {
    if (!session_ || !RimeSelectSchema(session_, "pinyin_simp")) return false;
    char current[128] = {};
    return RimeGetCurrentSchema(session_, current, sizeof current) && std::string_view(current) == "pinyin_simp";
  }

  std::string type(const Clause& c, Figures& f) {
    std::string first;
    for (size_t n = 0; n < c.keys.size(); ++n) {
      const KeyTimer t0;
      RimeProcessKey(session_, static_cast<unsigned char>(c.keys[n]), 0);
      RIME_STRUCT(RimeContext, context);
      const bool got = RimeGetContext(session_, &context);
      if (got && n + 1 == c.keys.size() && context.menu.num_candidates > 0) first = context.menu.candidates[0].text;
      if (got) RimeFreeContext(&context);
      f.timed(t0);
    }
    RimeClearComposition(session_);
    return first;
  }

 private:
  std::string shared_dir_ = kRimeData.string();
  std::string user_dir_;
  std::string log_dir_;
  RimeSessionId session_ = 0;
};

// libime: its pinyin engine with the packaged dictionary and language model, its own defaults.
class Libime {
 public:
  Libime() {
    auto dict = std::make_unique<libime::PinyinDictionary>();
    dict->load(libime::PinyinDictionary::SystemDict, kLibimeDict, libime::PinyinDictFormat::Binary);
    auto model = std::make_unique<libime::UserLanguageModel>(kLibimeModel);
    ime_ = std::make_unique<libime::PinyinIME>(std::move(dict), std::move(model));
    context_ = std::make_unique<libime::PinyinContext>(ime_.get());
  }

  std::string type(const Clause& c, Figures& f) {
    std::string first;
    for (size_t n = 0; n < c.keys.size(); ++n) {
      const KeyTimer t0;
      context_->type(std::string_view(c.keys).substr(n, 1));
      const auto& candidates = context_->candidates();
      if (n + 1 == c.keys.size() && !candidates.empty()) first = candidates.front().toString();
      f.timed(t0);
    }
    context_->clear();
    return first;
  }

 private:
  std::unique_ptr<libime::PinyinIME> ime_;
  std::unique_ptr<libime::PinyinContext> context_;
};

// A set's clauses: bench/data/sentences.tsv for "messages", bench/data/sentences-NAME.tsv for
// another name, else the path given.
fs::path set_file(const std::string& name) {
  const fs::path data = fs::path(KV_SOURCE_DIR) / "bench/data";
  if (name == "messages") return data / "sentences.tsv";
  if (fs::exists(data / ("sentences-" + name + ".tsv"))) return data / ("sentences-" + name + ".tsv");
  return name;
}

// A set's name in the table: the kind of a set file's name ("manuals" for .../sentences-manuals.tsv).
std::string set_label(const std::string& name) {
  std::string stem = fs::path(name).stem().string();
  if (stem.starts_with("sentences-")) stem.erase(0, 10);
  return stem;
}

double share(size_t part, size_t whole) {
  return 100.0 * static_cast<double>(part) / static_cast<double>(std::max<size_t>(1, whole));
}

// One side of the comparison over every set: a figure per set, the times of all of them.
struct Side {
  std::string label;
  std::vector<Figures> sets;
  Figures times;
};

void report_times(const Side& side) {
  std::printf("  %-10s %10.1f %10.1f %10.1f %10.1f\n", side.label.c_str(), Figures::percentile(side.times.per_key_us, 0.50),
              Figures::percentile(side.times.per_key_us, 0.99), Figures::percentile(side.times.per_key_cpu_us, 0.50),
              Figures::percentile(side.times.per_key_cpu_us, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  std::string half = "test";
  size_t limit = SIZE_MAX;
  std::optional<double> weight;
  fs::path model = fs::path(KV_BINARY_DIR) / "data/schemas/pinyin/grammar/lm_sc.gram";
  struct Also {
    std::string label;
    fs::path model;
    std::optional<double> weight;
  };
  std::vector<Also> also;
  std::vector<std::string> set_names = {"messages", "poetry", "fiction", "userdocs", "reference"};
  bool ours_only = false, whole = false;
  const char* wrong_path = nullptr;
  const char* answers_path = nullptr;
  size_t slowest = 0;
  bool libime_words = true;
  const char* kept_root = nullptr;
  fs::path words_file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--half" && more) {
      half = argv[++i];
    } else if (arg == "--sets" && more) {
      set_names.clear();
      std::istringstream names(argv[++i]);
      for (std::string name; std::getline(names, name, ',');) {
        if (!name.empty()) set_names.push_back(name);
      }
    } else if (arg == "--limit" && more) {
      limit = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--weight" && more) {
      weight = std::strtod(argv[++i], nullptr);
    } else if (arg == "--model" && more) {
      model = argv[++i];
    } else if (arg == "--also" && more) {
      const std::string value = argv[++i];
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "--also takes LABEL=FILE[@WEIGHT]\n");
        return 2;
      }
      Also a{value.substr(0, eq), value.substr(eq + 1), std::nullopt};
      if (const size_t at = value.rfind('@'); at != std::string::npos && at > eq) {
        a.model = value.substr(eq + 1, at - eq - 1);
        a.weight = std::strtod(value.c_str() + at + 1, nullptr);
      }
      also.push_back(std::move(a));
    } else if (arg == "--no-grammar") {
      weight = 0.0;
    } else if (arg == "--ours-only") {
      ours_only = true;
    } else if (arg == "--whole") {
      whole = true;
    } else if (arg == "--wrong" && more) {
      wrong_path = argv[++i];
    } else if (arg == "--words" && more) {
      words_file = argv[++i];
    } else if (arg == "--root" && more) {
      kept_root = argv[++i];
    } else if (arg == "--no-libime-words") {
      libime_words = false;
    } else if (arg == "--slowest" && more) {
      slowest = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--answers" && more) {
      answers_path = argv[++i];
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<std::vector<Clause>> sets;
  size_t clause_count = 0;
  for (const auto& name : set_names) {
    sets.push_back(load_clauses(set_file(name), half, limit));
    if (sets.back().empty()) {
      std::fprintf(stderr, "no clauses in %s for half %s\n", set_file(name).c_str(), half.c_str());
      return 1;
    }
    clause_count += sets.back().size();
  }
  // The clauses that hold ü after l or n before e, typed once more with "ue": both spellings
  // are read alike, so the two rows must agree. They are left out of the rows over all sets.
  const size_t main_sets = sets.size();
  {
    std::vector<Clause> ve, ue;
    for (size_t k = 0; k < main_sets; ++k) {
      for (const auto& c : sets[k]) {
        if (c.ue_keys.empty()) continue;
        ve.push_back(c);
        ue.push_back(c);
        ue.back().keys = c.ue_keys;
      }
    }
    if (!ve.empty()) {
      sets.push_back(std::move(ve));
      set_names.emplace_back("ü-as-ve");
      sets.push_back(std::move(ue));
      set_names.emplace_back("ü-as-ue");
    }
  }
  // One folder per run, so that runs with other settings can go on beside it; one given with
  // --root is kept, so that a second run starts from the dictionary cache the first one built.
  const fs::path root =
      kept_root ? fs::path(kept_root) : fs::temp_directory_path() / ("kavelune_sentence_compare." + std::to_string(getpid()));
  if (!kept_root) fs::remove_all(root);
  std::vector<Side> sides;
  const auto side = [&](std::string label) -> Side& {
    sides.push_back(Side{std::move(label), std::vector<Figures>(sets.size()), {}});
    return sides.back();
  };
  // Warm the caches and mappings with a few clauses first, as rime_compare does.
  const size_t warm = std::min<size_t>(20, sets.front().size());
  std::FILE* wrong = wrong_path ? std::fopen(wrong_path, "w") : nullptr;
  std::FILE* answers = answers_path ? std::fopen(answers_path, "w") : nullptr;
  const auto run_ours = [&](Ours& ours, Side& s, bool first) {
    for (size_t i = 0; i < warm; ++i) ours.type(sets.front()[i], s.times, whole);
    s.times.clear_times();
    ours.slowest.clear();
    for (size_t k = 0; k < sets.size(); ++k) {
      for (const auto& c : sets[k]) {
        const std::string answer = ours.type(c, s.times, whole, first ? answers : nullptr);
        s.sets[k].count(c, answer);
        if (first && wrong && answer != c.text) {
          std::fprintf(wrong, "%s\t%s\t%s\t%s\n", set_names[k].c_str(), c.text.c_str(), answer.c_str(), c.keys.c_str());
        }
      }
    }
  };
  {
    fs::remove_all(root / "ours/schemas");
    const Resident at_start = resident();
    Ours ours(root / "ours", model, weight, libime_words, words_file);
    const Resident built = resident();
    if (!ours.ready()) {
      std::fprintf(stderr, "our pinyin_simp does not build (is rime-data-pinyin-simp installed?)\n");
      return 1;
    }
    run_ours(ours, side("ours"), true);
    auto& slow = ours.slowest;
    std::sort(slow.begin(), slow.end(), std::greater<>());
    for (size_t i = 0; i < std::min(slowest, slow.size()); ++i) std::printf("slow %8.0f us  %s\n", slow[i].first, slow[i].second.c_str());
    std::printf("%zu clauses (%s half) in %zu sets, %zu keys typed; ours: grammar model %s, weight %.3g\n",
                clause_count, half.c_str(), main_sets, sides.front().times.per_key_us.size(), model.c_str(),
                ours.grammar().weight);
    const Resident typed = resident();
    std::printf("ours resident MB (total/anon/file): %.0f/%.0f/%.0f before the engine, %.0f/%.0f/%.0f built, "
                "%.0f/%.0f/%.0f after typing\n",
                at_start.total, at_start.anon, at_start.file, built.total, built.anon, built.file, typed.total,
                typed.anon, typed.file);
  }
  if (wrong) std::fclose(wrong);
  if (answers) std::fclose(answers);
  for (const auto& a : also) {
    const fs::path dir = root / ("ours-" + std::to_string(&a - also.data()));
    fs::remove_all(dir / "schemas");
    Ours ours(dir, a.model, a.weight ? a.weight : weight, libime_words, words_file);
    if (!ours.ready()) {
      std::fprintf(stderr, "our pinyin_simp does not build over %s\n", a.model.c_str());
      return 1;
    }
    std::printf("%s: grammar model %s, weight %.3g\n", a.label.c_str(), a.model.c_str(), ours.grammar().weight);
    run_ours(ours, side(a.label), false);
  }
  if (!ours_only) {
    Rime rime(root / "rime");
    if (rime.ready()) {
      Side& s = side("librime");
      for (size_t i = 0; i < warm; ++i) rime.type(sets.front()[i], s.times);
      s.times.clear_times();
      for (size_t k = 0; k < sets.size(); ++k) {
        for (const auto& c : sets[k]) s.sets[k].count(c, rime.type(c, s.times));
      }
    } else {
      std::printf("librime cannot select pinyin_simp: left out\n");
    }
    Libime libime;
    Side& s = side("libime");
    for (size_t i = 0; i < warm; ++i) libime.type(sets.front()[i], s.times);
    s.times.clear_times();
    for (size_t k = 0; k < sets.size(); ++k) {
      for (const auto& c : sets[k]) s.sets[k].count(c, libime.type(c, s.times));
    }
  }
  if (!kept_root) fs::remove_all(root);
  // One row per set: exact clauses, characters right and first candidates of another length
  // than the clause, side by side.
  std::printf("%-10s %7s", "set", "clauses");
  for (const auto& s : sides) std::printf("  %24s", (s.label + " exact/chars/length").c_str());
  std::printf("\n");
  const auto row = [](const Figures& f) {
    std::printf("  %8.1f%% %6.1f%% %6zu", share(f.exact, f.clauses), share(f.chars_right, f.chars), f.other_length);
  };
  // Every main set's figures added up.
  const auto over_all = [&](const Side& s) {
    Figures all;
    for (size_t k = 0; k < main_sets; ++k) {
      const Figures& f = s.sets[k];
      all.exact += f.exact, all.clauses += f.clauses, all.chars_right += f.chars_right, all.chars += f.chars;
      all.other_length += f.other_length;
      for (size_t b = 0; b < kBandCount; ++b) {
        all.bands[b].exact += f.bands[b].exact;
        all.bands[b].clauses += f.bands[b].clauses;
      }
    }
    return all;
  };
  for (size_t k = 0; k < sets.size(); ++k) {
    if (k == main_sets) std::printf("the clauses holding lve or nve, typed both ways:\n");
    std::printf("%-10s %7zu", set_label(set_names[k]).c_str(), sets[k].size());
    for (const auto& s : sides) row(s.sets[k]);
    std::printf("\n");
  }
  if (main_sets > 1) {
    std::printf("%-10s %7zu", "all", clause_count);
    for (const auto& s : sides) row(over_all(s));
    std::printf("\n");
  }
  // Exact clauses by clause length in characters, per set and over all of them.
  std::printf("exact by clause length (characters):\n%-10s %-6s %7s", "set", "length", "clauses");
  for (const auto& s : sides) std::printf("  %10s", s.label.c_str());
  std::printf("\n");
  const auto band_rows = [&](const std::string& label, const std::vector<Figures>& per_side) {
    for (size_t b = 0; b < kBandCount; ++b) {
      if (per_side.empty() || per_side.front().bands[b].clauses == 0) continue;
      std::printf("%-10s %-6s %7zu", label.c_str(), kBands[b].label, per_side.front().bands[b].clauses);
      for (const auto& f : per_side) std::printf("  %9.1f%%", share(f.bands[b].exact, f.bands[b].clauses));
      std::printf("\n");
    }
  };
  for (size_t k = 0; k < main_sets; ++k) {
    std::vector<Figures> per_side;
    for (const auto& s : sides) per_side.push_back(s.sets[k]);
    band_rows(set_label(set_names[k]), per_side);
  }
  if (main_sets > 1) {
    std::vector<Figures> per_side;
    for (const auto& s : sides) per_side.push_back(over_all(s));
    band_rows("all", per_side);
  }
  if (!whole || !ours_only) {
    std::printf("per key over all sets:\n  %-10s %10s %10s %10s %10s\n", "", "p50 us", "p99 us", "cpu p50", "cpu p99");
    for (const auto& s : sides) {
      if (!s.times.per_key_us.empty()) report_times(s);
    }
  }
  return 0;
}
