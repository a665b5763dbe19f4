/*
 * Drives the mixed engine with table-driven fakes in place of the code table, pinyin and English
 * engines, so that the cases need no dictionary. The merging and marking helpers are called
 * directly on hand-made candidate lists. The engine tests fill the fakes' tables through a Rig,
 * build an engine from it, and check both the answer and, in several tests, the calls the fakes
 * recorded. The fakes are shared with the engine, so their tables can change after it is built,
 * but settings are copied and need a new engine. Inputs of up to four bytes take the normal path
 * and five bytes overflow.
 */
#include "kavelune/engine/mixed/mixed_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <set>

#include "kavelune/engine/pinyin/candidates.h"

namespace kavelune::engine::mixed {
namespace {

using lexicon::CandidateSource;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An engine answering from tables, recording what it was asked.
struct FakeEngine final : Engine {
  // One recorded request. A plain convert leaves both optionals empty, so comparing whole records
  // also tells which of the two entry points was used.
  struct Call {
    std::string input;
    size_t wanted = 0;
    std::optional<bool> whole_input_only;  // set by convert_opts
    std::optional<bool> predict_tail;
    friend bool operator==(const Call&, const Call&) = default;
  };
  EngineKind k = EngineKind::code_table;
  // Keyed by the exact input, case included: an engine asked for "abc" does not find the answer
  // stored under "ABc". The transparent comparator allows lookups by string_view.
  std::map<std::string, ConvertOutput, std::less<>> outputs;
  // Makes both convert calls return an error; the other queries still answer from their tables.
  bool fail = false;
  // Membership tables behind the yes/no queries. They start empty, so a fresh fake says no to
  // every one of them and a case adds just the facts it is about.
  std::set<std::string, std::less<>> codes, longer, prefixes, complete, dicts;
  std::map<std::string, size_t, std::less<>> syllables;
  // Returned whatever the input is, so a test that expects no split shows that the mixed engine
  // withheld it.
  std::optional<std::pair<std::string, std::string>> split;
  std::optional<std::string> commit;
  config::CodeCharset charset;
  // Mutable because the overridden queries are const and must still record what they were asked.
  mutable std::vector<Call> calls;
  mutable std::vector<std::vector<std::string>> commit_asked;
  mutable int resets = 0;
  std::vector<std::string> switched;

  Result<ConvertOutput> convert(std::string_view input, size_t wanted) const override {
    return answer({std::string(input), wanted, std::nullopt, std::nullopt});
  }
  Result<ConvertOutput> convert_opts(std::string_view input, size_t wanted, bool whole,
                                     std::optional<bool> predict) const override {
    return answer({std::string(input), wanted, whole, predict});
  }
  void reset() const override { ++resets; }
  EngineKind kind() const override { return k; }
  std::optional<std::pair<std::string, std::string>> top_code_split(std::string_view) const override { return split; }
  // Notes the name even when this fake does not know it, so a test can tell "was not asked" from
  // "was asked and refused".
  bool set_dict_enabled(std::string_view name, bool) override {
    switched.emplace_back(name);
    return dicts.contains(name);
  }
  // A constant that differs from the 0 the mixed engine reports for itself. The length that
  // decides overflow reaches the mixed engine through its settings, not from here.
  size_t max_code_length() const override { return 4; }
  const config::CodeCharset* code_chars() const override { return &charset; }
  bool has_code(std::string_view c) const override { return codes.contains(c); }
  bool has_longer_code(std::string_view c) const override { return longer.contains(c); }
  bool is_pinyin_prefix(std::string_view t) const override { return prefixes.contains(t); }
  bool is_complete_pinyin(std::string_view t) const override { return complete.contains(t); }
  size_t syllable_count(std::string_view t) const override {
    const auto it = syllables.find(t);
    return it == syllables.end() ? 0 : it->second;
  }
  // Keeps the texts of the list it was handed, which is how a test sees what the mixed engine
  // filtered out. The reply does not depend on the list.
  std::optional<std::string> auto_commit_text(std::string_view, const std::vector<Candidate>& list) const override {
    std::vector<std::string> texts;
    for (const auto& c : list) texts.push_back(c.text);
    commit_asked.push_back(texts);
    return commit;
  }

