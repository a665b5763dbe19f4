/*
 * Tests the re-ranking from the parsing of its settings up to a whole pass over a store. The pure
 * steps (score, class, key code, reordering) are fed hand-made candidates and record maps, while
 * the collecting step and the full step run against a map-backed store that logs the keys it is
 * asked for. The manager tests work on scheme files in a fixture folder, so the order of writing a
 * file, building the manager, invalidating and reloading decides what they expect. Candidates,
 * records and expected orders are matched by text throughout.
 */
#include "kavelune/engine/freq_rerank.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

#include "kavelune/base/test_dir.h"
#include "kavelune/base/toml.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/engine/engine_testing.h"
#include "kavelune/lexicon/lexicon_testing.h"

namespace kavelune::engine {
namespace {

namespace fs = std::filesystem;
using lexicon::CandidateSource;
using lexicon::FreqRecord;
using lexicon::testing::LogCapture;
using lexicon::testing::write_text;
using testing::texts;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fixed instant keeps the decay exact; ages are written as subtractions from it.
constexpr int64_t kNow = 1'700'000'000;
// In seconds, because last_used is in Unix seconds while half-lives are given in hours.
constexpr int64_t kHour = 3600;

// The `freq` table as a map; `paused` makes every read fail as a paused store does.
class FreqStore final : public lexicon::Store {
 public:
  std::map<std::string, FreqRecord> rows;
  bool paused = false;
  // Counts calls, not keys, so a whole list read in one go adds 1.
  int reads = 0;
  std::vector<std::string> asked;  // "scheme|code|text" of every key read

  // With the default time a record has no age at kNow, so its undecayed score there is its count,
  // up to the cap of 64. A second put of the same key replaces the first.
  void put(std::string_view scheme, std::string_view code, std::string_view text, uint32_t count,
           int64_t last_used = kNow) {
    rows[key(scheme, code, text)] = FreqRecord{count, last_used};
  }
  // Answers with one slot per key, in the order of the keys, and an empty slot for a miss, so a
  // caller can pair answers with its questions by index.
  Result<std::vector<std::optional<FreqRecord>>> read_freqs(std::span<const lexicon::FreqLookup> keys) override {
    // Counted before the paused check, so a refused read is counted too.
    ++reads;
    if (paused) return std::unexpected(Error{"store is paused"});
    std::vector<std::optional<FreqRecord>> out;
    for (const auto& k : keys) {
      // as the store does: a NUL in any key part refuses the whole read
      // GCC 12 reports the search of the joined key below as a read past any object (-Wstringop-overread
      // inside string::find) once it is inlined; find reads no further than the string's size.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
      // One such key loses the answer for the whole batch, including records already found, so a
      // caller has to leave these candidates out before it reads.
      if ((std::string(k.scheme) + std::string(k.code) + std::string(k.text)).find('\0') != std::string::npos) {
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        return std::unexpected(Error{"text must not contain a NUL character"});
      }
      // Logged before the lookup, so misses appear in the log as well as hits.
      asked.push_back(key(k.scheme, k.code, k.text));
      const auto it = rows.find(asked.back());
      out.push_back(it == rows.end() ? std::nullopt : std::optional(it->second));
    }
    return out;
  }
  // This and the other word lookups succeed with no entries, so a call to one of them brings
  // neither words nor an error.
  Result<std::vector<lexicon::WordEntry>> lookup_user_words(std::string_view, std::string_view) override {
    return std::vector<lexicon::WordEntry>{};
  }
  Result<std::vector<lexicon::WordEntry>> scan_user_words(std::string_view, std::string_view, size_t) override {
    return std::vector<lexicon::WordEntry>{};
  }
  Result<std::vector<lexicon::WordEntry>> lookup_temp_words(std::string_view, std::string_view) override {
    return std::vector<lexicon::WordEntry>{};
  }
  Result<std::vector<lexicon::WordEntry>> scan_temp_words(std::string_view, std::string_view, size_t) override {
    return std::vector<lexicon::WordEntry>{};
  }
  Result<std::vector<lexicon::WordEntry>> lookup_by_abbrev(std::string_view, std::string_view, std::string_view,
                                                           std::string_view, size_t) override {
    return std::vector<lexicon::WordEntry>{};
  }

