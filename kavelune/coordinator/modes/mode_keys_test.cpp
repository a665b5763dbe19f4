// Every exclusive mode, empty and with input (and with a partial choice held where the mode keeps
// them), meets every kind of key: the caret keys, navigation, Backspace, Delete, Enter, Escape,
// Space, digits, the keypad, letters, punctuation, the lead keys again and Ctrl. What each key
// answers, what the window is sent and what the input holds after it are written one line a key
// and compared with the trace kept beside this file, so that a change in any mode's handling of
// any key shows as a changed line. When the change is meant, write the trace again and read the
// difference before committing (coordinator_test of build/native-asan/kavelune/coordinator):
//
//   KV_UPDATE_GOLDEN=1 KV_TEST_DATA=$PWD coordinator_test --gtest_filter='ModeKeys.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <fmt/format.h>

#include "kavelune/base/key_codes.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/modes/modes_feature.h"
#include "kavelune/store/stat_collector.h"

namespace kavelune::coordinator::modes::mode_keys_trace {
namespace {

using namespace coordinator::testing;

constexpr std::string_view kTraceSymScheme =
    "[schema]\nid = \"sym\"\nname = \"符号\"\n\n[engine]\ntype = \"codetable\"\n\n"
    "[overlay]\nkind = \"symbol\"\n\n[[dictionaries]]\nid = \"main\"\npath = \"sym.dict.yaml\"\ndefault = true\n";
constexpr std::string_view kTraceSymDict = "---\nname: sym\nversion: \"1\"\n...\n→\tjt\t100\n←\tjt\t90\n★\tx\t80\n";

// Control bytes of the wire escaped; the texts stay readable.
std::string shown(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7f || ch == '\\' || ch == '"') {
      out += fmt::format("\\x{:02x}", b);
    } else {
      out += ch;
    }
  }
  return out;
}

struct Key {
  std::string_view name;
  uint32_t vk;
  uint32_t mods = 0;
};

// One of each kind the modes tell apart; the lead keys of every mode among the punctuation.
const std::vector<Key>& keys() {
  static const std::vector<Key> all = {
      {"Left", vk::kLeft},
      {"Right", vk::kRight},
      {"Home", vk::kHome},
      {"End", vk::kEnd},
      {"Up", vk::kUp},
      {"Down", vk::kDown},
      {"PageUp", vk::kPageUp},
      {"PageDown", vk::kPageDown},
      {"Tab", vk::kTab},
      {"=", vk::kOemEquals},
      {"-", vk::kOemMinus},
      {"Backspace", vk::kBackspace},
      {"Delete", vk::kDelete},
      {"Enter", vk::kEnter},
      {"Escape", vk::kEscape},
      {"Space", vk::kSpace},
      {"0", '0'},
      {"1", '1'},
      {"2", '2'},
      {"9", '9'},
      {"Shift+2", '2', kShift},
      {"Num1", vk::kNumpad0 + 1},
      {"Num+", vk::kNumpadAdd},
      {"a", 'A'},
      {"Shift+a", 'A', kShift},
      {"z", 'Z'},
      {",", vk::kOemComma},
      {".", vk::kOemPeriod},
      {";", vk::kOemSemicolon},
      {"Shift+;", vk::kOemSemicolon, kShift},
      {"/", vk::kOemSlash},
      {"`", vk::kOemBacktick},
      {"'", vk::kOemQuote},
      {"\\", vk::kOemBackslash},
      {"[", vk::kOemLeftBracket},
      {"Ctrl+c", 'C', kCtrl},
      {"F1", vk::kF1},
  };
  return all;
}

struct Start {
  std::string_view label;
  std::function<void(Typist&)> enter;
};

// A row of the temporary pinyin or mix list that covers only the first syllable, chosen.
void hold_first_syllable(Typist& t) {
  const InputState s = t.core().input_snapshot();
  for (size_t i = 0; i < s.candidates.size() && i < 5; ++i) {
    if (s.candidates[i].consumed_len == 2) {
      t.press(static_cast<uint32_t>('1' + i));
      return;
    }
  }
}