 private:
  // Records the call before looking at `fail`, so failed requests are visible too. An input
  // without a table entry gives an empty output, not an error.
  Result<ConvertOutput> answer(Call call) const {
    calls.push_back(call);
    if (fail) return std::unexpected(Error{"broken"});
    const auto it = outputs.find(call.input);
    if (it == outputs.end()) return ConvertOutput{};
    ConvertOutput out = it->second;
    // Honours the requested count as a real engine would; the size check keeps resize from padding
    // a short list with blank candidates.
    if (out.candidates.size() > call.wanted) out.candidates.resize(call.wanted);
    return out;
  }
};

// A `consumed` of 0 stands for a candidate that covers the whole input: in the tests below, 0 and
// 4 for the input "abcd" have the same effect, while 2 means a part of it.
Candidate cand(std::string text, CandidateSource source, std::string code, int32_t weight = 0,
               uint64_t consumed = 0) {
  Candidate c;
  c.text = std::move(text);
  c.source = source;
  c.code = std::move(code);
  c.weight = weight;
  c.consumed_len = consumed;
  return c;
}
Candidate ct(std::string text, std::string code) { return cand(std::move(text), CandidateSource::code_table, std::move(code)); }
// The fixed code "py" equals none of the inputs used here, so a pinyin candidate cannot look like
// an exact code by accident.
Candidate py(std::string text, int32_t weight = 0, uint64_t consumed = 0) {
  return cand(std::move(text), CandidateSource::pinyin, "py", weight, consumed);
}
Candidate en(std::string text) {
  // Copied before `text` is moved from. An English candidate has its own word as its code.
  std::string code = text;
  return cand(std::move(text), CandidateSource::english, std::move(code));
}
ConvertOutput listing(std::vector<Candidate> list) {
  ConvertOutput out;
  out.candidates = std::move(list);
  // Reads the moved-to list, since `list` is no longer dependable after the move, and keeps the
  // flag in step with the candidates.
  out.is_empty = out.candidates.empty();
  return out;
}

std::vector<std::string> texts(const std::vector<Candidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

// The three engines of a mixed scheme, owned by the test so that it can change their answers.
struct Rig {
  std::shared_ptr<FakeEngine> primary = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeEngine> secondary = std::make_shared<FakeEngine>();
  std::shared_ptr<FakeEngine> english = std::make_shared<FakeEngine>();
  MixedEngineSettings settings = base();
  // Cleared to pass a null engine, which the constructor allows for pinyin and English. The fake
  // itself stays in the rig, so its tables can still be filled.
  bool with_secondary = true;
  bool with_english = true;

  static MixedEngineSettings base() {
    MixedEngineSettings s;
    // The default of 0 would switch overflow off, and the five-byte cases would never reach the
    // paths they are meant for.
    s.max_code_length = 4;
    return s;
  }
  Rig() {
    secondary->k = EngineKind::pinyin;
    english->k = EngineKind::english;
  }
  // Builds a new engine on each call from the settings as they stand. Change `settings`,
  // `with_secondary` or `with_english` before calling; an engine already built does not see later
  // changes to them.
  MixedEngine engine() const {
    return MixedEngine(primary, with_secondary ? secondary : nullptr, with_english ? english : nullptr, settings);
  }
};

TEST(MixedEngineSettings, ZeroLengthsTakeTheirDefaults) {
  MixSettings mix;
  const MixedEngineSettings s = mixed_engine_settings(mix, 4);
  EXPECT_EQ(s.min_pinyin_length, 2u);
  EXPECT_EQ(s.min_english_length, 3u);
  EXPECT_EQ(s.max_code_length, 4u);
  EXPECT_EQ(s, Rig::base());  // the rest are the configuration defaults
  mix.min_pinyin_length = 5;
  mix.min_english_length = 1;
  mix.show_source_hint = true;
  // Just 0 is replaced: an English length of 1 is kept although it is below the default of 3, and
  // a code length of 0 passes through as "no overflow".
  const MixedEngineSettings t = mixed_engine_settings(mix, 0);
  EXPECT_EQ(t.min_pinyin_length, 5u);
  EXPECT_EQ(t.min_english_length, 1u);
  EXPECT_TRUE(t.show_source_hint);
}

// Pinyin writes its flags through its own struct, while other code reads them through the shared
// CandidateFlag slots. The two numberings have to agree, or one flag would be read as another.
TEST(MixedEngine, PinyinFlagSlotsAreTheOnesReadBesideTheEngine) {
  using pinyin::PinyinFlags;
  struct Case {
    PinyinFlags flags;
    CandidateFlag read;
  };
  for (const Case& c : {Case{{.is_fuzzy = true}, CandidateFlag::is_fuzzy}, Case{{.is_abbrev = true}, CandidateFlag::is_abbrev},
                        Case{{.from_greedy_split = true}, CandidateFlag::from_greedy_split},
                        Case{{.is_completion = true}, CandidateFlag::is_completion},
                        Case{{.is_partial = true}, CandidateFlag::is_partial},
                        Case{{.completion_trusted = true}, CandidateFlag::completion_trusted}}) {
    Candidate x;
    pinyin::set_pinyin_flags(x, c.flags);
    int set = 0;
    // Counts the set slots from 2 to 8. Exactly one may be set, so a flag that lands in the right
    // slot but also sets a neighbour fails.
    for (uint8_t slot = 2; slot <= 8; ++slot) set += flag(x, static_cast<CandidateFlag>(slot)) ? 1 : 0;
    EXPECT_TRUE(flag(x, c.read)) << static_cast<int>(c.read);
    EXPECT_EQ(set, 1) << static_cast<int>(c.read);
    EXPECT_FALSE(flag(x, CandidateFlag::exact_match) || flag(x, CandidateFlag::yielded));
  }
}

TEST(MergeMixedCandidates, ClassOrderAndRepeatedTexts) {
  std::vector<Candidate> list = {py("拼"), ct("工人", "abc"), py("工"), ct("工", "ab"), ct("工", "abx"), en("ab"),
                                 en("abd")};
  // Element 4 is the 工 with code "abx", which is dropped as a repeat of the exact 工. Its own
  // further codes have to move to the survivor along with "abx".
  list[4].other_codes = {"aby"};
  merge_mixed_candidates(list, 10, "ab", "ab");
  // exact code first; other codes and the English word of the input next; pinyin and other
  // English last; the pinyin 工 is the code table's, and its code is not taken over
  EXPECT_THAT(texts(list), ElementsAre("工", "工人", "ab", "拼", "abd"));
  EXPECT_THAT(list[0].other_codes, ElementsAre("abx", "aby"));
  EXPECT_EQ(list[0].source, CandidateSource::code_table);

  // Codes are compared with the input as typed and English words with its lowered form. If "AB"
  // were not matched as typed, C would lose its exact rank and stay behind "ab", which precedes it
  // in the list.
  std::vector<Candidate> upper = {py("p"), en("ab"), ct("C", "AB")};
  merge_mixed_candidates(upper, 10, "AB", "ab");
  EXPECT_THAT(texts(upper), ElementsAre("C", "ab", "p"));
}

TEST(MergeMixedCandidates, PinyinKeepsAFifthOfTheList) {
  auto make = [](int codes, int pinyins) {
    std::vector<Candidate> list;
    // "abc" is not equal to the input "ab", so the codes rank in the middle class: ahead of
    // pinyin, but open to being replaced.
    for (int i = 0; i < codes; ++i) list.push_back(ct(fmt::format("c{}", i), "abc"));
    for (int i = 0; i < pinyins; ++i) list.push_back(py(fmt::format("p{}", i)));
    return list;
  };
  struct Case {
    int codes, pinyins;
    size_t wanted;
    std::vector<std::string> want;
  };
  // The quota is wanted / 5 in whole numbers, so 10 gives 2. With 12 codes and 3 pinyin the first
  // ten places are all codes, and p0 and p1 take over from c8 and c9. With 11 and 1 there is a
  // single pinyin to lift, so only c9 goes.
  const std::vector<Case> cases = {
      // one pinyin among the first 10 of a quota of 2: the next one replaces the last code
      {9, 3, 10, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "p0", "p1"}},
      {12, 3, 10, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "p0", "p1"}},
      {11, 1, 10, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "p0"}},  // fewer to lift
      {8, 3, 10, {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "p0", "p1"}},   // quota met
      {6, 2, 4, {"c0", "c1", "c2", "c3"}},                                        // 4 / 5 = 0
      {2, 1, 4, {"c0", "c1", "p0"}},
  };
  for (const Case& c : cases) {
    auto list = make(c.codes, c.pinyins);
    merge_mixed_candidates(list, c.wanted, "ab", "ab");
    EXPECT_EQ(texts(list), c.want) << c.codes << "+" << c.pinyins << " wanted " << c.wanted;
  }
}

