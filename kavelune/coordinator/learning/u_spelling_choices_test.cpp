// The user's choices over a pinyin ü typed "lve" or "lue" ("nve" or "nue"): a selection count,
// a pinned or hidden candidate and a known or learned word kept under one spelling hold typing
// the other, and a new choice goes to the record already kept, over the shipped pinyin scheme
// and the real store, keys through the bridge's dispatcher.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/menu/candidate_ops.h"
#include "kavelune/store/store.h"

// A namespace of its own: the test program is built in unity files.
namespace kavelune::coordinator::learning::u_choices {
namespace {

using namespace coordinator::testing;

constexpr std::string_view kPinyin = "pinyin";
constexpr uint32_t kEscapeVk = 0x1B;

// `code` with its ü letter U written `u`.
std::string spelt(std::string_view code, char u) {
  std::string out(code);
  std::replace(out.begin(), out.end(), 'U', u);
  return out;
}

std::vector<std::string> shown_texts(Typist& t) {
  std::vector<std::string> out;
  for (const Candidate& c : t.core().input_snapshot().candidates) out.push_back(c.text);
  return out;
}

// The candidate menu's operation (0 to the top, 3 delete) on a row of the list shown.
void candidate_op(Typist& t, uint8_t op, size_t row) {
  CoreAccess::with_input(
      t.core(), [&](InputState& s, const ConfigBundle& cfg) { menu::run_candidate_op(t.core(), s, cfg, op, row); });
}

std::vector<store::FreqRow> freq_rows(store::Store& s, std::string_view text) {
  std::vector<store::FreqRow> out;
  EXPECT_TRUE(s.visit_freq(kPinyin, "", [&](const store::FreqRow& r) {
    if (r.text == text) out.push_back(r);
    return true;
  }));
  return out;
}

std::vector<std::string> shadow_codes(store::Store& s) {
  std::vector<std::string> out;
  const auto records = s.list_shadow(kPinyin);
  EXPECT_TRUE(records);
  if (records) {
    for (const auto& [code, record] : *records) out.push_back(code);
  }
  return out;
}

CommitSegment choice_segment(std::string code, std::string text, uint64_t mask) {
  return CommitSegment{code, code, std::move(text), 2, mask};
}

// One ü syllable of the shipped dictionary (which spells it "lue", "nue") and its first two
// candidates.
struct Syllable {
  std::string_view code;
  std::string_view first, second;
  // A word of it in two parts, the syllable then the rest.
  std::string_view word_code, word, head, tail_code, tail;
  uint64_t word_mask;
};
constexpr Syllable kSyllables[] = {
    {"lUe", "略", "掠", "lUeduo", "掠夺", "掠", "duo", "夺", 0b1001},
    {"nUe", "虐", "疟", "nUedai", "虐待", "虐", "dai", "待", 0b1001},
};

enum class Choice { freq, pin, hide, user_word, temp_word };
constexpr std::string_view kChoiceNames[] = {"selection count", "pin", "hide", "user word", "temporary word"};

config::Config choices_config() {
  config::Config c = shipped_config("pinyin_simp");
  c.schema.pinyin.frequency.enabled = true;
  c.schema.pinyin.auto_learn.enabled = true;
  return c;
}

TEST(USpellingChoices, KeptUnderOneSpellingHoldTypingEither) {
  auto t = Typist::open(choices_config());
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  store::Store& s = *CoreAccess::store(t->core());
  for (const Choice choice : {Choice::freq, Choice::pin, Choice::hide, Choice::user_word, Choice::temp_word}) {
    for (const Syllable& y : kSyllables) {
      for (const char stored : {'v', 'u'}) {
        for (const char typed : {'v', 'u'}) {
          // Each case over pinyin user data of its own.
          t->press(kEscapeVk);
          ASSERT_TRUE(s.clear_freq(kPinyin) && s.clear_shadow(kPinyin) && s.clear_user_words(kPinyin) &&
                      s.clear_temp_words(kPinyin));
          const std::string kept = spelt(y.code, stored);
          const std::string keys = spelt(y.code, typed);
          const std::string where =
              fmt::format("{} kept under {}, typed {}", kChoiceNames[static_cast<size_t>(choice)], kept, keys);
          const auto list = [&] {
            t->press(kEscapeVk);
            t->type(keys);
            return shown_texts(*t);
          };
          switch (choice) {
            case Choice::freq: {
              // Chosen three times typing the kept spelling, then once more typing either.
              for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.record_freq(kPinyin, kept, y.second)) << where;
              const auto shown = list();
              ASSERT_FALSE(shown.empty()) << where;
              EXPECT_EQ(shown.front(), y.second) << where;
              t->press('1');
              const auto rows = freq_rows(s, y.second);
              ASSERT_EQ(rows.size(), 1u) << where;
              EXPECT_EQ(rows[0].code, kept) << where;
              EXPECT_EQ(rows[0].count, 4u) << where;
              break;
            }
            case Choice::pin: {
              ASSERT_TRUE(s.pin_candidate(kPinyin, kept, y.second, std::nullopt, 0)) << where;
              auto shown = list();
              ASSERT_GE(shown.size(), 2u) << where;
              EXPECT_EQ(shown[0], y.second) << where;
              EXPECT_EQ(shown[1], y.first) << where;
              // Pinning the other one typing either spelling adds it to the kept record.
              candidate_op(*t, 0, 1);
              shown = list();
              ASSERT_GE(shown.size(), 2u) << where;
              EXPECT_EQ(shown[0], y.first) << where;
              EXPECT_EQ(shown[1], y.second) << where;
              EXPECT_EQ(shadow_codes(s), std::vector<std::string>{kept}) << where;
              break;
            }
            case Choice::hide: {
              ASSERT_TRUE(s.hide_candidate(kPinyin, kept, y.first)) << where;
              auto shown = list();
              ASSERT_FALSE(shown.empty()) << where;
              EXPECT_EQ(std::count(shown.begin(), shown.end(), y.first), 0) << where;
              // Hiding the new first one typing either spelling adds it to the kept record.
              const std::string next = shown.front();
              candidate_op(*t, 3, 0);
              shown = list();
              EXPECT_EQ(std::count(shown.begin(), shown.end(), y.first), 0) << where;
              EXPECT_EQ(std::count(shown.begin(), shown.end(), next), 0) << where;
              EXPECT_EQ(shadow_codes(s), std::vector<std::string>{kept}) << where;
              break;
            }
            case Choice::user_word:
            case Choice::temp_word: {
              const std::string word_kept = spelt(y.word_code, stored);
              if (choice == Choice::user_word) {
                ASSERT_TRUE(s.add_user_word(kPinyin, word_kept, y.word, 1000, y.word_mask)) << where;
              } else {
                ASSERT_TRUE(s.learn_temp_word(kPinyin, word_kept, y.word, 800, y.word_mask)) << where;
              }
              // The word composed from its two parts, the first typed the other way or the same.
              InputState state;
              state.mode_list = {choice_segment(keys, std::string(y.head), 1),
                                 choice_segment(std::string(y.tail_code), std::string(y.tail), 1)};
              (void)t->learning().learning->auto_learn(state, {});
              const std::string word_typed = spelt(y.word_code, typed);
              const auto temps_typed = s.lookup_temp_words(kPinyin, word_typed);
              const auto temps_kept = s.lookup_temp_words(kPinyin, word_kept);
              ASSERT_TRUE(temps_typed && temps_kept) << where;
              if (choice == Choice::user_word) {
                EXPECT_TRUE(temps_typed->empty() && temps_kept->empty()) << where << ": learned again";
              } else {
                ASSERT_EQ(temps_kept->size(), 1u) << where;
                EXPECT_EQ((*temps_kept)[0].count, 2u) << where;
                if (word_typed != word_kept) {
                  EXPECT_TRUE(temps_typed->empty()) << where << ": a second record";
                }
              }
              break;
            }
          }
        }
      }
    }
  }
}

// Letters that only look like the ü syllable are two syllables, nv er (女儿) against nu er: a
// choice kept under one never stands for the other.
TEST(USpellingChoices, TwoSyllablesStayApart) {
  auto t = Typist::open(choices_config());
  if (!t) GTEST_SKIP() << engine::testing::kNoShippedData;
  store::Store& s = *CoreAccess::store(t->core());
  ASSERT_TRUE(s.record_freq(kPinyin, "nver", "女儿"));
  ASSERT_TRUE(s.hide_candidate(kPinyin, "nver", "女儿"));
  ASSERT_TRUE(s.add_user_word(kPinyin, "nver", "女儿", 1000, 0));
  const std::vector<store::FreqKey> key{{kPinyin, "nuer", "女儿"}};
  EXPECT_EQ(s.get_freqs(key).value(), std::vector<std::optional<store::FreqValue>>{std::nullopt});
  EXPECT_EQ(s.get_shadow(kPinyin, "nuer").value(), std::nullopt);
  ASSERT_TRUE(s.record_freq(kPinyin, "nuer", "女儿"));
  ASSERT_TRUE(s.hide_candidate(kPinyin, "nuer", "努尔"));
  EXPECT_EQ(freq_rows(s, "女儿").size(), 2u);
  EXPECT_EQ(shadow_codes(s), (std::vector<std::string>{"nuer", "nver"}));
  InputState state;
  state.mode_list = {choice_segment("nu", "女", 1), choice_segment("er", "儿", 1)};
  EXPECT_TRUE(t->learning().learning->auto_learn(state, {}));
  EXPECT_EQ(s.lookup_temp_words(kPinyin, "nuer")->size(), 1u);
}

}  // namespace
}  // namespace kavelune::coordinator::learning::u_choices