const std::vector<Start>& starts() {
  static const std::vector<Start> all = {
      {"temp pinyin empty", [](Typist& t) { t.press(vk::kOemBacktick); }},
      {"temp pinyin typed",
       [](Typist& t) {
         t.press(vk::kOemBacktick);
         t.type("nihao");
       }},
      {"temp pinyin held",
       [](Typist& t) {
         t.press(vk::kOemBacktick);
         t.type("nihao");
         hold_first_syllable(t);
       }},
      {"temp pinyin caret inside",
       [](Typist& t) {
         t.press(vk::kOemBacktick);
         t.type("nihao");
         t.press(vk::kLeft);
         t.press(vk::kLeft);
       }},
      {"temp English empty", [](Typist& t) { t.press(vk::kOemQuote); }},
      {"temp English typed", [](Typist& t) { t.type("Ab"); }},
      {"temp English caret at 0",
       [](Typist& t) {
         t.press(vk::kOemQuote);
         t.type("ab");
         t.press(vk::kHome);
       }},
      {"url untouched",
       [](Typist& t) {
         t.type("www");
         t.press(vk::kOemPeriod);
       }},
      {"url typed",
       [](Typist& t) {
         t.type("www");
         t.press(vk::kOemPeriod);
         t.type("x");
       }},
      {"special empty", [](Typist& t) { t.press(vk::kOemBackslash); }},
      {"special typed",
       [](Typist& t) {
         t.press(vk::kOemBackslash);
         t.type("j");
       }},
      {"mix empty", [](Typist& t) { t.press(vk::kOemSemicolon); }},
      {"mix code",
       [](Typist& t) {
         t.press(vk::kOemSemicolon);
         t.type("nihao");
       }},
      {"mix held",
       [](Typist& t) {
         t.press(vk::kOemSemicolon);
         t.type("nihao");
         hold_first_syllable(t);
       }},
      {"mix number",
       [](Typist& t) {
         t.press(vk::kOemSemicolon);
         t.type("12");
       }},
  };
  return all;
}

struct Setting {
  std::string_view label;
  std::function<void(config::Config&)> adjust;
};

// The default rules, and the settings that change what a mode's keys do.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> all = {
      {"default", [](config::Config&) {}},
      {"typing settings",
       [](config::Config& c) {
         c.input.temp_english.space_as_input = true;
         c.input.temp_english.allow_symbols = true;
         c.input.temp_english.symbol_chars = ".-=1";
         for (config::MixModeConfig& row : c.schema.mix_modes) row.free_input = config::FreeInputMode::auto_;
         c.input.enter_behavior = "clear";
         c.input.punct.follow_mode = false;
       }},
  };
  return all;
}

std::string view_line(const view::CandidateView& v) {
  std::string rows;
  for (const view::CandidateRow& r : v.rows) {
    rows += fmt::format(" [{}|{}|{}|{}]", shown(r.label), shown(r.text), shown(r.code), shown(r.comment));
  }
  return fmt::format("view p=\"{}\" m=\"{}\" caret={} sel={} page={}/{}{}", shown(v.preedit), shown(v.mode_label),
                     v.preedit_caret, v.selected, v.page, v.page_count, rows);
}

std::string state_line(const InputState& s) {
  return fmt::format("state mode={} buf=\"{}\" caret={} lead=\"{}\" text=\"{}\" held={} comp=\"{}\" list={}",
                     static_cast<int>(s.exclusive_mode), shown(s.mode_input.buffer), s.mode_input.cursor,
                     shown(s.mode_input.lead), shown(s.mode_text), s.mode_list.size(), shown(s.composition),
                     s.candidates.size());
}

// What the statistics counted for one key: the commits, their code lengths and candidate
// positions, and the characters per commit source.
std::string counted_line(const store::DailyStats& before, const store::DailyStats& after) {
  std::string sources;
  for (size_t i = 0; i < after.by_source.size(); ++i) {
    const uint32_t was = i < before.by_source.size() ? before.by_source[i] : 0;
    if (after.by_source[i] != was) sources += fmt::format(" source{}+{}", i, after.by_source[i] - was);
  }
  std::string positions;
  for (size_t i = 0; i < after.cand_pos_dist.size(); ++i) {
    if (after.cand_pos_dist[i] != before.cand_pos_dist[i]) {
      positions += fmt::format(" pos{}+{}", i, after.cand_pos_dist[i] - before.cand_pos_dist[i]);
    }
  }
  return fmt::format("counted commits+{} code_len+{}{}{}", after.commit_count - before.commit_count,
                     after.code_len_sum - before.code_len_sum, positions, sources);
}