TEST(MarkPinyinSource, PrefixesTheComment) {
  std::vector<Candidate> list = {py("a"), py("b"), ct("c", "x")};
  // Covers both forms of the mark: an empty hint becomes the mark alone, without a separator, and
  // an existing hint is kept behind "|".
  list[1].code_hint = "h";
  list[2].code_hint = "k";
  mark_pinyin_source(list);
  EXPECT_EQ(list[0].code_hint, "拼");
  EXPECT_EQ(list[1].code_hint, "拼|h");
  EXPECT_EQ(list[2].code_hint, "k");
}

TEST(MixedEngine, ShortInputAsksOnlyTheCodeTable) {
  Rig rig;
  // One byte is below both minimum lengths, 2 for pinyin and 3 for English. The table lists the
  // longer code first on purpose: 一, whose code equals the input, must still come out ahead.
  rig.primary->outputs["a"] = listing({ct("工", "aa"), ct("一", "a")});
  rig.secondary->outputs["a"] = listing({py("啊")});
  const auto out = rig.engine().convert("a", 5);
  ASSERT_TRUE(out);
  EXPECT_THAT(texts(out->candidates), ElementsAre("一", "工"));
  EXPECT_THAT(rig.secondary->calls, IsEmpty());
  EXPECT_THAT(rig.english->calls, IsEmpty());
  EXPECT_EQ(out->input, "a");
}

