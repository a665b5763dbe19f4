// ü after l and n before e, typed "lve" or "lue" ("nve" or "nue"), over dictionaries that spell
// it either way: every place that reads pinyin reads both spellings as the one syllable, and
// never takes the letters for that syllable where they are two ("nv er", "lu er").
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kavelune/base/test_dir.h"
#include "kavelune/engine/pinyin/pinyin_build.h"
#include "kavelune/engine/pinyin/pinyin_engine.h"
#include "kavelune/engine/pinyin/pinyin_testing.h"
#include "kavelune/engine/pinyin/segment_graph.h"
#include "kavelune/engine/pinyin/shuangpin_layout.h"
#include "kavelune/engine/pinyin/syllable.h"
#include "kavelune/engine/pinyin_scheme.h"
#include "kavelune/store/store.h"

namespace kavelune::engine::pinyin {
namespace {

using USyllables = std::vector<std::string>;

// `ue` is how the dictionary spells üe: "ve" or "ue".
std::vector<testing::Row> u_rows(std::string_view ue) {
  const auto u = [&](std::string_view code) {
    std::string out(code);
    for (size_t at; (at = out.find("Ue")) != std::string::npos;) out.replace(at, 2, ue);
    return out;
  };
  return {
      {"fou", "否", 1, 300},
      {"ze", "则", 1, 300},
      {"fouze", "否则", 0b1001, 500},
      {"hu", "户", 1, 400},
      {"hu", "忽", 1, 300},
      {u("hulUe"), "忽略", 0b101, 500},
      {"hulu", "葫芦", 0b101, 400},
      {"lu", "路", 1, 400},
      {"e", "额", 1, 300},
      {"lv", "绿", 1, 300},
      {u("lUe"), "略", 1, 300},
      {"er", "儿", 1, 300},
      {"zhexie", "这些", 0b1001, 600},
      {"xuanxiang", "选项", 0b10001, 600},
      {"nu", "怒", 1, 300},
      {"nv", "女", 1, 300},
      {u("nUe"), "虐", 1, 200},
      {"nver", "女儿", 0b101, 600},
      {"luer", "鲁尔", 0b101, 200},
      {"dai", "待", 1, 300},
      {u("nUedai"), "虐待", 0b1001, 500},
      {"dongwu", "动物", 0b10001, 500},
      {"zhan", "站", 1, 300},
      {u("zhanlUe"), "战略", 0b10001, 500},
      {"mubiao", "目标", 0b101, 500},
  };
}

std::shared_ptr<PinyinEngine> u_engine(PinyinDict dict) {
  return make_pinyin_engine({std::move(dict), {}, nullptr, nullptr, std::nullopt});
}

// "lve" as "lue": the letter after l or n before e written the other way.
std::string u_respelt(std::string_view keys, char letter) {
  std::string out(keys);
  for (size_t i = 1; i + 1 < out.size(); ++i) {
    if ((out[i - 1] == 'l' || out[i - 1] == 'n') && (out[i] == 'u' || out[i] == 'v') && out[i + 1] == 'e')
      out[i] = letter;
  }
  return out;
}

TEST(USpelling, SyllablesAndGraph) {
  const SyllableTrie trie = build_syllable_trie();
  for (std::string_view s : {"lve", "lue", "nve", "nue"}) EXPECT_TRUE(is_syllable(s)) << s;
  EXPECT_EQ(syllables_at(trie, "lue", 0), (USyllables{"lue", "lu"}));
  EXPECT_EQ(syllables_at(trie, "nve", 0), (USyllables{"nve", "nv"}));
  for (std::string_view ue : {"ve", "ue"}) {
    const std::string input = fmt::format("hul{}", ue);
    EXPECT_EQ(best_split(input, trie), (USyllables{"hu", std::string("l") + std::string(ue)})) << input;
    const SegmentGraph graph = graph_from_input(input, trie);
    // l..e is one syllable, and l..u/v followed by e two: the e is the ambiguous second half.
    const auto list = [](std::span<const uint32_t> s) { return std::vector<uint32_t>(s.begin(), s.end()); };
    EXPECT_EQ(list(graph.next.at(2)), (std::vector<uint32_t>{4, 5})) << input;
    EXPECT_EQ(list(graph.overlaps.at(4)), (std::vector<uint32_t>{5})) << input;
  }
}

TEST(USpelling, WhichLettersChangeAndWhichEntriesReadThem) {
  struct Case {
    std::string_view code;
    bool open_end;
    std::optional<std::string> with_v, with_u;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"hulue", false, "hulve", "hulue"},
           {"nvedai", false, "nvedai", "nuedai"},
           {"lvenue", false, "lvenve", "luenue"},
           {"hulu", false, std::nullopt, std::nullopt},  // no e after the u
           {"hulu", true, "hulv", "hulu"},               // an e may still follow
           {"xue", false, std::nullopt, std::nullopt},   // ü after x is always u
           {"lun", true, std::nullopt, std::nullopt},
       }) {
    EXPECT_EQ(u_spelling(c.code, 'v', c.open_end), c.with_v) << c.code;
    EXPECT_EQ(u_spelling(c.code, 'u', c.open_end), c.with_u) << c.code;
    EXPECT_EQ(holds_u_spelling(c.code, c.open_end), c.with_v || c.with_u) << c.code;
  }
  struct Entry {
    std::string_view typed, code;
    uint64_t mask;
    bool read;
  };
  for (const auto& c : std::initializer_list<Entry>{
           {"hulve", "hulue", 0b101, true},     // hu lüe
           {"hulve", "hulue", 0b10101, false},  // hu lu e
           {"nver", "nuer", 0b101, false},      // nu er: the typed letters were nv er
           {"hulv", "hulue", 0b101, true},      // a completion of the prefix
           {"hulv", "hulu", 0b101, false},      // no e follows
           {"lve", "lue", 0, true},             // no mask: nothing to read against
           {"hulve", "hulve", 0b10101, true},   // as typed
       }) {
    EXPECT_EQ(reads_u_where_changed(c.typed, c.code, c.mask), c.read) << c.typed << " " << c.code << " " << c.mask;
  }
}

