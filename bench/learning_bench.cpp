// Whether learning works for a user: multi-character words of the shipped pinyin table whose
// first candidate is not the word are typed and chosen from the list (paging to them and
// pressing their number), then typed again. Reports how many now come first and how many keys
// the second pass saved, for each learning setting the configuration offers, and for every word
// that still trails, which rule keeps it there. A number key costs one key like Space, so only
// the paging a word no longer needs is saved.
//
//   learning_bench [words, default 200]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/table_rows.h"
#include "kavelune/base/utf8.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/config_bundle.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/engine/engine.h"
#include "kavelune/engine/freq_rerank.h"
#include "kavelune/store/store.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;
using coordinator::InputState;
using lexicon::Candidate;

// The run needs the Rime table installed here; main checks for it and returns 1 before any work
// when it is absent.
const fs::path kRime = "/usr/share/rime-data";
// Every pinyin scheme keeps its learning under this storage id.
constexpr std::string_view kStorage = "pinyin";

// The pinyin holds the bare letters to type, since read_words strips the spaces between syllables:
// "ni hao" becomes "nihao". compose also builds a Word from the rest of a text, where only the
// text matters because choose never reads the pinyin.
struct Word {
  std::string text;
  std::string pinyin;
};

// Body rows of the Rime table: text, syllables separated by spaces, optional weight.
std::vector<Word> read_words(const fs::path& file) {
  std::vector<Word> all;
  bench::for_each_table_row(file, [&](std::string_view text, std::string_view pinyin) {
    Word w{std::string(text), std::string(pinyin)};
    std::erase(w.pinyin, ' ');
    // Sizes are in bytes: a common Chinese character takes three in UTF-8, so six admits two of
    // them and drops a single one. The pinyin is capped at 20 letters after its spaces are gone.
    if (w.text.size() < 6 || w.pinyin.empty() || w.pinyin.size() > 20) return;
    // Keyboard::type maps letters by their distance from 'a', so a row with any other character
    // must not get through.
    if (!std::all_of(w.pinyin.begin(), w.pinyin.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return;
    all.push_back(std::move(w));
  });
  // The fixed seed gives the same order on every run with the same table and standard library.
  // main takes words from the front, so the shuffle spreads the sample over the table instead of
  // over its first rows.
  std::mt19937 rng(30);
  std::shuffle(all.begin(), all.end(), rng);
  return all;
}

bridge::KeyEvent key(uint32_t vk, uint8_t type) {
  bridge::KeyEvent ev;
  ev.vk = vk;
  ev.event_type = type;
  return ev;
}

// Sends both events of a key press and counts them as one key. The count belongs to this object
// and not to the coordinator, so several keyboards can drive one coordinator and each measures
// only its own keys. It keeps a reference, so the coordinator must outlive it.
class Keyboard {
 public:
  explicit Keyboard(coordinator::Coordinator& core) : core_(core) {}
  void press(uint32_t vk) {
    core_.on_key_event(key(vk, 0));
    core_.on_key_event(key(vk, 1));
    ++keys_;
  }
  void type(std::string_view letters) {
    // Letter key codes equal the uppercase ASCII codes: 'c' gives 2 + 65 = 67, the code of 'C'.
    // Input must be within a to z.
    for (char c : letters) press(static_cast<uint32_t>(c - 'a' + 'A'));
  }
  size_t keys() const { return keys_; }

 private:
  coordinator::Coordinator& core_;
  size_t keys_ = 0;
};

// Returns the first match when a text is listed twice. Position 0 is a valid answer, so callers
// test for the empty optional separately from zero.
std::optional<size_t> index_of(const std::vector<Candidate>& list, std::string_view text) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].text == text) return i;
  }
  return std::nullopt;
}

// The list the word's pinyin shows, left again with Escape.
std::vector<Candidate> listing(coordinator::Coordinator& core, const Word& w) {
  // A keyboard of its own keeps these keys out of the pass totals.
  Keyboard k(core);
  k.type(w.pinyin);
  std::vector<Candidate> list = std::move(core.input_snapshot().candidates).take();
  // Escape comes after the list has been taken, and it ends the input without a choice. The next
  // word then starts from an empty composition, and looking at a list does not count as choosing
  // from it.
  k.press(0x1B);
  return list;
}