TEST(MixedEngine, NormalPathJoinsTheThreeLists) {
  Rig rig;
  rig.settings.show_source_hint = true;
  ConvertOutput code = listing({ct("工", "abc"), ct("工人", "abcd")});
  code.hints = {ct("提示", "abcd")};
  // The code table and pinyin are asked with the input as typed, while English is asked with
  // "abc"; the keys of the three tables pin that down.
  rig.primary->outputs["ABc"] = code;
  ConvertOutput pinyin = listing({py("拼", 900), py("工")});
  pinyin.input = "ab'c";
  // With two segments the pinyin reading "ab'c" replaces the typed text as the output's input. The
  // single-segment case further down keeps the typed text.
  pinyin.segments = {"ab", "c"};
  rig.secondary->outputs["ABc"] = pinyin;
  rig.english->outputs["abc"] = listing({en("abc")});
  const MixedEngine engine = rig.engine();

  const auto out = engine.convert("ABc", 5);
  ASSERT_TRUE(out);
  // No code equals "ABc"; the English word of the lowered input joins the code-table class, and
  // pinyin's 工 gives way to the code table's.
  EXPECT_THAT(texts(out->candidates), ElementsAre("工", "工人", "abc", "拼"));
  EXPECT_EQ(out->candidates[3].code_hint, "拼");
  EXPECT_EQ(out->candidates[0].code_hint, "");
  EXPECT_EQ(out->input, "ab'c");
  EXPECT_EQ(out->preedit, "ab'c");
  EXPECT_THAT(texts(out->hints), ElementsAre("提示"));
  EXPECT_FALSE(out->is_empty);
  // Whole-input candidates only and no tail prediction, because partial candidates are off by
  // default within the code length. This has to be checked before the convert_opts call below,
  // which adds a second record.
  EXPECT_THAT(rig.secondary->calls, ElementsAre(FakeEngine::Call{"ABc", 5, true, false}));
  EXPECT_THAT(rig.english->calls, ElementsAre(FakeEngine::Call{"abc", 5, std::nullopt, std::nullopt}));
  // Passes the opposite of both switches and expects the same answer, so neither may influence the
  // result.
  EXPECT_EQ(engine.convert_opts("ABc", 5, false, true), out);

  rig.settings.pinyin_partial_candidates = true;
  // Drops the records of the two earlier conversions, so that element 0 is the call made with the
  // new setting.
  rig.secondary->calls.clear();
  rig.secondary->outputs["ABc"].segments = {"abc"};
  const auto one = rig.engine().convert("ABc", 5);
  EXPECT_EQ(rig.secondary->calls.at(0).whole_input_only, false);
  EXPECT_EQ(one->input, "ABc");     // one segment: the typed input
  EXPECT_EQ(one->preedit, "ab'c");  // but the pinyin reading is shown

  // Empty input gives a default output and not an error.
  EXPECT_EQ(rig.engine().convert("", 5), ConvertOutput{});
  // The code table is required, so its error fails the whole conversion. A pinyin error is
  // tolerated: the last expectation still lists the codes and the English word, just without 拼.
  rig.primary->fail = true;
  EXPECT_FALSE(rig.engine().convert("ABc", 5));
  rig.secondary->fail = true;
  rig.primary->fail = false;
  EXPECT_THAT(texts(rig.engine().convert("ABc", 5)->candidates), ElementsAre("工", "工人", "abc"));
}