// Every path a user meets, over each dictionary spelling, in memory and compiled, typed both ways.
TEST(USpelling, EveryPathReadsBothSpellings) {
  kavelune::testing::TempDir dir;
  struct Case {
    std::string_view keys;  // typed with "ve"; each is typed with "ue" too
    std::string_view first;
    std::string_view preedit;
  };
  const Case cases[] = {
      {"fouzehulvezhexiexuanxiang", "否则忽略这些选项", "fou'ze'hu'lve'zhe'xie'xuan'xiang"},
      {"nvedaidongwu", "虐待动物", "nve'dai'dong'wu"},
      {"zhanlvemubiao", "战略目标", "zhan'lve'mu'biao"},
      {"hulve", "忽略", "hu'lve"},
      {"lve", "略", "lve"},
  };
  // Two syllables that only look like one: they stay two, whatever the spelling of the other.
  const Case as_typed[] = {{"nver", "女儿", "nv'er"}, {"luer", "鲁尔", "lu'er"}, {"hulu", "葫芦", "hu'lu"}};
  for (std::string_view spelt : {"ve", "ue"}) {
    const auto rows = u_rows(spelt);
    const std::string file = fmt::format("dict-{}.qdat", spelt);
    for (const auto& [kind, dict] : {std::pair{"memory", testing::mem_dict(rows)},
                                     std::pair{"compiled", testing::compiled_dict(rows, dir.path() / file)}}) {
      const auto e = u_engine(dict);
      const auto check = [&](std::string_view keys, const Case& c) {
        const std::string where = fmt::format("{} typed over a {} dictionary spelling {}", keys, kind, spelt);
        const auto out = e->convert_opts(keys, 50, false, std::nullopt);
        ASSERT_TRUE(out && !out->candidates.empty()) << where;
        std::string shown;
        for (const auto& cand : out->candidates) shown += fmt::format(" {}/{}", cand.text, cand.weight);
        EXPECT_EQ(out->candidates.front().text, c.first) << where << ":" << shown;
        EXPECT_EQ(out->preedit, u_respelt(c.preedit, keys.find("ue") != std::string_view::npos ? 'u' : 'v')) << where;
      };
      for (const auto& c : cases) {
        check(c.keys, c);
        check(u_respelt(c.keys, 'u'), c);
      }
      for (const auto& c : as_typed) check(c.keys, c);
      // Completion: the syllable typed so far, l and its ü letter, reaches the word either way.
      for (std::string_view prefix : {"zhanlv", "zhanlu", "zhanlve", "zhanlue"}) {
        const auto out = e->convert_opts(prefix, 50, false, std::nullopt);
        ASSERT_TRUE(out) << prefix;
        const auto& list = out->candidates;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const Candidate& c) { return c.text == "战略"; }))
            << prefix << " over a " << kind << " dictionary spelling " << spelt;
      }
      // A mixed abbreviation, the ü syllable in full (only a compiled file has the initials index):
      // the word covers all four letters, not only the initials "hl".
      for (std::string_view keys : {"hlve", "hlue"}) {
        if (!dict.is_compiled()) break;
        const auto out = e->convert_opts(keys, 50, false, std::nullopt);
        ASSERT_TRUE(out) << keys;
        const auto& list = out->candidates;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                [](const Candidate& c) { return c.text == "忽略" && c.consumed_len == 4; }))
            << keys << " over a dictionary spelling " << spelt;
      }
    }
  }
}