 private:
  // The separator is not escaped. Keys stay distinct only as long as no scheme, code or text in a
  // test contains a bar.
  static std::string key(std::string_view s, std::string_view c, std::string_view t) {
    return fmt::format("{}|{}|{}", s, c, t);
  }
};

// Fields not given here, consumed_len among them, keep the defaults of Candidate; a test that
// needs partial coverage sets it afterwards. An empty code makes the key fall back to the typed
// code.
Candidate cand(std::string text, CandidateSource source, std::string code = "") {
  Candidate c;
  c.text = std::move(text);
  c.source = source;
  c.code = std::move(code);
  return c;
}
// The flag is set independently of the code because the class of a code-table candidate follows
// from comparing its code with the typed one: under "abcd", code "abcd" without the flag is class
// 0, and code "abcde" with it is class 2.
Candidate table_freq_rerank_test(std::string text, std::string code, bool exact) {
  Candidate c = cand(std::move(text), CandidateSource::code_table, std::move(code));
  set_flag(c, CandidateFlag::exact_match, exact);
  return c;
}
// The code is "py" whatever is typed, so the records of these candidates are looked up under "py".
Candidate pinyin(std::string text, std::initializer_list<CandidateFlag> flags = {}) {
  Candidate c = cand(std::move(text), CandidateSource::pinyin, "py");
  for (CandidateFlag f : flags) set_flag(c, f, true);
  return c;
}
// A phrase carries no code, so here the flag does decide: class 0 when exact, class 3 otherwise.
Candidate phrase(std::string text, bool exact) {
  Candidate c = cand(std::move(text), CandidateSource::phrase);
  c.phrase = true;
  set_flag(c, CandidateFlag::exact_match, exact);
  return c;
}

// Of two rows with one text the later stays, the same rule as in FreqRecordMap.
FreqRecordMap records(std::initializer_list<std::pair<std::string, FreqRecord>> rows) {
  FreqRecordMap map;
  for (const auto& [text, r] : rows) map[text] = r;
  return map;
}

// The words are matched with their case: "Top" falls to `step` and "ALL" to `single`.
TEST(FreqRerankSettings, TextsAndHalfLife) {
  EXPECT_EQ(parse_freq_strategy("top"), FreqStrategy::top);
  EXPECT_EQ(parse_freq_strategy("position"), FreqStrategy::position);
  for (std::string_view other : {"step", "", "Top", "xyz"}) EXPECT_EQ(parse_freq_strategy(other), FreqStrategy::step);
  EXPECT_EQ(parse_promote_prefix("none"), PromotePrefix::none);
  EXPECT_EQ(parse_promote_prefix("all"), PromotePrefix::all);
  for (std::string_view other : {"single", "", "ALL"}) EXPECT_EQ(parse_promote_prefix(other), PromotePrefix::single);
  // NaN is false in every ordered comparison, so a test for "not greater than 0" catches it where
  // a plain "less than or equal to 0" would let it through.
  for (double none : {0.0, -5.0, std::nan("")}) EXPECT_EQ(effective_half_life(none), 72.0);
  EXPECT_EQ(effective_half_life(1.5), 1.5);
}

// A CJK character also ends the run around it, so "a中b" is three words. U+3000 counts as white
// space and not as a CJK character, and "𠀀" lies beyond the 16-bit range, so the text has to be
// read by whole code points.
TEST(FreqWordCount, CjkCharactersAloneOtherRunsTogether) {
  struct Case {
    std::string_view text;
    size_t words;
  };
  for (const Case& c : {Case{"中国", 2}, Case{"hello world", 2}, Case{"hello", 1}, Case{"a中b", 3},
                        Case{"\u3000 ", 0}, Case{"", 0}, Case{"中 国人", 3}, Case{"𠀀x", 2}}) {
    EXPECT_EQ(freq_word_count(c.text), c.words) << c.text;
  }
}

// Decay halves the count once per half-life, and a result below 0.5 becomes 0. With 72 hours, one
// use 72 hours old gives exactly 0.5 and still counts; at 73 hours it is about 0.495 and is
// dropped.
TEST(FreqScore, DecayCapsAndPrefixPromotion) {
  const FreqRecordMap map = records({{"中", {1, kNow}},
                                     {"中国", {1, kNow}},
                                     {"ab cd", {1, kNow}},
                                     {"abc", {1, kNow}},
                                     {"old", {1, kNow - 72 * kHour}},
                                     {"older", {1, kNow - 73 * kHour}},
                                     {"future", {3, kNow + 1000}},
                                     {"hot", {1000, kNow}},
                                     {"two", {2, kNow}}});
  struct Case {
    std::string name;
    Candidate c;
    PromotePrefix prefix;
    double want;
  };
  // A completion without the trusted flag is the case the prefix setting governs. `single` goes by
  // freq_word_count and not by length: "abc" is one word and keeps its score, "ab cd" is two and
  // gets 0.
  auto untrusted = [](std::string text) { return pinyin(std::move(text), {CandidateFlag::is_completion}); };
  // A count of 2 with two extra syllables ends at 0. It is scored under `all`, so the prefix rule
  // cannot be what holds it down.
  Candidate extra = pinyin("two");
  set_extra_syllables(extra, 2);
  // Two characters under `none` would score 0 as an untrusted completion; the trusted flag takes
  // the candidate out of that rule.
  Candidate trusted = pinyin("中国", {CandidateFlag::is_completion, CandidateFlag::completion_trusted});
  const std::vector<Case> cases = {
      {"fresh count 1", pinyin("中"), PromotePrefix::single, 1.0},
      {"one half-life old still counts", pinyin("old"), PromotePrefix::single, 0.5},
      {"a little older falls below 0.5", pinyin("older"), PromotePrefix::single, 0.0},
      {"future use counts as now", pinyin("future"), PromotePrefix::single, 3.0},
      {"capped at 64", pinyin("hot"), PromotePrefix::single, 64.0},
      {"extra syllables subtract", extra, PromotePrefix::all, 0.0},
      {"no record", pinyin("none"), PromotePrefix::all, 0.0},
      {"untrusted, none", untrusted("中"), PromotePrefix::none, 0.0},
      {"untrusted two characters, single", untrusted("中国"), PromotePrefix::single, 0.0},
      {"untrusted one character, single", untrusted("中"), PromotePrefix::single, 1.0},
      {"untrusted two latin words, single", untrusted("ab cd"), PromotePrefix::single, 0.0},
      {"untrusted one latin word, single", untrusted("abc"), PromotePrefix::single, 1.0},
      {"untrusted two characters, all", untrusted("中国"), PromotePrefix::all, 1.0},
      {"trusted completion, none", trusted, PromotePrefix::none, 1.0},
  };
  // The decay is a floating-point power, so results are compared with a tolerance rather than for
  // equality.
  for (const Case& c : cases) {
    EXPECT_NEAR(freq_score(c.c, map, kNow, 72.0, c.prefix), c.want, 1e-9) << c.name;
  }
  EXPECT_EQ(freq_score(pinyin("中"), {}, kNow, 72.0, PromotePrefix::all), 0.0);
}

TEST(CandidateClass, PhrasesSourcesAndPinyinFlags) {
  // Common pinyin is class 1 only when it stands for the whole input. Against the four characters
  // of "abcd", a consumed_len left at its default or set to 4 qualifies, while 2 falls to class 4.
  Candidate common = pinyin("中", {CandidateFlag::all_common});
  Candidate short_common = common;
  short_common.consumed_len = 2;
  Candidate long_common = common;
  long_common.consumed_len = 4;
  struct Case {
    std::string name;
    Candidate c;
    uint8_t want;
  };
  // Lower classes come first. Any one of the completion, partial, abbreviation and fuzzy flags is
  // enough to take a common pinyin candidate from class 1 to class 4.
  const std::vector<Case> cases = {
      {"exact phrase", phrase("p", true), 0},
      {"other phrase", phrase("p", false), 3},
      {"code-table exact", table_freq_rerank_test("工", "abcd", false), 0},
      {"code-table completion", table_freq_rerank_test("工", "abcde", true), 2},
      {"common whole pinyin", common, 1},
      {"common pinyin past the code", long_common, 1},
      {"common pinyin of a part", short_common, 4},
      {"pinyin not all common", pinyin("中"), 4},
      {"common completion", pinyin("中", {CandidateFlag::all_common, CandidateFlag::is_completion}), 4},
      {"common partial", pinyin("中", {CandidateFlag::all_common, CandidateFlag::is_partial}), 4},
      {"common abbreviation", pinyin("中", {CandidateFlag::all_common, CandidateFlag::is_abbrev}), 4},
      {"common fuzzy", pinyin("中", {CandidateFlag::all_common, CandidateFlag::is_fuzzy}), 4},
      {"english", cand("abcd", CandidateSource::english, "abcd"), 4},
      {"system word", cand("x", CandidateSource::system_word, "abcd"), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(candidate_class(c.c, "abcd"), c.want) << c.name;
}

// A code-table candidate is keyed by the typed code. An English one uses its own code unless the
// scope is the input, and a pinyin one keeps its own even then; a candidate with no code falls
// back to the typed one.
TEST(FreqKeyCode, TypedCodeOrTheCandidatesOwn) {
  EXPECT_EQ(freq_key_code("ab", table_freq_rerank_test("x", "abc", false), false), "ab");
  EXPECT_EQ(freq_key_code("ab", cand("x", CandidateSource::english, "abc"), false), "abc");
  EXPECT_EQ(freq_key_code("ab", cand("x", CandidateSource::english, "abc"), true), "ab");
  EXPECT_EQ(freq_key_code("ab", cand("x", CandidateSource::pinyin, "abc"), true), "abc");
  EXPECT_EQ(freq_key_code("ab", cand("x", CandidateSource::pinyin), false), "ab");
}

TEST(CollectFreqRecords, SkipsPhrasesAndPartsAndLaterTextWins) {
  FreqStore store;
  store.put("a", "ab", "工", 3);
  store.put("a", "ab", "式", 2);
  store.put("a", "abx", "式", 7);
  // Covers one of the two typed characters, so it is left out of the lookup; its twin below covers
  // both and is asked for.
  Candidate part = table_freq_rerank_test("部", "a", false);
  part.consumed_len = 1;
  Candidate whole = table_freq_rerank_test("全", "ab", false);
  whole.consumed_len = 2;
  // Seven candidates give four keys. The phrase, the part and the text with a NUL are left out;
  // had the NUL text been sent, the store would have refused the read and the map would be empty.
  // "全" is asked for but has no row, so it gets no entry.
  const std::vector<Candidate> list = {phrase("短语", true), part, whole, table_freq_rerank_test("工", "ab", true),
                                       cand("式", CandidateSource::english, "ab"),
                                       cand(std::string("x\0y", 3), CandidateSource::english, "ab"),
                                       cand("式", CandidateSource::english, "abx")};
  const FreqStorageKeys keys{.single = "a"};
  const FreqRecordMap map = collect_freq_records(store, keys, FreqRerankSettings{}, list, "ab");
  EXPECT_EQ(store.reads, 1);  // one read transaction for the whole list
  EXPECT_THAT(store.asked, ElementsAre("a|ab|全", "a|ab|工", "a|ab|式", "a|abx|式"));
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("工").count, 3u);
  EXPECT_EQ(map.at("式").count, 7u);  // the later candidate's record counts for both

  // A store error must look the same as having no selections: the map comes back empty and no
  // error reaches the caller.
  store.paused = true;
  EXPECT_THAT(collect_freq_records(store, keys, FreqRerankSettings{}, list, "ab"), IsEmpty());
}

TEST(CollectFreqRecords, MixedSchemeLooksUpOnlyTheSourcesItHasKeysFor) {
  FreqStore store;
  store.put("wubi", "ab", "工", 1);
  store.put("pinyin", "py", "拼", 1);
  // The English candidate belongs to neither key of a mixed scheme, so it is not asked for in any
  // of the cases below.
  const std::vector<Candidate> list = {table_freq_rerank_test("工", "ab", true), pinyin("拼"), cand("en", CandidateSource::english, "ab")};
  struct Case {
    FreqStorageKeys keys;
    std::vector<std::string> asked;
  };
  for (const Case& c : {Case{{.mixed = true, .codetable = "wubi", .pinyin = "pinyin"}, {"wubi|ab|工", "pinyin|py|拼"}},
                        Case{{.mixed = true, .codetable = "wubi"}, {"wubi|ab|工"}},
                        Case{{.mixed = true, .pinyin = "pinyin"}, {"pinyin|py|拼"}},
                        Case{{.mixed = true}, {}}}) {
    // The store is shared by the cases, so its log and counter start afresh for each.
    store.asked.clear();
    store.reads = 0;
    const auto map = collect_freq_records(store, c.keys, FreqRerankSettings{}, list, "ab");
    EXPECT_EQ(store.asked, c.asked);
    EXPECT_EQ(map.size(), c.asked.size());
    // When no candidate has a key, the store is not called at all, not even with an empty batch.
    EXPECT_EQ(store.reads, c.asked.empty() ? 0 : 1);
  }
}

// The protection counts stay 0, so a test sees the plain order unless it sets them, and `all`
// keeps the prefix rule from taking a completion's score away.
FreqRerankSettings strategy(FreqStrategy s) {
  FreqRerankSettings settings;
  settings.enabled = true;
  settings.strategy = s;
  settings.promote_prefix = PromotePrefix::all;
  return settings;
}

TEST(ReorderByFreq, TopPrefersRecencyStepPrefersCount) {
  const std::vector<Candidate> list = {table_freq_rerank_test("无", "abcd", true), table_freq_rerank_test("多", "abcd", true),
                                       table_freq_rerank_test("近", "abcd", true)};
  // The two records disagree on purpose: "多" has more uses, "近" has the later one. "无" leads the
  // input without a record and ends last under both strategies.
  const FreqRecordMap map = records({{"多", {5, kNow - 100}}, {"近", {2, kNow}}});
  auto once = [&](FreqStrategy s) {
    auto copy = list;
    // The empty inputs leave `now` at 0, which puts both uses in the future; such uses count as
    // undecayed.
    reorder_by_freq(copy, "abcd", map, strategy(s), {});
    return texts(copy);
  };
  EXPECT_THAT(once(FreqStrategy::step), ElementsAre("多", "近", "无"));
  EXPECT_THAT(once(FreqStrategy::top), ElementsAre("近", "多", "无"));
}

TEST(ReorderByFreq, ClassesBoundTheMoves) {
  // A chosen pinyin word and a chosen completion do not pass an exact code-table candidate.
  const std::vector<Candidate> list = {pinyin("拼"), table_freq_rerank_test("全", "abcde", false), table_freq_rerank_test("工", "abcd", true),
                                       cand("英", CandidateSource::english, "abcd"),
                                       pinyin("常", {CandidateFlag::all_common})};
  // "工" (class 0) and "常" (class 1) have no record and still finish ahead of the three that do.
  // "拼" and "英" share class 4 and equal records, so they keep their input order.
  const FreqRecordMap map = records({{"拼", {50, kNow}}, {"全", {50, kNow}}, {"英", {50, kNow}}});
  // The class is compared before anything a strategy looks at, so the expected order is the same
  // for all three.
  for (FreqStrategy s : {FreqStrategy::top, FreqStrategy::step, FreqStrategy::position}) {
    auto copy = list;
    reorder_by_freq(copy, "abcd", map, strategy(s), {.half_life = 72, .now = kNow});
    EXPECT_THAT(texts(copy), ElementsAre("工", "常", "全", "拼", "英")) << static_cast<int>(s);
  }
}

TEST(ReorderByFreq, ProtectionPutsLeadingExactCandidatesBack) {
  // By count alone the order is 丙 (9), 乙 (3), 甲 (none). Protecting one place then puts the input's
  // first candidate back in front, giving 甲, 丙, 乙; protecting two restores 甲, 乙, 丙.
  const std::vector<Candidate> list = {table_freq_rerank_test("甲", "aa", true), table_freq_rerank_test("乙", "aa", true), table_freq_rerank_test("丙", "aa", true)};
  const FreqRecordMap map = records({{"丙", {9, kNow}}, {"乙", {3, kNow}}});
  struct Case {
    std::string code;
    uint64_t len1, len2, len3, rest;
    std::vector<std::string> want;
  };
  // Only the count for the length of the typed code applies. For "aa" a len1 of 1 protects
  // nothing, and for "aaa" the 5 meant for longer codes is ignored; "aaaa" is the first length
  // that uses it.
  for (const Case& c : {Case{"aa", 1, 1, 0, 0, {"甲", "丙", "乙"}}, Case{"aa", 1, 0, 0, 0, {"丙", "乙", "甲"}},
                        Case{"a", 2, 0, 0, 0, {"甲", "乙", "丙"}}, Case{"aaa", 0, 0, 0, 5, {"丙", "乙", "甲"}},
                        Case{"aaaa", 0, 0, 0, 1, {"甲", "丙", "乙"}}}) {
    // The exact match compares codes, so the codes follow the typed one.
    std::vector<Candidate> copy = list;
    for (auto& cand : copy) cand.code = c.code;
    FreqRerankSettings settings = strategy(FreqStrategy::step);
    settings.protect_top_n_len1 = c.len1;
    settings.protect_top_n_len2 = c.len2;
    settings.protect_top_n_len3 = c.len3;
    settings.protect_top_n = c.rest;
    reorder_by_freq(copy, c.code, map, settings, {});
    EXPECT_EQ(texts(copy), c.want) << c.code << " " << c.len1 << c.len2 << c.len3 << c.rest;
  }
}

TEST(ReorderByFreq, PositionStrategyHalvesThePlacePerScorePoint) {
  std::vector<Candidate> list;
  // All six are exact and so of one class, which leaves the place and the score to decide.
  for (int i = 0; i < 6; ++i) list.push_back(table_freq_rerank_test(fmt::format("c{}", i), "abcd", true));
  auto once = [&](uint32_t count) {
    auto copy = list;
    reorder_by_freq(copy, "abcd", records({{"c5", {count, kNow}}}), strategy(FreqStrategy::position),
                    {.half_life = 72, .now = kNow});
    return texts(copy);
  };
  // The candidates without a record keep their own index as key, so c2 also has key 2 and loses
  // that tie to c5, while c0 and c1 stay in front.
  EXPECT_THAT(once(1), ElementsAre("c0", "c1", "c5", "c2", "c3", "c4"));  // key 5/2 = 2, ties won by score
  EXPECT_THAT(once(1000), ElementsAre("c5", "c0", "c1", "c2", "c3", "c4"));  // score 64: key 0
}

TEST(ReorderByFreq, PinyinPathOrder) {
  const FreqOrderInputs inputs{.pinyin_path = true, .half_life = 72, .now = kNow};
  std::vector<Candidate> six;
  for (int i = 0; i < 6; ++i) six.push_back(pinyin(fmt::format("p{}", i)));
  auto run = [&](std::vector<Candidate> list, const FreqRecordMap& map) {
    // The strategy passed is `step`, yet the results follow place and score: one use takes p5 from
    // sixth to third, not to the front. The pinyin path has its own ordering.
    reorder_by_freq(list, "abcd", map, strategy(FreqStrategy::step), inputs);
    return texts(list);
  };
  EXPECT_THAT(run(six, records({{"p5", {1, kNow}}})), ElementsAre("p0", "p1", "p5", "p2", "p3", "p4"));
  EXPECT_THAT(run(six, records({{"p5", {64, kNow}}})), ElementsAre("p5", "p0", "p1", "p2", "p3", "p4"));

  // Pinned exact phrases lead in their own order; covering less of the input and the pinyin
  // order keys outrank any score.
  std::vector<Candidate> mixed = {pinyin("a"), phrase("x", true), pinyin("abbrev", {CandidateFlag::is_abbrev}),
                                  pinyin("short"), phrase("y", true), pinyin("b")};
  // Covers two of the four typed characters, which puts it last although its score is 64.
  mixed[3].consumed_len = 2;
  // "y" has the top score and still stays behind "x", because pinned phrases are not ordered by
  // score. "b" passes "a" since both cover the input and a score of 64 brings its key to 0, level
  // with "a", where the score decides.
  EXPECT_THAT(run(mixed, records({{"abbrev", {64, kNow}}, {"short", {64, kNow}}, {"b", {64, kNow}}, {"y", {64, kNow}}})),
              ElementsAre("x", "y", "b", "a", "abbrev", "short"));
}

TEST(ReorderByFreq, TraceLineNamesTheMoves) {
  LogCapture log;
  std::vector<Candidate> list = {pinyin("p0"), pinyin("p1"), pinyin("p2")};
  reorder_by_freq(list, "ab", records({{"p2", {4, kNow}}}), strategy(FreqStrategy::step),
                  {.pinyin_path = true, .half_life = 72, .now = kNow});
  // A move is written as text, old and new zero-based index, and score with two decimals: p2 goes
  // from 2 to 0 with a score of 4.
  EXPECT_EQ(log.count("词频重排 records=1 moved=p2:2->0(p=4.00)"), 1u);
  // The record belongs to a text that is not in the list. It is still counted in the line, but
  // nothing moves, and the other wording is logged.
  reorder_by_freq(list, "ab", records({{"p9", {4, kNow}}}), strategy(FreqStrategy::position),
                  {.half_life = 72, .now = kNow});
  EXPECT_EQ(log.count("词频重排：无候选移位 records=1"), 1u);
  // The target stands in each line, so 2 means one line per call.
  EXPECT_EQ(log.count("kavelune_engine::freq_rerank"), 2u);
}

// The manager side: settings by scheme kind, their cache, and the whole step over a store.
std::string scheme_file_freq_rerank_test(std::string_view id, std::string_view type, std::string_view extra = "",
                        std::string_view dict_type = "") {
  // `extra` sits after the engine type because it may open a subtable of its own; it has to come
  // before the dictionaries entry, which starts another table.
  return fmt::format(
      "[schema]\nid = \"{0}\"\nname = \"n\"\n\n[engine]\ntype = \"{1}\"\n{2}\n"
      "[[dictionaries]]\nid = \"main\"\npath = \"t.dict.yaml\"\ntype = \"{3}\"\ndefault = true\n",
      id, type, extra, dict_type);
}

struct FixtureFreqRerankTest : testing::DataFolder {
  FixtureFreqRerankTest() {
    // One dictionary file serves all the schemes below, since each names the same path.
    write_file("t.dict.yaml", "---\nname: t\nversion: \"1\"\n...\n工\ta\t100\n式\taa\t90\n");
    write("a", scheme_file_freq_rerank_test("a", "codetable"));
    write("top", scheme_file_freq_rerank_test("top", "codetable", "[engine.codetable.frequency]\nstrategy = \"top\"\n"));
    write("mix", scheme_file_freq_rerank_test("mix", "mixed", "[engine.mixed]\nprimary_schema = \"a\"\n"));
    // Differs from "mix" only in having no primary scheme, which leaves its code-table candidates
    // without a storage key.
    write("mix0", scheme_file_freq_rerank_test("mix0", "mixed"));
    write("en", scheme_file_freq_rerank_test("en", "english"));
    write("py", scheme_file_freq_rerank_test("py", "pinyin"));
    // The engine type is empty, so only the dictionary type marks this as a pinyin scheme.
    write("bydict", scheme_file_freq_rerank_test("bydict", "", "", "rime_pinyin"));
    settings.active = "a";
    settings.available = {"a"};
    // Code-table and pinyin re-ranking are switched on, the English one is not, so "en" serves as
    // the scheme that is off.
    settings.codetable.frequency.enabled = true;
    settings.pinyin.frequency.enabled = true;
    settings.english.frequency.code_scope = "input";
  }
  void write(std::string_view id, std::string_view text) const { write_scheme(id, text); }
};

TEST(FreqRerankSettings, ResolvedByTheSchemesKind) {
  FixtureFreqRerankTest f;
  EngineManager m(f.settings, f.resource, nullptr);
  const FreqRerankSettings code = m.freq_rerank_settings("a");
  EXPECT_TRUE(code.enabled);
  EXPECT_EQ(code.strategy, FreqStrategy::step);
  // The file of "a" says nothing about frequency, so this value and the two protection counts come
  // from the configuration's defaults.
  EXPECT_EQ(code.promote_prefix, PromotePrefix::all);
  EXPECT_EQ(code.protect_top_n_len1, 1u);
  EXPECT_EQ(code.protect_top_n_len2, 1u);
  // The scope is taken from the English settings even for a code-table scheme.
  EXPECT_TRUE(code.code_scope_input);
  EXPECT_EQ(m.freq_rerank_settings("top").strategy, FreqStrategy::top);
  EXPECT_EQ(m.freq_rerank_settings("mix").strategy, FreqStrategy::step);

  for (std::string_view py : {"py", "bydict"}) {  // a pinyin scheme by its dictionary too
    const FreqRerankSettings s = m.freq_rerank_settings(py);
    EXPECT_TRUE(s.enabled) << py;
    EXPECT_EQ(s.promote_prefix, PromotePrefix::single) << py;  // the empty default
    EXPECT_EQ(s.protect_top_n_len1, 0u) << py;
  }
  const FreqRerankSettings en = m.freq_rerank_settings("en");
  EXPECT_FALSE(en.enabled);
  // The remaining settings are resolved even when re-ranking is off; a caller has to look at
  // `enabled` and not infer it from the strategy.
  EXPECT_EQ(en.strategy, FreqStrategy::position);
  EXPECT_EQ(en.protect_top_n_len1, 0u);

  // Cached until the scheme is invalidated.
  f.write("a", scheme_file_freq_rerank_test("a", "codetable", "[engine.codetable.frequency]\nstrategy = \"position\"\n"));
  // The file already says "position" here; the answer is the one kept from the first question.
  EXPECT_EQ(m.freq_rerank_settings("a").strategy, FreqStrategy::step);
  m.invalidate_schema("a");
  EXPECT_EQ(m.freq_rerank_settings("a").strategy, FreqStrategy::position);
  // A reload empties the cache and brings the new configuration.
  f.settings.codetable.frequency.enabled = false;
  f.settings.english.frequency.code_scope = "candidate";
  m.reload(f.settings);
  EXPECT_FALSE(m.freq_rerank_settings("a").enabled);
  EXPECT_FALSE(m.freq_rerank_settings("a").code_scope_input);
}

// The half-life a key asks is read with the settings (at the engine's build, for the active
// scheme) and kept: an edit of the file takes effect when the scheme is invalidated, as the
// settings' do, an override saved or reset at once, a reload's configuration with the reload.
TEST(FreqRerankSettings, HalfLifeIsKeptAndForgottenWithTheSettings) {
  FixtureFreqRerankTest f;
  const auto with_half_life = [](double hours) {
    return scheme_file_freq_rerank_test("a", "codetable", fmt::format("[engine.codetable.frequency]\nhalf_life = {}\n", hours));
  };
  f.write("a", with_half_life(10));
  f.settings.codetable.frequency.half_life = 5;
  f.settings.pinyin.frequency.half_life = 7;
  // The manager must be built between the two writes: it reads 10 here, and the 20 written next
  // stays unseen until the invalidation.
  EngineManager m(f.settings, f.resource, nullptr);
  f.write("a", with_half_life(20));
  EXPECT_EQ(m.freq_half_life("a", false), 10);  // as the build read it
  // Asking for the settings does not refresh the kept half-life either.
  EXPECT_EQ(m.freq_rerank_settings("a").strategy, FreqStrategy::step);
  EXPECT_EQ(m.freq_half_life("a", true), 7);  // the pinyin path's is the configuration's
  m.invalidate_schema("a");
  EXPECT_EQ(m.freq_half_life("a", false), 20);

  // The nesting spells the path engine, codetable, frequency, half_life, the same place as in the
  // scheme file, whose 20 the override outranks.
  toml::table override_table{{"engine", toml::table{{"codetable", toml::table{{"frequency", toml::table{{"half_life", 30.0}}}}}}}};
  ASSERT_TRUE(m.save_schema_overrides_and_invalidate("a", override_table));
  EXPECT_EQ(m.freq_half_life("a", false), 30);
  ASSERT_EQ(m.reset_schema_overrides("a"), true);
  // The file's own 20 is back, so saving the override had not replaced it there.
  EXPECT_EQ(m.freq_half_life("a", false), 20);

  // A scheme without its own takes the configuration's, until a reload brings another.
  f.write("a", scheme_file_freq_rerank_test("a", "codetable"));
  m.invalidate_schema("a");
  EXPECT_EQ(m.freq_half_life("a", false), 5);
  // This changes the fixture's copy only. The manager goes on with the configuration it was built
  // with until it is given another.
  f.settings.codetable.frequency.half_life = 9;
  EXPECT_EQ(m.freq_half_life("a", false), 5);
  m.reload(f.settings);
  EXPECT_EQ(m.freq_half_life("a", false), 9);
}

TEST(ApplyFreqRerank, MovesThroughTheStoreUnderTheSchemesKeys) {
  FixtureFreqRerankTest f;
  // The default protects one place for one-character codes. With code "a" that would put "工" back
  // in front and hide the move this test looks for.
  f.settings.codetable.frequency.protect_top_n_len1 = 0;
  EngineManager m(f.settings, f.resource, nullptr);
  FreqStore store;
  store.put("a", "a", "式", 3);
  // Stored under "pinyin", so the run with scheme "a", which asks for "a|py|拼", does not find it,
  // and "拼" stays last.
  store.put("pinyin", "py", "拼", 3);
  const std::vector<Candidate> list = {table_freq_rerank_test("工", "a", true), table_freq_rerank_test("式", "a", true), pinyin("拼")};

  // The list is taken by value, so each run starts from the original order. No id means the active
  // scheme, which the fixture sets to "a".
  auto run = [&](std::optional<std::string_view> id, std::string_view code, lexicon::Store* s,
                 std::vector<Candidate> l) {
    const std::string scheme = id ? std::string(*id) : m.current_schema_id();
    apply_freq_rerank(m, s, scheme, m.freq_rerank_settings(scheme), l, code);
    return texts(l);
  };
  EXPECT_THAT(run(std::nullopt, "a", &store, list), ElementsAre("式", "工", "拼"));
  EXPECT_THAT(store.asked, ElementsAre("a|a|工", "a|a|式", "a|py|拼"));

  // A mixed scheme keys code-table candidates by its primary and pinyin ones by "pinyin"; one
  // without a primary looks up only its pinyin candidates.
  store.asked.clear();
  run("mix", "a", &store, list);
  EXPECT_THAT(store.asked, ElementsAre("a|a|工", "a|a|式", "pinyin|py|拼"));
  store.asked.clear();
  run("mix0", "a", &store, list);
  EXPECT_THAT(store.asked, ElementsAre("pinyin|py|拼"));

  // Nothing is read or moved without a store, a code, two candidates or the setting.
  store.reads = 0;
  EXPECT_THAT(run(std::nullopt, "a", nullptr, list), ElementsAre("工", "式", "拼"));
  EXPECT_THAT(run(std::nullopt, "", &store, list), ElementsAre("工", "式", "拼"));
  // The one candidate has a record, so it is the length of the list that stops the step.
  EXPECT_THAT(run(std::nullopt, "a", &store, {list[1]}), ElementsAre("式"));
  EXPECT_THAT(run("en", "a", &store, list), ElementsAre("工", "式", "拼"));
  // None of the four runs reached the store, so these conditions are checked before any read.
  EXPECT_EQ(store.reads, 0);
}

}  // namespace
}  // namespace kavelune::engine
