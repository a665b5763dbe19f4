// Per-key latency of the pinyin query over the real pinyin_simp dictionary, compiled and mapped as
// the engine build loads it: each input is a run of real multi-character words typed one key at
// a time (1 to 30 letters), in full pinyin and in Xiaohe double pinyin, fuzzy pinyin off and on.
// Prints p50/p90/p99 in microseconds per configuration.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/lexicon/dict_cache.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune::engine::pinyin;

const fs::path kSource = "/usr/share/rime-data/pinyin_simp.dict.yaml";
size_t g_inputs = 150;  // a second argument lowers it, for runs under callgrind
constexpr size_t kMaxLetters = 30;

struct Word {
  std::vector<std::string> syllables;
};

// Multi-character words with their syllables, from the parsed dictionary.
std::vector<Word> sample_words(const PinyinDict& dict) {
  std::vector<Word> words;
  // Every syllable of the table, as a prefix walk of the dictionary: the heaviest words under it.
  for (std::string_view s : PINYIN_SYLLABLES) {
    for (const auto& e : dict.lookup_prefix(s, 8, 4)) {
      if (std::popcount(e.syllable_mask) < 2 || e.text.size() < 6) continue;
      Word w;
      for (size_t i = 0; i < e.code.size(); ++i) {
        if (i < 64 && (e.syllable_mask & (uint64_t{1} << i))) w.syllables.emplace_back();
        if (!w.syllables.empty()) w.syllables.back().push_back(e.code[i]);
      }
      words.push_back(std::move(w));
    }
  }
  return words;
}

// The key pair of every syllable under a layout, found by decoding every pair of keys.
std::map<std::string, std::string> keys_of_syllables(const CompiledLayout& layout) {
  std::map<std::string, std::string> out;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string pair{a, b};
      const DecodedKeys d = decode_keys(layout, pair);
      if (d.syllables.size() == 1) out.emplace(d.syllables[0].text, pair);
    }
  }
  return out;
}

// Inputs of whole words until the letters run out; `keys` maps syllables to what is typed.
std::vector<std::string> make_inputs(const std::vector<Word>& words, const std::map<std::string, std::string>* keys) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  std::vector<std::string> inputs;
  while (inputs.size() < g_inputs) {
    std::string input;
    while (input.size() < kMaxLetters) {
      for (const auto& s : words[pick(rng)].syllables) {
        if (!keys) {
          input += s;
          continue;
        }
        const auto it = keys->find(s);
        input += it == keys->end() ? s.substr(0, 2) : it->second;
      }
    }
    input.resize(kMaxLetters);
    inputs.push_back(std::move(input));
  }
  return inputs;
}

// A first argument runs only the configuration of that name; "--dump" prints every answer
// instead of timing, to compare the output of two builds.
const char* g_only = nullptr;
bool g_dump = false;

void dump(const char* name, const PinyinEngine& engine, const std::vector<std::string>& inputs) {
  for (const auto& input : inputs) {
    for (size_t len = 1; len <= input.size(); ++len) {
      const auto key = std::string_view(input).substr(0, len);
      const auto out = engine.query(key, 50, false, std::nullopt);
      std::printf("%s|%.*s|%s|%s|%s\n", name, static_cast<int>(key.size()), key.data(), out.input.c_str(),
                  out.preedit.c_str(), out.tail.c_str());
      for (const auto& c : out.candidates) {
        std::printf(" %s %s %d %d %u %llx %llu %d%d\n", c.text.c_str(), c.code.c_str(), c.weight, c.entry_order, c.tag,
                    static_cast<unsigned long long>(c.syllable_mask), static_cast<unsigned long long>(c.consumed_len),
                    c.sentence, c.adjusted);
      }
    }
  }
}

