// Per-key cost of the service core: real words of the Debian tables typed letter by letter
// through Handler::handle_key_event (key down and key up) and committed with Space, for the four
// shipped schemes, next to the same inputs through EngineManager::convert alone in the same run.
// Prints p50/p90/p99 in microseconds per scheme, then the resident memory of a coordinator with
// the default configuration and the four schemes available, split into private memory and
// mapped file pages (from /proc/self/smaps_rollup).
//
//   coordinator_bench [words per scheme, default 300] [--dump FILE] [--service-features] [--bare]
//                     [--root DIR] [--scheme ID] [--keys-only] [--dump-views FILE]
//
// The coordinator runs with the shipped system configuration (data/config.toml over the
// defaults, with the grammar model and libime word list the build adds), as the service does;
// --bare runs it on the built-in defaults. The first line says which.
//
// --service-features installs the mode and menu features as the service does, so the per-key
// work they add (lead keys, key actions, temporary modes) is in the figures and the dump.
//
// The resident memory is given before the first coordinator, with its engines built, and after
// each scheme's typing. --root keeps the run's folder (the dictionary caches the first run
// builds), so that a second run with the same folder measures a warm start.
//
// --scheme ID types only that scheme's words (one of wubi86, pinyin_simp, shuangpin_xiaohe,
// wubi86_pinyin), so a profiler sees one scheme at a time. --keys-only leaves out the engine's
// own timing after the typing, so that a profiler counting inside handle_key_event with
// EngineManager::convert toggled off sees only the core's own work:
//   valgrind --tool=callgrind --toggle-collect='*Coordinator::handle_key_event*' \
//     --toggle-collect='*EngineManager::convert(*' --toggle-collect='*EngineManager::convert_with(*' \
//     build/native/bench/coordinator_bench 40 --scheme wubi86 --keys-only
// bench/coordinator_key_cost.sh runs that count and the whole handler's (convert left on) for
// Wubi, pinyin and the mixed scheme and prints each per key typed.
//
// --dump writes every key's reply on the wire and the first candidates after it (text and code),
// so two builds can be compared answer by answer. --dump-views writes every candidate view the
// core sends the window (and every hide), field by field, for the same comparison of what is shown.
//
// --trace SCHEME KEYS types KEYS (letters; a space is Space) once, after the same warm-up, inside
// trace_keys() and nothing else, for a tracer to see what those keys cross:
//   valgrind --tool=callgrind --toggle-collect='*trace_keys*' --callgrind-out-file=keys.out \
//     build/native/bench/coordinator_bench --trace pinyin_simp "ni "
//   callgrind_annotate --tree=none --threshold=100 keys.out
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>

#include "bench/table_rows.h"
#include "kavelune/bridge/replies.h"
#include "kavelune/config/config_load.h"
#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/pinyin/shuangpin_decode.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"
#include "kavelune/store/store.h"
#include "tools/convert/system_settings.h"

namespace {

namespace fs = std::filesystem;
using namespace kavelune;

const fs::path kRime = "/usr/share/rime-data";

struct Word {
  std::string text;
  std::vector<std::string> codes;  // syllables for pinyin, one code for Wubi
};

// Body rows of a Rime table: text, code (syllables separated by spaces), optional weight.
std::vector<Word> read_table(const fs::path& file, size_t want, bool multi_char_only) {
  std::vector<Word> all;
  bench::for_each_table_row(file, [&](std::string_view text, std::string_view code) {
    Word w;
    w.text = std::string(text);
    for (size_t i = 0; i < code.size();) {
      const size_t sp = code.find(' ', i);
      w.codes.emplace_back(code.substr(i, sp == std::string::npos ? std::string::npos : sp - i));
      if (sp == std::string::npos) break;
      i = sp + 1;
    }
    if (w.codes.empty() || w.codes[0].empty()) return;
    if (multi_char_only && w.text.size() < 6) return;
    all.push_back(std::move(w));
  });
  std::mt19937 rng(11);
  std::shuffle(all.begin(), all.end(), rng);
  if (all.size() > want) all.resize(want);
  return all;
}

// What is typed for a word: the Wubi code, the syllables, or their Xiaohe key pairs.
std::vector<std::string> inputs_of(const std::vector<Word>& words, const std::map<std::string, std::string>* keys) {
  std::vector<std::string> out;
  for (const Word& w : words) {
    std::string input;
    for (const std::string& s : w.codes) {
      if (!keys) {
        input += s;
        continue;
      }
      const auto it = keys->find(s);
      input += it == keys->end() ? s.substr(0, 2) : it->second;
    }
    if (!input.empty() && input.size() <= 24) out.push_back(std::move(input));
  }
  return out;
}

std::map<std::string, std::string> xiaohe_keys() {
  std::map<std::string, std::string> out;
  auto layout = engine::pinyin::load_shuangpin_layout(fs::path(KV_SOURCE_DIR) / "data/schemas/shuangpin/xiaohe.toml");
  if (!layout) return out;
  const auto compiled = engine::pinyin::compile_layout(*layout, {});
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) {
      const std::string pair{a, b};
      const auto d = engine::pinyin::decode_keys(compiled, pair);
      if (d.syllables.size() == 1) out.emplace(d.syllables[0].text, pair);
    }
  }
  return out;
}