// Types the word and shows its list.
std::vector<Candidate> type_word(coordinator::Coordinator& core, Keyboard& k, const Word& w) {
  // The composition stays open on return, so the caller has to finish it with choose before typing
  // another word.
  k.type(w.pinyin);
  return std::move(core.input_snapshot().candidates).take();
}

// Takes the word from the list shown: paging down to it, then its number (Space for the first).
void choose(Keyboard& k, const std::vector<Candidate>& list, const Word& w, size_t per_page) {
  // Position 12 with 5 per page takes 12 / 5 = 2 page-downs and then the digit '1' + 12 % 5 = '3',
  // three keys in all. per_page must not be zero, and the sum stays a digit for pages of up to 9.
  // The list must be the one now on display, from its first page.
  const auto index = index_of(list, w.text);
  if (!index) {
    // A word that is not listed is abandoned: nothing is chosen, yet the Escape still adds one key
    // to the total.
    k.press(0x1B);
  } else if (*index == 0) {
    k.press(' ');
  } else {
    for (size_t page = 0; page < *index / per_page; ++page) k.press(0x22);
    k.press(static_cast<uint32_t>('1' + *index % per_page));
  }
}

// Types the word and chooses its characters one by one where the list offers each as a leading
// part; the word whole where it does not.
void compose(coordinator::Coordinator& core, Keyboard& k, const Word& w, size_t per_page) {
  k.type(w.pinyin);
  const std::u32string chars = decode_utf8(w.text);
  for (size_t n = 0; n < chars.size(); ++n) {
    // Read again for each character, because choosing a leading part leaves a shorter input with a
    // new list.
    const InputState s = core.input_snapshot();
    // An empty composition means that nothing is left to choose from, so the remaining characters
    // are skipped.
    if (s.composition.empty()) return;
    std::string ch;
    append_utf8(ch, chars[n]);
    // A consumed length of 0 stands for the whole input, as diagnose also reads it, so only a
    // candidate with a nonzero length is accepted as a leading part.
    const auto part = std::find_if(s.candidates.begin(), s.candidates.end(),
                                   [&](const Candidate& c) { return c.text == ch && c.consumed_len != 0; });
    // Chooses all that remains in one go. At n = 0 that is the whole word; for 中国 at n = 1 it is
    // 国, which comes here when its candidate covers the rest of the input with length 0. If the
    // rest is not listed either, choose leaves with Escape.
    if (part == s.candidates.end()) {
      std::string rest;
      for (size_t m = n; m < chars.size(); ++m) append_utf8(rest, chars[m]);
      choose(k, std::vector<Candidate>(s.candidates.begin(), s.candidates.end()), Word{rest, w.pinyin}, per_page);
      return;
    }
    const size_t index = static_cast<size_t>(part - s.candidates.begin());
    for (size_t page = 0; page < index / per_page; ++page) k.press(0x22);
    k.press(static_cast<uint32_t>('1' + index % per_page));
  }
}

// apply changes a fresh base_config, so settings do not build on one another. It is a plain
// function pointer, which only lambdas without captures convert to.
struct Setting {
  const char* name;
  void (*apply)(config::Config&);
  // The first pass composes each word from its characters (partial choices, which learning
  // takes as a temporary word) instead of choosing it whole.
  bool compose = false;
};

// The common starting point of the probe and of every setting. Chinese mode is on from the start,
// so the typed letters go into a pinyin composition.
config::Config base_config() {
  config::Config c;
  c.schema.active = "pinyin_simp";
  c.schema.available = {"pinyin_simp"};
  c.input.default_.chinese_mode = true;
  return c;
}

// root separates the user and local directories of coordinators that live side by side, while data
// is shared by all. The store is passed separately, so two coordinators with different roots can
// still work on one history; the probe passes null.
std::shared_ptr<coordinator::Coordinator> make(const fs::path& root, const fs::path& data, const config::Config& cfg,
                                               std::shared_ptr<store::Store> store) {
  coordinator::CoordinatorParts parts;
  parts.config = cfg;
  parts.system_data_dir = data;
  parts.user_data_dir = root / "user";
  parts.local_data_dir = root / "local";
  parts.store = std::move(store);
  return coordinator::make_coordinator(std::move(parts));
}