void report(const char* name, const PinyinEngine& engine, const std::vector<std::string>& inputs) {
  if (g_dump) return dump(name, engine, inputs);
  if (g_only && std::string_view(name) != g_only) return;
  std::vector<double> us;
  size_t candidates = 0;
  for (const auto& input : inputs) {
    for (size_t len = 1; len <= input.size(); ++len) {
      const auto start = std::chrono::steady_clock::now();
      const auto out = engine.query(std::string_view(input).substr(0, len), 50, false, std::nullopt);
      const auto end = std::chrono::steady_clock::now();
      candidates += out.candidates.size();
      us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
  std::printf("%-22s keys=%zu p50=%.1fus p90=%.1fus p99=%.1fus max=%.1fus (candidates/key %.1f)\n", name, us.size(),
              at(0.50), at(0.90), at(0.99), us.back(), static_cast<double>(candidates) / static_cast<double>(us.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_only = argv[1];
  g_dump = g_only && std::string_view(g_only) == "--dump";
  if (argc > 2 && !g_dump && std::string_view(argv[1]) != "--show" && std::string_view(argv[1]) != "--repeat") g_inputs = std::max(1, std::atoi(argv[2]));
  if (!fs::exists(kSource)) {
    std::printf("skipped: %s is not installed\n", kSource.string().c_str());
    return 0;
  }
  const kavelune::bench::ScratchDir dir("kavelune_pinyin_query_bench");
  auto loaded = kavelune::lexicon::load_cached_dictionary(kSource, dir / "pinyin_simp.qdat", true);
  if (!loaded) {
    std::printf("load failed: %s\n", loaded.error().message.c_str());
    return 1;
  }
  const PinyinDict dict = pinyin_dict_of(*loaded);
  const auto words = sample_words(dict);
  if (words.empty()) {
    std::printf("no multi-character words found\n");
    return 1;
  }
  auto layout = load_shuangpin_layout(fs::path(KV_SOURCE_DIR) / "data/schemas/shuangpin/xiaohe.toml");
  if (!layout) {
    std::printf("layout failed: %s\n", layout.error().message.c_str());
    return 1;
  }
  // "--repeat input..." asks the full-pinyin engine for each input 200 times, to profile one
  // kind of input under callgrind.
  if (argc > 2 && std::string_view(argv[1]) == "--repeat") {
    const auto engine = make_pinyin_engine({dict, {}, nullptr, nullptr, std::nullopt});
    size_t total = 0;
    for (int round = 0; round < 200; ++round) {
      for (int i = 2; i < argc; ++i) total += engine->query(argv[i], 50, false, std::nullopt).candidates.size();
    }
    std::printf("%zu candidates\n", total);
    return 0;
  }
  // "--show input..." prints what the full-pinyin engine offers first, to look at by eye.
  if (argc > 2 && std::string_view(argv[1]) == "--show") {
    const auto engine = make_pinyin_engine({dict, {}, nullptr, nullptr, std::nullopt});
    for (int i = 2; i < argc; ++i) {
      const auto out = engine->query(argv[i], 5, false, std::nullopt);
      std::printf("%s [%s]:", argv[i], out.input.c_str());
      for (const auto& c : out.candidates) std::printf(" %s(%d)", c.text.c_str(), c.weight);
      std::printf("\n");
    }
    return 0;
  }
  const auto full_inputs = make_inputs(words, nullptr);
  for (bool fuzzy : {false, true}) {
    PinyinEngineOptions o;
    if (fuzzy) o.fuzzy = FuzzySwitches::all_on();
    const auto full = make_pinyin_engine({dict, o, nullptr, nullptr, std::nullopt});
    const auto dp = make_pinyin_engine({dict, o, nullptr, nullptr, compile_layout(*layout, o.fuzzy)});
    const auto keys = keys_of_syllables(*dp->layout());
    const auto dp_inputs = make_inputs(words, &keys);
    report(fuzzy ? "full pinyin, fuzzy" : "full pinyin", *full, full_inputs);
    report(fuzzy ? "xiaohe, fuzzy" : "xiaohe", *dp, dp_inputs);
  }
  return 0;
}