struct Percentiles {
  double p50 = 0, p90 = 0, p99 = 0;
};

Percentiles percentiles(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<size_t>(q * static_cast<double>(us.size())))]; };
  return {at(0.50), at(0.90), at(0.99)};
}

bridge::KeyEvent key(uint32_t vk, uint8_t type) {
  bridge::KeyEvent ev;
  ev.vk = vk;
  ev.event_type = type;
  return ev;
}

bool bare_config = false;
const fs::path kShippedData = fs::path(KV_SOURCE_DIR) / "data";

config::Config bench_config(const std::string& active) {
  config::Config c;
  if (!bare_config) {
    if (auto shipped = config::load_config(config::ConfigFolders{kShippedData, std::nullopt})) c = std::move(*shipped);
  }
  c.schema.active = active;
  c.schema.available = {"wubi86", "pinyin_simp", "shuangpin_xiaohe", "wubi86_pinyin"};
  c.input.default_.chinese_mode = true;
  return c;
}

fs::path make_data_dir(const fs::path& root, bool keep) {
  if (!keep || !fs::exists(root / "data")) {
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "schemas", root / "data" / "schemas", fs::copy_options::recursive);
    for (const char* table : {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}) {
      fs::copy_file(kRime / table, root / "data" / "schemas" / table);
    }
  }
  kavelune::engine::EngineSettings settings;
  if (!bare_config) {
    auto shipped = kavelune::tools::system_engine_settings(kShippedData);
    if (shipped) {
      settings = std::move(*shipped);
    } else {
      std::printf("the shipped configuration does not load (%s): the defaults stand\n", shipped.error().message.c_str());
    }
    const auto missing = kavelune::tools::link_built_pinyin_data(settings, fs::path(KV_BINARY_DIR) / "data",
                                                                 root / "data" / "schemas");
    if (!missing.empty()) std::printf("not in the build: %s\n", missing.c_str());
  }
  std::printf("%s\n", kavelune::tools::describe_engine_settings(settings, kShippedData, bare_config).c_str());
  return root / "data";
}

FILE* views_file = nullptr;

// Writes each view as one line; the rows' fields are separated by control characters no text holds.
class ViewDumpSink final : public view::UiSink {
 public:
  void update_candidates(view::CandidateView v) override {
    std::string line = fmt::format("view p={:?} m={:?} caret={} sel={} page={}/{} hover={} at={},{},{} custom={},{} "
                                   "in_app={} valid={} fixed={} panel={}",
                                   v.preedit, v.mode_label, v.preedit_caret, v.selected, v.page, v.page_count, v.hover,
                                   v.caret_x, v.caret_y, v.caret_height, v.custom_x, v.custom_y, v.preedit_in_app,
                                   v.caret_valid, v.fixed_position, v.add_word_panel.has_value());
    for (const view::CandidateRow& r : v.rows) {
      line += fmt::format(" | {:?} {:?} {:?} {:?} {:?} {}", r.label, r.text, r.code, r.comment, r.tooltip, r.free_input);
    }
    std::fprintf(views_file, "%s\n", line.c_str());
  }
  void hide_candidates() override { std::fprintf(views_file, "hide\n"); }
  void show_status_tip(view::StatusTip) override {}
  void menu_key(uint32_t) override {}
  void close_menu() override {}
  void set_candidate_vertical(bool vertical) override { std::fprintf(views_file, "vertical=%d\n", vertical); }
  void set_toolbar_shown(bool) override {}
};

bool service_features = false;
bool keys_only = false;

std::shared_ptr<coordinator::Coordinator> make(const fs::path& root, const fs::path& data, const std::string& active,
                                               std::shared_ptr<store::Store> store) {
  coordinator::CoordinatorParts parts;
  parts.config = bench_config(active);
  parts.system_data_dir = data;
  parts.user_data_dir = root / "user";
  parts.local_data_dir = root / "local";
  parts.store = std::move(store);
  if (views_file) parts.ui = std::make_shared<ViewDumpSink>();
  auto core = coordinator::make_coordinator(std::move(parts));
  if (service_features) {
    coordinator::modes::install(*core);
    coordinator::menu::install(*core);
  }
  return core;
}