// A core for one start: a store of its own, so that what one start's keys chose and learned
// orders no other start's lists.
std::unique_ptr<Typist> open_core(const Setting& setting) {
  config::Config c = shipped_config("wubi86");
  c.schema.primary_pinyin = "pinyin_simp";
  c.input.url.enabled = true;
  c.schema.available.push_back("sym");
  c.keys.key_actions["backslash"] = "special:sym";
  c.keys.key_actions["quote"] = "temp_english";
  setting.adjust(c);
  auto t = Typist::open(std::move(c));
  if (!t) return nullptr;
  install(t->core());
  for (const auto& folder : {t->user_dir() / "schemas", t->user_dir()}) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "sym.dict.yaml") << kTraceSymDict;
  }
  std::ofstream(t->user_dir() / "schemas" / "sym.schema.toml") << kTraceSymScheme;
  t->core().engines().invalidate_schema("sym");
  return t;
}

// The trace of one start under one setting: it meets every key, each from a fresh input state.
std::string start_trace(Typist& t, std::string_view setting, const Start& start) {
  std::string out;
  for (const Key& key : keys()) {
    t.core().reset_input_state();
    start.enter(t);
    const size_t seen = t.ui().events().size();
    const store::DailyStats before = t.core().stat_collector()->today_snapshot();
    const bridge::Bytes reply = t.send(key.vk, 0, key.mods);
    const std::vector<std::string> events = t.ui().events();
    const store::DailyStats after = t.core().stat_collector()->today_snapshot();
    t.send(key.vk, 1, key.mods);
    std::string sent;
    for (size_t i = seen; i < events.size(); ++i) sent += (sent.empty() ? "" : ",") + events[i];
    out += fmt::format("{} / {} / {}\n  reply \"{}\"\n  ui {}\n", setting, start.label, key.name,
                       shown(std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size())), sent);
    if (sent.find("update") != std::string::npos) {
      if (const auto v = t.ui().last_view()) out += "  " + view_line(*v) + "\n";
    }
    out += "  " + state_line(t.core().input_snapshot()) + "\n";
    out += "  " + counted_line(before, after) + "\n";
  }
  return out;
}

TEST(ModeKeys, EveryModeMeetsEveryKindOfKey) {
  const char* data = std::getenv("KV_TEST_DATA");
  if (!data) GTEST_SKIP() << "KV_TEST_DATA is not set";
  const std::filesystem::path kept = std::filesystem::path(data) / "kavelune/coordinator/modes/mode_keys_trace.txt";
  std::string all;
  for (const Setting& setting : settings()) {
    for (const Start& start : starts()) {
      auto t = open_core(setting);
      if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
      ASSERT_TRUE(t->core().engines().schema_index("sym")) << "the user's symbol scheme did not load";
      ASSERT_TRUE(t->core().stat_collector());
      all += start_trace(*t, setting.label, start);
    }
  }
  if (std::getenv("KV_UPDATE_GOLDEN")) {
    std::ofstream(kept, std::ios::binary) << all;
    return;
  }
  std::ifstream in(kept, std::ios::binary);
  ASSERT_TRUE(in) << "no trace " << kept << "; write it with KV_UPDATE_GOLDEN=1";
  std::stringstream want;
  want << in.rdbuf();
  // Line by line, so that a failure names the key.
  std::istringstream got_lines(all), want_lines(want.str());
  std::string got_line, want_line, case_line;
  size_t changed = 0;
  while (true) {
    const bool more_got = static_cast<bool>(std::getline(got_lines, got_line));
    const bool more_want = static_cast<bool>(std::getline(want_lines, want_line));
    if (!more_got && !more_want) break;
    if (!got_line.starts_with("  ")) case_line = got_line;
    if (got_line != want_line && ++changed <= 20) {
      ADD_FAILURE() << case_line << "\n  got:  " << got_line << "\n  kept: " << want_line;
    }
  }
  EXPECT_EQ(changed, 0u) << "lines differ from the kept trace";
}

}  // namespace
}  // namespace kavelune::coordinator::modes::mode_keys_trace