// Why a word still trails after a choice: the rule of the re-rank order (or of learning) that
// put the first candidate before it. The first word of each cause is kept as an example.
struct Causes {
  std::map<std::string, size_t> counts;
  std::map<std::string, std::string> example;
  void add(const std::string& cause, std::string_view detail) {
    // The increment yields the old count, so only the first word of a cause is stored. Both maps
    // get the same keys, which the report relies on when it looks up an example by its cause.
    if (counts[cause]++ == 0) example[cause] = std::string(detail);
  }
};

struct Learned {
  size_t temp = 0;  // words the store holds as temporary words
  size_t user = 0;  // words the store holds as user words
};

std::string flags_of(const Candidate& c) {
  using engine::CandidateFlag;
  std::string out;
  const auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!out.empty()) out += ',';
    out += name;
  };
  add(c.sentence, "sentence");
  add(c.phrase, "phrase");
  add(c.user_word, "user");
  add(c.temp_word, "temp");
  add(engine::flag(c, CandidateFlag::is_completion), "completion");
  add(engine::flag(c, CandidateFlag::is_partial), "partial");
  add(engine::flag(c, CandidateFlag::is_abbrev), "abbrev");
  add(engine::flag(c, CandidateFlag::from_greedy_split), "greedy");
  // The dash keeps the brackets in the report from being empty when no flag is set.
  return out.empty() ? "-" : out;
}