FILE* dump_file = nullptr;

// Each key down and up, as the bridge delivers them.
[[gnu::noinline]] void trace_keys(coordinator::Coordinator& core, std::string_view keys) {
  for (char c : keys) {
    const uint32_t vk = c == ' ' ? 0x20 : static_cast<uint32_t>(c - 'a' + 'A');
    core.on_key_event(key(vk, 0));
    core.on_key_event(key(vk, 1));
  }
}

void dump_key(const std::string& id, coordinator::Coordinator& core, std::string_view input, size_t typed,
              const bridge::KeyAction& reply) {
  if (!dump_file) return;
  std::string line = id + " " + std::string(input.substr(0, typed)) + " ";
  for (uint8_t b : bridge::encode_key_action(reply)) line += fmt::format("{:02x}", b);
  const coordinator::InputState s = core.input_snapshot();
  line += fmt::format(" n={}", s.candidates.size());
  for (size_t i = 0; i < std::min<size_t>(s.candidates.size(), 50); ++i) {
    line += " " + s.candidates[i].text + "/" + s.candidates[i].code;
  }
  std::fprintf(dump_file, "%s\n", line.c_str());
}

// Private (anonymous and dirty private) memory and mapped file pages of this process, in kB.
void report_memory(const char* label) {
  std::ifstream in("/proc/self/smaps_rollup");
  long rss = 0, anon = 0, file_backed = 0, priv_clean = 0, priv_dirty = 0;
  for (std::string line; std::getline(in, line);) {
    auto value = [&](const char* name) { return std::atol(line.c_str() + std::string(name).size()); };
    if (line.rfind("Rss:", 0) == 0) rss = value("Rss:");
    if (line.rfind("Anonymous:", 0) == 0) anon = value("Anonymous:");
    if (line.rfind("Private_Clean:", 0) == 0) priv_clean = value("Private_Clean:");
    if (line.rfind("Private_Dirty:", 0) == 0) priv_dirty = value("Private_Dirty:");
  }
  file_backed = rss - anon;
  std::printf("%s: rss=%ld kB  private (anonymous)=%ld kB  mapped file pages=%ld kB  (private clean %ld, dirty %ld)\n",
              label, rss, anon, file_backed, priv_clean, priv_dirty);
}