// Words the user added or the engine learned, stored under one spelling of their ü in the real
// store: typed either way they are found whole, as a completion, by a mixed abbreviation, as the
// leading word of a longer input and in double pinyin, and keep the code they are stored under (so
// that choosing one counts towards the stored record). Letters that only look like the syllable
// find nothing.
TEST(USpelling, UserAndLearnedWordsReadBothSpellings) {
  struct Word {
    std::string_view code;  // U: the ü letter
    std::string_view text;
    uint64_t mask;
  };
  // None is a system word; the last two hold the letters as two syllables.
  const Word words[] = {{"lUeduo", "掠夺", 0b1001}, {"nUesha", "虐杀", 0b1001},     {"dalUe", "大略", 0b101},
                        {"kunUe", "酷虐", 0b101},   {"nuerha", "努尔哈", 0b100101}, {"lverha", "绿耳哈", 0b100101}};
  struct Path {
    std::string_view name;
    std::string_view keys;  // U: the ü letter as typed
    size_t word;
    uint64_t consumed = 0;  // the bytes the word covers, 0 for all the keys
  };
  const Path paths[] = {
      {"exact", "lUeduo", 0},
      {"exact", "nUesha", 1},
      {"prefix", "lUed", 0},
      {"prefix", "nUesh", 1},
      {"open prefix", "dalU", 2},  // the e is still to come
      {"open prefix", "kunU", 3},
      {"sentence", "lUeduozhexie", 0, 6},
      {"sentence", "nUeshazhexie", 1, 6},
      {"mixed", "dlUe", 2},
      {"mixed", "knUe", 3},
  };
  const Path two_syllables[] = {{"exact", "nverha", 4}, {"prefix", "nverh", 4}, {"sentence", "nverhazhexie", 4},
                                {"exact", "luerha", 5}, {"prefix", "luerh", 5}, {"sentence", "luerhazhexie", 5}};
  const auto spelt = [](std::string_view code, char u) {
    std::string out(code);
    std::replace(out.begin(), out.end(), 'U', u);
    return out;
  };
  for (const char stored : {'v', 'u'}) {
    for (const bool learned : {false, true}) {
      kavelune::testing::TempDir dir;
      auto opened = store::Store::open(dir.path());
      ASSERT_TRUE(opened) << opened.error().message;
      const std::shared_ptr<store::Store> s = *opened;
      for (const Word& w : words) {
        const std::string code = spelt(w.code, stored);
        if (learned) {
          ASSERT_TRUE(s->learn_and_promote_temp_word(kPinyinStorageKey, code, w.text, 100, w.mask, 0));
        } else {
          ASSERT_TRUE(s->add_user_word(kPinyinStorageKey, code, w.text, 100, w.mask));
        }
      }
      const auto e =
          make_pinyin_engine({testing::mem_dict(u_rows("ve")), {}, pinyin_user_dicts(s), nullptr, std::nullopt});
      const auto find = [&](const std::string& keys, std::string_view text) -> std::optional<Candidate> {
        const auto out = e->convert_opts(keys, 50, false, std::nullopt);
        EXPECT_TRUE(out) << keys;
        if (!out) return std::nullopt;
        for (const Candidate& c : out->candidates) {
          if (c.text == text) return c;
        }
        return std::nullopt;
      };
      const std::string_view kind = learned ? "learned" : "user";
      for (const char typed : {'v', 'u'}) {
        for (const Path& p : paths) {
          const Word& w = words[p.word];
          const std::string keys = spelt(p.keys, typed);
          const std::string where =
              fmt::format("{} {}: {} word stored as {}", p.name, keys, kind, spelt(w.code, stored));
          const auto found = find(keys, w.text);
          if (!found) {
            ADD_FAILURE() << where << ": not found";
            continue;
          }
          EXPECT_EQ(found->code, spelt(w.code, stored)) << where;
          EXPECT_EQ(found->consumed_len, p.consumed != 0 ? p.consumed : keys.size()) << where;
        }
      }
      // Double pinyin decodes the key of üe to one spelling (t: lve, nve), whichever the word has.
      const auto layout = parse_shuangpin_layout(
          "[meta]\nid = \"t\"\nname = \"t\"\n[initials]\nu = \"sh\"\n"
          "[finals]\nt = [\"ue\", \"ve\"]\no = [\"uo\"]\na = [\"a\"]\n");
      ASSERT_TRUE(layout) << layout.error().message;
      const auto dp = make_pinyin_engine(
          {testing::mem_dict(u_rows("ve")), {}, pinyin_user_dicts(s), nullptr, compile_layout(*layout, {})});
      for (const auto& [keys, word] : {std::pair{"ltdo", 0}, std::pair{"ntua", 1}}) {
        const auto out = dp->convert_opts(keys, 50, false, std::nullopt);
        ASSERT_TRUE(out) << keys;
        EXPECT_TRUE(std::any_of(out->candidates.begin(), out->candidates.end(),
                                [&](const Candidate& c) { return c.text == words[word].text; }))
            << "double pinyin " << keys << ": " << kind << " word stored as " << spelt(words[word].code, stored);
      }
      for (const Path& p : two_syllables) {
        EXPECT_FALSE(find(std::string(p.keys), words[p.word].text))
            << p.name << " " << p.keys << ": " << kind << " word " << words[p.word].code;
      }
    }
  }
}

}  // namespace
}  // namespace kavelune::engine::pinyin