TEST(MixedEngine, AutoCommitIsWithheldWhilePinyinOrEnglishClaimsTheInput) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> setup;
    bool committed;
  };
  auto quiet_pinyin = [](Rig& r) { r.settings.auto_commit_block_on_pinyin = false; };
  // Turns off the general pinyin block so that the pinyin-word rule alone can withhold the commit.
  // The input is set up as complete pinyin of two syllables, and each case varies the weight, text
  // or covered length.
  auto pinyin_word = [](int32_t weight, std::string text, uint64_t consumed) {
    // Captures by value because the returned function runs after this call's parameters are gone.
    return [=](Rig& r) {
      r.settings.auto_commit_block_on_pinyin = false;
      r.settings.pinyin_word_min_weight = 100;
      r.secondary->complete.insert("abcd");
      r.secondary->syllables["abcd"] = 2;
      r.secondary->outputs["abcd"] = listing({py(text, weight, consumed)});
    };
  };
  // The weight limit is inclusive: with a minimum of 100, a word of weight 100 blocks the commit
  // and one of 99 does not. A word must also have more than one character and cover all four
  // bytes, so 拼 at weight 500 or a 拼音 that consumes 2 bytes leaves the commit alone.
  const std::vector<Case> cases = {
      {"no pinyin engine", [](Rig& r) { r.with_secondary = false; }, true},
      {"nothing from pinyin", [](Rig&) {}, true},
      {"pinyin candidates", [](Rig& r) { r.secondary->outputs["abcd"] = listing({py("拼")}); }, false},
      {"pinyin candidates, blocking off", [&](Rig& r) {
         quiet_pinyin(r);
         r.secondary->outputs["abcd"] = listing({py("拼")});
       }, true},
      {"whole-input pinyin word", pinyin_word(100, "拼音", 0), false},
      {"pinyin word covering all bytes", pinyin_word(100, "拼音", 4), false},
      {"pinyin word too light", pinyin_word(99, "拼音", 0), true},
      {"one-character pinyin", pinyin_word(500, "拼", 0), true},
      {"pinyin word of a part", pinyin_word(500, "拼音", 2), true},
      {"word rule off", [&](Rig& r) {
         pinyin_word(500, "拼音", 0)(r);
         r.settings.block_commit_on_pinyin_word = false;
       }, true},
      {"code prefix is one syllable", [](Rig& r) {
         // There is no pinyin candidate in this case; being one complete syllable is enough to
         // hold the commit back.
         r.secondary->complete.insert("abcd");
         r.secondary->syllables["abcd"] = 1;
       }, false},
      {"English word, English blocking on", [](Rig& r) {
         r.english->outputs["abcd"] = listing({en("abcd")});
         r.settings.auto_commit_block_on_english = true;
       }, false},
      {"English word, English blocking off", [](Rig& r) { r.english->outputs["abcd"] = listing({en("abcd")}); }, true},
      {"text not in the list", [](Rig& r) { r.primary->outputs["abcd"].auto_commit = "别"; }, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    ConvertOutput code = listing({ct("工", "abcd")});
    code.has_auto_commit = true;
    code.auto_commit = "工";
    rig.primary->outputs["abcd"] = code;
    // Runs after the code-table answer is stored, since the last case edits that stored answer.
    c.setup(rig);
    const auto out = rig.engine().convert("abcd", 5);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->has_auto_commit, c.committed) << c.name;
    // The text has to be cleared together with the flag, so no withheld commit text is left in the
    // output.
    EXPECT_EQ(out->auto_commit, c.committed ? "工" : "") << c.name;
  }
}