void run_scheme(const fs::path& root, const fs::path& data, const std::string& id,
                const std::vector<std::string>& inputs) {
  auto store = store::Store::open(root / ("user_" + id));
  auto core = make(root, data, id, store ? *store : nullptr);
  // Warm the engine and the caches once, as a user's first words do.
  for (size_t i = 0; i < std::min<size_t>(inputs.size(), 20); ++i) {
    for (char c : inputs[i]) {
      core->handle_key_event(key(static_cast<uint32_t>(c - 'a' + 'A'), 0));
      core->handle_key_event(key(static_cast<uint32_t>(c - 'a' + 'A'), 1));
    }
    core->handle_key_event(key(27, 0));
  }
  std::vector<double> handler_us, engine_us;
  for (const std::string& input : inputs) {
    size_t typed = 0;
    for (char c : input) {
      const uint32_t vk = static_cast<uint32_t>(c - 'a' + 'A');
      const auto start = std::chrono::steady_clock::now();
      const bridge::KeyAction reply = core->handle_key_event(key(vk, 0));
      core->handle_key_event(key(vk, 1));
      handler_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      dump_key(id, *core, input, ++typed, reply);
    }
    const bridge::KeyAction reply = core->handle_key_event(key(' ', 0));
    core->handle_key_event(key(' ', 1));
    dump_key(id, *core, input, typed, reply);
  }
  if (keys_only) {
    std::printf("%-18s keys=%zu  handler p50=%.1f p99=%.1f (us)\n", id.c_str(), handler_us.size(),
                percentiles(handler_us).p50, percentiles(handler_us).p99);
    return;
  }
  // The engine alone, same inputs, same limits as the core's first fetch asks for.
  const bool code_table = core->engines().current_engine_kind() == 1;
  for (const std::string& input : inputs) {
    for (size_t len = 1; len <= input.size(); ++len) {
      const size_t limit = code_table ? (len == 1 ? 100 : len == 2 ? 300 : 1000) : 300;
      const auto start = std::chrono::steady_clock::now();
      const auto out = core->engines().convert(std::string_view(input).substr(0, len), limit);
      engine_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      if (out.candidates.size() > 100000) std::printf(" ");
    }
  }
  // What the core adds is taken key by key (the handler's time less the engine's on the same
  // prefix), then ranked: a difference of two percentiles ranks different keys on each side
  // and can come out negative.
  std::vector<double> added_us;
  for (size_t i = 0; i < std::min(handler_us.size(), engine_us.size()); ++i) {
    added_us.push_back(handler_us[i] - engine_us[i]);
  }
  const Percentiles h = percentiles(handler_us), e = percentiles(engine_us), a = percentiles(added_us);
  std::printf("%-18s keys=%zu  handler p50=%.1f p90=%.1f p99=%.1f  engine p50=%.1f p90=%.1f p99=%.1f  "
              "added per key p50=%.1f p99=%.1f (us)\n",
              id.c_str(), handler_us.size(), h.p50, h.p90, h.p99, e.p50, e.p90, e.p99, a.p50, a.p99);
  report_memory((id + " after typing").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  size_t words = 300;
  std::string trace_scheme, trace_input, only_scheme;
  // A folder of this run's own, so that two runs side by side do not share their caches.
  fs::path root = fs::temp_directory_path() / fmt::format("kavelune_coordinator_bench_{}", ::getpid());
  bool keep_root = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--trace" && i + 2 < argc) {
      trace_scheme = argv[++i];
      trace_input = argv[++i];
    } else if (arg == "--dump" && i + 1 < argc) {
      dump_file = std::fopen(argv[++i], "w");
    } else if (arg == "--dump-views" && i + 1 < argc) {
      views_file = std::fopen(argv[++i], "w");
    } else if (arg == "--service-features") {
      service_features = true;
    } else if (arg == "--bare") {
      bare_config = true;
    } else if (arg == "--keys-only") {
      keys_only = true;
    } else if (arg == "--scheme" && i + 1 < argc) {
      only_scheme = argv[++i];
    } else if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
      keep_root = true;
    } else {
      words = static_cast<size_t>(std::max(1, std::atoi(argv[i])));
    }
  }
  for (const char* table : {"wubi86.dict.yaml", "pinyin_simp.dict.yaml"}) {
    if (!fs::exists(kRime / table)) {
      std::printf("skipped: %s is not installed\n", (kRime / table).string().c_str());
      return 0;
    }
  }
  const fs::path data = make_data_dir(root, keep_root);

  if (!trace_scheme.empty()) {
    auto store = store::Store::open(root / "user_trace");
    auto core = make(root, data, trace_scheme, store ? *store : nullptr);
    // The warm-up of the timed runs: the engine and the caches as a user's first words leave them.
    for (const char* word : {"ni", "hao", "shi", "jie", "wo", "men"}) {
      for (const char* c = word; *c; ++c) {
        core->handle_key_event(key(static_cast<uint32_t>(*c - 'a' + 'A'), 0));
        core->handle_key_event(key(static_cast<uint32_t>(*c - 'a' + 'A'), 1));
      }
      core->handle_key_event(key(27, 0));
    }
    trace_keys(*core, trace_input);
    if (!keep_root) fs::remove_all(root);
    return 0;
  }

  {
    // Memory first, in a fresh process state: one coordinator, the default configuration, the
    // four schemes available (the active one built, as at start-up), no keys typed yet.
    report_memory("before");
    auto store = store::Store::open(root / "user_mem");
    auto core = make(root, data, "wubi86", store ? *store : nullptr);
    report_memory("coordinator (wubi86 active)");
    for (const char* id : {"pinyin_simp", "shuangpin_xiaohe", "wubi86_pinyin"}) core->engines().engine_for(id);
    report_memory("coordinator (all four engines built)");
  }

  const auto wubi = inputs_of(read_table(kRime / "wubi86.dict.yaml", words, false), nullptr);
  const auto pinyin_words = read_table(kRime / "pinyin_simp.dict.yaml", words, true);
  const auto pinyin = inputs_of(pinyin_words, nullptr);
  const auto keys = xiaohe_keys();
  const auto xiaohe = inputs_of(pinyin_words, &keys);
  const auto run = [&](const char* id, const std::vector<std::string>& inputs) {
    if (only_scheme.empty() || only_scheme == id) run_scheme(root, data, id, inputs);
  };
  run("wubi86", wubi);
  run("pinyin_simp", pinyin);
  run("shuangpin_xiaohe", xiaohe);
  run("wubi86_pinyin", wubi);
  if (!keep_root) fs::remove_all(root);
  if (dump_file) std::fclose(dump_file);
  if (views_file) std::fclose(views_file);
  return 0;
}