// Sorts a trailing word into the rule that keeps it behind the first candidate. `before` is the
// list as the engine ordered it (the same store, re-ranking off), `after` the list shown.
void diagnose(const Word& w, const std::vector<Candidate>& before, const std::vector<Candidate>& after,
              const config::Config& cfg, store::Store& store, Causes& causes) {
  // Every path below files the word exactly once, so the counts of a pass add up to the words that
  // were not first. The caller must pass only trailing words, and must do so before choosing
  // again, since the store is read here as it stands.
  const auto j = index_of(after, w.text);
  if (!j) {
    causes.add("not listed for its pinyin", w.text);
    return;
  }
  const Candidate& word = after[*j];
  // The word was found in the list, so the list has a first entry.
  const Candidate& first = after[0];
  // A failed read, a missing record and a count of zero all come back as no record, which scores 0
  // further down.
  const auto record_of = [&](const Candidate& c) -> std::optional<lexicon::FreqRecord> {
    const std::string code = coordinator::candidate_commit_text(w.pinyin, c, false);
    const auto freqs = store.read_freqs(std::vector<lexicon::FreqLookup>{{kStorage, code, c.text}});
    if (!freqs || freqs->empty() || !(*freqs)[0] || (*freqs)[0]->count == 0) return std::nullopt;
    return (*freqs)[0];
  };
  // A word missing from the engine's list gets the position just past its end.
  const auto i = index_of(before, w.text).value_or(before.size());
  const auto holds = [&](const Result<std::vector<lexicon::WordEntry>>& entries) -> std::optional<int32_t> {
    if (!entries) return std::nullopt;
    for (const auto& e : *entries) {
      if (e.word == w.text) return e.weight;
    }
    return std::nullopt;
  };
  // The suffix becomes part of the cause, so one rule is reported in separate rows for unlearned
  // words and for each learned weight. A user word hides a temporary one with the same text,
  // because it is looked up first.
  std::string learned;
  if (auto weight = holds(store.lookup_user_words(kStorage, w.pinyin))) {
    learned = " [learned: a user word of weight " + std::to_string(*weight) + "]";
  } else if (auto temp = holds(store.lookup_temp_words(kStorage, w.pinyin))) {
    learned = " [learned: a temporary word of weight " + std::to_string(*temp) + "]";
  }
  const auto add = [&](const std::string& cause, const std::string& example) { causes.add(cause + learned, example); };
  const std::string detail = w.text + " " + w.pinyin + ": engine position " + std::to_string(i) + ", weight " +
                             std::to_string(word.weight) + " [" + flags_of(word) + "] vs first " + first.text +
                             " weight " + std::to_string(first.weight) + " [" + flags_of(first) + "]";
  if (!cfg.schema.pinyin.frequency.enabled) {
    add("frequency off (schema.pinyin.frequency.enabled false): the choice is neither recorded nor re-ranked",
               detail);
    return;
  }
  const auto record = record_of(word);
  // Must come before the plain test for a missing record, which would otherwise also take the
  // words that were learned without being chosen whole.
  if (!record && !learned.empty()) {
    add("never chosen whole, so no frequency record; the learned weight merged into the word leaves it at engine "
        "position >= 1 behind a heavier first candidate", detail);
    return;
  }
  if (!record) {
    add("no frequency record under the code the word is listed with", detail);
    return;
  }
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double half_life = engine::effective_half_life(cfg.schema.pinyin.frequency.half_life);
  const auto prefix = engine::parse_promote_prefix(cfg.schema.pinyin.frequency.promote_prefix);
  // The map passed on holds just this candidate's record, so the score depends on no other word.
  // Without a record the score is 0 and the engine position is left as it is.
  const auto score_of = [&](const Candidate& c, const std::optional<lexicon::FreqRecord>& r) {
    if (!r) return 0.0;
    return engine::freq_score(c, engine::FreqRecordMap{{c.text, *r}}, now, half_life, prefix);
  };
  // Each point of score halves the position. Position 5 with score 2 gives floor(5 / 4) = 1, still
  // behind a first candidate with key 0; with score 3 it gives floor(5 / 8) = 0 and draws level. A
  // score of zero or less keeps the position.
  const auto key_of = [](size_t at, double score) {
    return score > 0 ? static_cast<uint64_t>(std::floor(static_cast<double>(at) / std::exp2(score))) : at;
  };
  const double score = score_of(word, record);
  const uint64_t key = key_of(i, score);
  const auto first_record = record_of(first);
  const double first_score = score_of(first, first_record);
  // A first candidate that the engine's own list lacks is taken as position 0.
  const uint64_t first_key = key_of(index_of(before, first.text).value_or(0), first_score);
  const bool pinned_first = first.phrase && engine::flag(first, engine::CandidateFlag::exact_match);
  // Turns the 0 that means the whole input into the real length, so that 0 and 5 compare equal for
  // "nihao".
  const auto consumed = [&](const Candidate& c) { return c.consumed_len == 0 ? w.pinyin.size() : c.consumed_len; };
  char scored[160];
  std::snprintf(scored, sizeof scored, "; word count %u score %.2f key %llu, first count %u score %.2f key %llu",
                record->count, score, static_cast<unsigned long long>(key), first_record ? first_record->count : 0,
                first_score, static_cast<unsigned long long>(first_key));
  // The first test that holds names the cause, so the order counts: a word behind a pinned phrase
  // is filed there even if its key is higher too. Position keys are compared last, once both
  // candidates are known to cover the same length and to share a pinyin class.
  if (pinned_first) {
    add("the first candidate is a pinned exact phrase", detail + scored);
  } else if (consumed(first) != consumed(word)) {
    add("the first candidate covers more of the input (consumed length)", detail + scored);
  } else if (engine::pinyin_class_keys(first) != engine::pinyin_class_keys(word)) {
    add("the word is in a later pinyin class (greedy split, abbreviation, untrusted completion or partial)",
               detail + scored);
  } else if (first_record) {
    add("the first candidate is another word of the set with the same pinyin, chosen as often and later",
               detail + scored);
  } else if (key > first_key) {
    // The score is rounded to group words into few rows: 2.4 becomes 2 and the row speaks of
    // positions from 1 << 2 = 4 on. The exact score remains visible in the example.
    const int s = static_cast<int>(std::lround(score));
    add("a count of " + std::to_string(record->count) + " scores " + std::to_string(s) +
                   ": position key floor(i / 2^" + std::to_string(s) + ") >= 1 for an engine position i >= " +
                   std::to_string(1ull << s) + ", the first keeps key 0",
               detail + scored);
  } else {
    add("behind with no rule of the order to explain it", detail + scored);
  }
}