TEST(MixedEngine, ClearAtMaxWaitsForPinyin) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> setup;
    bool cleared;
  };
  // Having no pinyin candidates is not enough to clear the input: "abcd" may still be the
  // beginning of a pinyin reading, and clearing would throw away what the user is still typing.
  // With the block off, even listed pinyin does not prevent the clear.
  const std::vector<Case> cases = {
      {"no pinyin engine", [](Rig& r) { r.with_secondary = false; }, true},
      {"input is no pinyin", [](Rig&) {}, true},
      {"pinyin candidates", [](Rig& r) { r.secondary->outputs["abcd"] = listing({py("拼")}); }, false},
      {"a pinyin prefix", [](Rig& r) { r.secondary->prefixes.insert("abcd"); }, false},
      {"blocking off", [](Rig& r) {
         r.settings.auto_commit_block_on_pinyin = false;
         r.secondary->outputs["abcd"] = listing({py("拼")});
       }, true},
  };
  for (const Case& c : cases) {
    Rig rig;
    ConvertOutput code;
    code.clear_at_max = true;
    code.is_empty = true;
    rig.primary->outputs["abcd"] = code;
    c.setup(rig);
    EXPECT_EQ(rig.engine().convert("abcd", 5)->clear_at_max, c.cleared) << c.name;
  }
}

TEST(MixedEngine, OverflowPaths) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> setup;
    std::vector<std::string> want;
  };
  // 长 is the code table's answer to all five bytes, 工 its answer to the prefix "abcd". With
  // pinyin-only overflow, 长 shows if the input is a code or begins a longer one. 工 shows if "abcd"
  // is a code, pinyin covers just 4 of the 5 bytes, and the input is neither a pinyin prefix nor
  // an English word. "abcde" precedes 拼 because it equals the input.
  const std::vector<Case> cases = {
      {"pinyin only, no code, pinyin covers all", [](Rig&) {}, {"abcde", "拼"}},
      {"pinyin only, the whole input is a code", [](Rig& r) { r.primary->codes.insert("abcde"); },
       {"长", "abcde", "拼"}},
      {"pinyin only, a longer code exists", [](Rig& r) { r.primary->longer.insert("abcde"); }, {"长", "abcde", "拼"}},
      {"pinyin only, codes read better", [](Rig& r) {
         r.primary->codes.insert("abcd");
         r.secondary->outputs["abcde"] = listing({py("拼", 0, 4)});
       }, {"工", "abcde", "拼"}},
      {"pinyin only, a pinyin prefix reads better", [](Rig& r) {
         r.primary->codes.insert("abcd");
         r.secondary->prefixes.insert("abcde");
         r.secondary->outputs["abcde"] = listing({py("拼", 0, 4)});
       }, {"abcde", "拼"}},
      {"pinyin only, an English word reads better", [](Rig& r) {
         r.primary->codes.insert("abcd");
         r.english->codes.insert("abcde");
         r.secondary->outputs["abcde"] = listing({py("拼", 0, 4)});
       }, {"abcde", "拼"}},
      {"everything, no code", [](Rig& r) { r.settings.pinyin_only_overflow = false; }, {"工", "abcde", "拼"}},
      {"everything, the whole input is a code", [](Rig& r) {
         // With this off the prefix codes are listed without having to win against pinyin, so 工
         // appears even next to 长, which ranks first as the exact code.
         r.settings.pinyin_only_overflow = false;
         r.primary->codes.insert("abcde");
       }, {"长", "工", "abcde", "拼"}},
      {"no pinyin engine", [](Rig& r) { r.with_secondary = false; }, {"长"}},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.primary->outputs["abcd"] = listing({ct("工", "abcd")});
    // 工 is exact for "abcd", the input the code table was asked about, but not for "abcde".
    // Setting the flag here lets the checks below see that it is cleared.
    set_flag(rig.primary->outputs["abcd"].candidates[0], CandidateFlag::exact_match, true);
    rig.primary->outputs["abcde"] = listing({ct("长", "abcde")});
    rig.secondary->outputs["abcde"] = listing({py("拼")});
    rig.english->outputs["abcde"] = listing({en("abcde")});
    c.setup(rig);
    const auto out = rig.engine().convert("abcde", 5);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(texts(out->candidates), c.want) << c.name;
    EXPECT_FALSE(out->has_auto_commit || out->clear_at_max) << c.name;
    // The guard is needed because at(0) throws when pinyin was never asked. Both switches are the
    // reverse of the normal path: partial readings are allowed and the tail is predicted.
    if (rig.with_secondary) {
      EXPECT_EQ(rig.secondary->calls.at(0), (FakeEngine::Call{"abcde", 5, false, true})) << c.name;
    }
    for (const Candidate& x : out->candidates) {
      if (x.text == "工" && rig.settings.pinyin_only_overflow) {
        // Choosing 工 uses up "abcd" and leaves "e" in the composition; a length of 0 would claim
        // all five bytes.
        EXPECT_EQ(x.consumed_len, 4u) << c.name;  // the code prefix is what it commits
        EXPECT_FALSE(flag(x, CandidateFlag::exact_match)) << c.name;
      }
      if (x.source == CandidateSource::code_table && !rig.settings.pinyin_only_overflow) {
        // The flag is set anew against the full input: 长 gains it although the fake never set it,
        // and 工 loses it.
        EXPECT_EQ(flag(x, CandidateFlag::exact_match), x.code == "abcde") << c.name;
      }
    }
  }
}