// Totals of one pass over all the words: how many were listed first, and every key typed, choices
// included.
struct PassResult {
  size_t first = 0;
  size_t keys = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0, which leaves the word list empty; the percentages below
  // allow for that.
  const size_t want = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  if (!fs::exists(kRime / "pinyin_simp.dict.yaml")) {
    std::fprintf(stderr, "learning_bench: %s/pinyin_simp.dict.yaml is not installed\n", kRime.c_str());
    return 1;
  }
  // Declared before the stores and coordinators, so it is destroyed after them and their directory
  // outlives them.
  const kavelune::bench::ScratchDir scratch("kv_learning_bench");
  const fs::path& root = scratch.path();
  fs::create_directories(root / "data");
  fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "schemas", root / "data" / "schemas", fs::copy_options::recursive);
  // copy_file throws when the target exists, so the schemas copied just above must not already
  // hold a file of this name.
  fs::copy_file(kRime / "pinyin_simp.dict.yaml", root / "data" / "schemas" / "pinyin_simp.dict.yaml");
  // Optional: without this file the run goes on with the schemas and the table alone.
  if (fs::exists(fs::path(KV_BUILD_DATA_DIR) / "schemas" / "lm_sc.gram")) {
    fs::copy_file(fs::path(KV_BUILD_DATA_DIR) / "schemas" / "lm_sc.gram", root / "data" / "schemas" / "lm_sc.gram");
  }
  if (fs::exists(fs::path(KV_SOURCE_DIR) / "data" / "config.toml")) {
    fs::copy_file(fs::path(KV_SOURCE_DIR) / "data" / "config.toml", root / "data" / "config.toml");
  }
  const fs::path data = root / "data";

  // The same words for every setting: found in the list, not first, with a store of no history.
  std::vector<Word> words;
  // Places count from 0, so 1 is the second candidate. Key 9 gathers 9 and everything after it and
  // is printed as ">=9".
  std::map<size_t, size_t> start_places;
  size_t baseline_keys = 0;  // choosing every word whole with nothing learned
  {
    // The probe only lists words and escapes, so no word's place depends on those tried before it.
    // The enclosing block ends the probe before the first setting is run.
    auto core = make(root / "probe", data, base_config(), nullptr);
    const size_t per_page = core->config_snapshot()->config.ui.candidate.per_page;
    for (const Word& w : read_words(kRime / "pinyin_simp.dict.yaml")) {
      if (words.size() >= want) break;
      const auto place = index_of(listing(*core, w), w.text);
      // Unlisted words cannot be chosen, and words already first have nothing to gain.
      if (place && *place > 0) {
        words.push_back(w);
        ++start_places[std::min<size_t>(*place, 9)];
        // Mirrors what type_word and choose press: 5 letters at place 7 with 5 per page cost 5 + 1
        // + 1 = 7 keys. If choose changes its keys, this sum must follow, or the saving reported
        // below is wrong.
        baseline_keys += w.pinyin.size() + *place / per_page + 1;
      }
    }
  }
  std::printf("learning_bench: %zu multi-character words of pinyin_simp, none first before\n", words.size());
  std::printf("  their places before any choice:");
  for (const auto& [place, n] : start_places) std::printf(" %s%zu: %zu", place == 9 ? ">=" : "", place, n);
  std::printf("\n");

  const Setting settings[] = {
      {"defaults (frequency off, auto-learn off)", [](config::Config&) {}},
      {"frequency on", [](config::Config& c) { c.schema.pinyin.frequency.enabled = true; }},
      {"frequency + auto_learn",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.auto_learn.enabled = true;
       }},
      {"frequency + auto_learn (promote_count 1)",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.auto_learn.enabled = true;
         c.schema.pinyin.auto_learn.promote_count = 1;
       }},
      {"frequency (promote_prefix all, half_life 10000) + auto_learn (promote_count 1)",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.frequency.promote_prefix = "all";
         c.schema.pinyin.frequency.half_life = 10000;
         c.schema.pinyin.auto_learn.enabled = true;
         c.schema.pinyin.auto_learn.promote_count = 1;
       }},
      {"frequency + auto_learn, first pass composed character by character",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.auto_learn.enabled = true;
       },
       true},
      {"frequency + auto_learn (promote_count 1), first pass composed character by character",
       [](config::Config& c) {
         c.schema.pinyin.frequency.enabled = true;
         c.schema.pinyin.auto_learn.enabled = true;
         c.schema.pinyin.auto_learn.promote_count = 1;
       },
       true},
  };
  constexpr size_t kPasses = 3;  // choices before the last pass: 1, 2, then 3
  int n = 0;
  for (const Setting& setting : settings) {
    // A directory and store of its own for each setting, so nothing learned under one carries over
    // to the next.
    const fs::path dir = root / ("run" + std::to_string(n++));
    config::Config cfg = base_config();
    setting.apply(cfg);
    auto opened = store::Store::open(dir / "user");
    if (!opened) {
      std::fprintf(stderr, "learning_bench: store: %s\n", opened.error().message.c_str());
      return 1;
    }
    std::shared_ptr<store::Store> store = *opened;
    auto core = make(dir, data, cfg, store);
    // The engine's own order over the same store, for the position each word is re-ranked from.
    config::Config plain = cfg;
    // Only re-ranking is switched off. The learning settings and the store stay the same, so
    // weights learned so far still shape this order. This coordinator is only used through
    // listing, which never chooses, so it adds no choices to the shared history.
    plain.schema.pinyin.frequency.enabled = false;
    auto engine_order = make(dir / "plain", data, plain, store);
    const size_t per_page = core->config_snapshot()->config.ui.candidate.per_page;

    // Counts the first pass alone, which for composed settings includes the keys for each
    // character.
    Keyboard first_pass(*core);
    for (const Word& w : words) {
      if (setting.compose) {
        compose(*core, first_pass, w, per_page);
      } else {
        choose(first_pass, type_word(*core, first_pass, w), w, per_page);
      }
    }
    std::vector<PassResult> passes;
    std::vector<Causes> causes(kPasses);
    // Each pass measures first and then chooses again, so pass 0 shows the effect of one choice,
    // pass 1 of two and pass 2 of three.
    for (size_t pass = 0; pass < kPasses; ++pass) {
      Keyboard k(*core);
      PassResult result;
      for (const Word& w : words) {
        // Both lists and the diagnosis have to come before choose below, which can change the
        // store they read. Choices made for earlier words of this pass are already in it.
        const std::vector<Candidate> before = listing(*engine_order, w);
        const std::vector<Candidate> shown = type_word(*core, k, w);
        // An empty list counts as not first and is then filed as not listed.
        const bool first = !shown.empty() && shown[0].text == w.text;
        result.first += first ? 1 : 0;
        if (!first) diagnose(w, before, shown, cfg, *store, causes[pass]);
        choose(k, shown, w, per_page);
      }
      result.keys = k.keys();
      passes.push_back(result);
    }
    Learned learned;
    // Looks for the word itself, since its pinyin may also have other learned words. A failed
    // lookup adds nothing, and a word held in both forms is counted in both totals.
    for (const Word& w : words) {
      if (auto t = store->lookup_temp_words(kStorage, w.pinyin); t && !t->empty()) {
        learned.temp += std::any_of(t->begin(), t->end(), [&](const auto& e) { return e.word == w.text; });
      }
      if (auto u = store->lookup_user_words(kStorage, w.pinyin); u && !u->empty()) {
        learned.user += std::any_of(u->begin(), u->end(), [&](const auto& e) { return e.word == w.text; });
      }
    }

    const auto pct = [&](size_t k) { return words.empty() ? 0.0 : 100.0 * static_cast<double>(k) / words.size(); };
    std::printf("\n%s\n", setting.name);
    // The subtraction is signed because a pass may cost more than the baseline: 1500 against 1520
    // keys gives -20, where unsigned values would wrap. The "second pass" is passes[0], as the
    // first one only taught the words.
    std::printf("  first after one choice: %zu / %zu (%.1f %%); keys: first pass %zu, second pass %zu, saved %zd "
                "against choosing every word whole with nothing learned (%zu)\n",
                passes[0].first, words.size(), pct(passes[0].first), first_pass.keys(), passes[0].keys,
                static_cast<ssize_t>(baseline_keys) - static_cast<ssize_t>(passes[0].keys), baseline_keys);
    for (size_t p = 1; p < passes.size(); ++p) {
      std::printf("  first after %zu choices: %zu / %zu (%.1f %%); keys %zu\n", p + 1, passes[p].first, words.size(),
                  pct(passes[p].first), passes[p].keys);
    }
    // The opening pass and the three measured ones each choose every listed word once, hence
    // kPasses + 1 = 4 choices.
    std::printf("  learned words after %zu choices: %zu temporary, %zu user\n", kPasses + 1, learned.temp,
                learned.user);
    for (size_t p = 0; p < causes.size(); ++p) {
      // A pass in which every word came first gets no heading.
      if (causes[p].counts.empty()) continue;
      std::printf("  still behind after %zu choice%s, by cause:\n", p + 1, p == 0 ? "" : "s");
      for (const auto& [cause, count] : causes[p].counts) {
        std::printf("    %4zu  %s\n          e.g. %s\n", count, cause.c_str(), causes[p].example[cause].c_str());
      }
    }
  }
  return 0;
}