TEST(MixedEngine, TopCodeSplitWhenTheCodeReadingWins) {
  struct Case {
    std::string name;
    std::function<void(Rig&)> setup;
    bool split;
  };
  // "abcd" is a code and pinyin reads just 4 of the 5 bytes, so the code reading is preferred.
  auto codes_win = [](Rig& r) {
    r.primary->codes.insert("abcd");
    r.secondary->outputs["abcde"] = listing({py("拼", 0, 4)});
  };
  // The code table offers a split in every case, so the outcome shows the mixed engine's decision.
  // A pinyin error counts as finding nothing and lets the split through. The override lets it
  // through even though pinyin reads all five bytes.
  const std::vector<Case> cases = {
      {"pinyin finds nothing", [](Rig& r) { r.secondary->outputs.clear(); }, true},
      // With the defaults pinyin's partial reading must not stop a split the codes win.
      {"pinyin reads a part, the code prefix is a code", codes_win, true},
      {"pinyin reads it all", [](Rig&) {}, false},
      {"pinyin errs", [](Rig& r) { r.secondary->fail = true; }, true},
      {"no pinyin engine", [](Rig& r) { r.with_secondary = false; }, true},
      {"override", [](Rig& r) { r.settings.top_code_override_pinyin = true; }, true},
      {"the code prefix is one syllable", [&](Rig& r) {
         // Starts from a case the codes would win, so that the one-syllable prefix is the sole
         // reason for the refusal.
         codes_win(r);
         r.secondary->complete.insert("abcd");
         r.secondary->syllables["abcd"] = 1;
       }, false},
      {"everything overflows, pinyin found", [](Rig& r) { r.settings.pinyin_only_overflow = false; }, false},
      {"everything overflows, pinyin does not block", [](Rig& r) {
         // In this mode listed pinyin refuses the split by way of the general pinyin block, so
         // turning that block off lets the split through again.
         r.settings.pinyin_only_overflow = false;
         r.settings.auto_commit_block_on_pinyin = false;
       }, true},
      {"an English word, English blocking on", [&](Rig& r) {
         codes_win(r);
         r.settings.auto_commit_block_on_english = true;
         r.english->outputs["abcde"] = listing({en("abcde")});
       }, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.primary->split = std::pair<std::string, std::string>{"工", "e"};
    rig.secondary->outputs["abcde"] = listing({py("拼")});
    c.setup(rig);
    const auto answer = rig.engine().top_code_split("abcde");
    EXPECT_EQ(answer.has_value(), c.split) << c.name;
    if (answer) {
      EXPECT_EQ(*answer, (std::pair<std::string, std::string>{"工", "e"})) << c.name;
    }
  }
  Rig rig;
  // Four bytes do not exceed the code length, so the code table's answer is passed on as it is,
  // even with an empty first half, and pinyin is not asked.
  rig.primary->split = std::pair<std::string, std::string>{"", "x"};
  EXPECT_TRUE(rig.engine().top_code_split("abcd"));  // within the code length: the primary decides
  EXPECT_THAT(rig.secondary->calls, IsEmpty());
}

TEST(MixedEngine, AutoCommitTextHandsTheCodeTableItsOwnCandidates) {
  const std::vector<Candidate> list = {ct("工", "abcd"), py("拼"), en("abcd"), ct("式", "abcd")};
  Rig rig;
  rig.primary->commit = "工";
  // The code table is willing to commit 工, so the refusal comes from the pinyin candidate in the
  // list.
  EXPECT_EQ(rig.engine().auto_commit_text("abcd", list), std::nullopt);  // pinyin is listed
  rig.settings.auto_commit_block_on_pinyin = false;
  EXPECT_EQ(rig.engine().auto_commit_text("abcd", list), "工");
  // Pinyin and English candidates are taken out and the order of the codes is kept, so the code
  // table judges uniqueness or rank on its own entries.
  EXPECT_THAT(rig.primary->commit_asked.back(), ElementsAre("工", "式"));
  // The pinyin block is still off here, so the English candidate alone causes the refusal.
  rig.settings.auto_commit_block_on_english = true;
  EXPECT_EQ(rig.engine().auto_commit_text("abcd", list), std::nullopt);
}

TEST(MixedEngine, ForwardsToItsEngines) {
  Rig rig;
  rig.primary->dicts = {"sym"};
  rig.secondary->dicts = {"extra"};
  rig.english->dicts = {"en"};
  rig.primary->charset = config::CodeCharset::resolve("a-y", "", "t");
  MixedEngine engine = rig.engine();
  EXPECT_EQ(engine.kind(), EngineKind::mixed);
  // Compares addresses: the character set belongs to the code table's engine and is lent, not
  // copied.
  EXPECT_EQ(engine.code_chars(), &rig.primary->charset);
  EXPECT_EQ(engine.max_code_length(), 0u);
  EXPECT_TRUE(engine.set_dict_enabled("sym", true));
  // The code table does not know "extra", so the true result has to come from the pinyin engine.
  EXPECT_TRUE(engine.set_dict_enabled("extra", false));
  // English knows "en", yet the answer is false: the switch goes to the code table and pinyin, not
  // to English.
  EXPECT_FALSE(engine.set_dict_enabled("en", true));
  EXPECT_THAT(rig.english->switched, IsEmpty());
  engine.reset();
  EXPECT_EQ(rig.primary->resets, 1);
  EXPECT_EQ(rig.secondary->resets, 1);
  // Resetting without a pinyin engine must not touch the null pointer. The code table's count
  // reaches 2 because both engines share the same fake.
  rig.with_secondary = false;
  rig.engine().reset();
  EXPECT_EQ(rig.primary->resets, 2);
}

}  // namespace
}  // namespace kavelune::engine::mixed
