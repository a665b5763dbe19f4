// Pairs and smart symbols in both modes, association, automatic learning and phrases, and word
// codes, over the shipped schemes and the real store; keys go through the bridge's dispatcher.
#include <gtest/gtest.h>

#include <fstream>

#include "kavelune/coordinator/assembly/make_coordinator.h"
#include "kavelune/coordinator/coordinator_testing.h"
#include "kavelune/coordinator/core_access.h"
#include "kavelune/coordinator/host/host_testing.h"
#include "kavelune/coordinator/host/host_state.h"
#include "kavelune/coordinator/learning/learning.h"
#include "kavelune/coordinator/menu/menu_feature.h"
#include "kavelune/engine/engine_manager.h"
#include "kavelune/store/store.h"

namespace kavelune::coordinator::learning {
namespace {

using namespace coordinator::testing;
using bridge::InsertText;
using bridge::InsertTextWithCursor;
using bridge::MoveCursorRight;
using bridge::PassThrough;
using Clock = std::chrono::steady_clock;

// A clock the test moves by hand.
struct ManualClock {
  // Held through a shared pointer, so copies of the clock and each function from fn() see one
  // time. That is also why advance() can be const: it changes the time pointed to, not the
  // pointer.
  std::shared_ptr<Clock::time_point> at = std::make_shared<Clock::time_point>(Clock::now());
  std::function<Clock::time_point()> fn() const {
    // The lambda keeps its own shared pointer, so the core may go on asking for the time even
    // after the ManualClock is gone.
    return [at = at] { return *at; };
  }
  void advance(std::chrono::milliseconds ms) const { *at += ms; }
};

// The clock is handed over once, at opening. Later advance() calls still reach the core because
// both sides hold the same time point.
std::unique_ptr<Typist> open_learning_test(config::Config c, const ManualClock& clock) {
  return Typist::open(std::move(c), true, {}, clock.fn());
}

// GTEST_SKIP returns from the enclosing function, so this belongs directly in a test body. Used
// inside a loop it ends the whole test, not just the current round.
#define OR_SKIP(t) \
  if (!(t)) GTEST_SKIP() << engine::testing::kNoShippedData

// One key down and up with the character the host reports before the caret.
bridge::Bytes press_after(Typist& t, uint32_t vk, uint32_t mods, char16_t preceding) {
  // Type 0 is key down and 1 is key up. The preceding character travels in the upper 16 bits of
  // the last field: u'3' (0x33) is sent as 0x00330000.
  const auto key = [&](uint8_t type) {
    const bridge::Bytes payload = bridge::testing::Payload()
                                      .u32(vk)
                                      .u32(0)
                                      .u32(mods)
                                      .u8(type)
                                      .u8(0)
                                      .u32(static_cast<uint32_t>(preceding) << 16);
    // A command without a reply becomes empty bytes, so callers compare bytes and need not handle
    // a missing value.
    return bridge::dispatch_command(t.core(), bridge::command::kKeyEvent, false, payload, 1, 0, nullptr)
        .value_or(bridge::Bytes{});
  };
  bridge::Bytes down = key(0);
  // The release is sent so that the core sees a complete keystroke, but its reply is dropped; the
  // expectations concern the key down.
  key(1);
  return down;
}

struct Key {
  uint32_t vk;
  uint32_t mods = 0;
};
// Virtual key codes, not characters: digits and capital letters equal their ASCII codes, while
// 0xDB, 0xDD and 0xDE are the [, ] and quote keys of a US layout. The parentheses and the double
// quote therefore need Shift.
constexpr Key kOpenParen{'9', kShift}, kCloseParen{'0', kShift}, kOpenBracket{0xDB}, kCloseBracket{0xDD},
    kDoubleQuote{0xDE, kShift}, kLetterA{'A'}, kDigit1{'1'};

TEST(Pairing, PairsOpenAndJumpOutInBothModes) {
  // replies[i] answers keys[i], so both lists must have the same length; the loop below indexes
  // replies by the key's position without checking.
  struct Case {
    const char* name;
    bool chinese;
    bool full_width;
    std::vector<Key> keys;
    std::vector<bridge::KeyAction> replies;
  };
  // A jump needs the closer to match the open pair. After "【】" a "）" does not match, so it is
  // inserted and the stack is emptied; the "】" that follows finds nothing to jump over and is
  // inserted too. The double quote opens and closes with the same key, and in English mode it
  // always opens a new pair.
  const std::vector<Case> cases = {
      {"chinese paren", true, false, {kOpenParen, kCloseParen},
       {InsertTextWithCursor{"（）", 1}, MoveCursorRight{1}}},
      {"chinese bracket", true, false, {kOpenBracket, kCloseBracket},
       {InsertTextWithCursor{"【】", 1}, MoveCursorRight{1}}},
      {"chinese wrong closer empties the stack", true, false, {kOpenBracket, kCloseParen, kCloseBracket},
       {InsertTextWithCursor{"【】", 1}, InsertText{"）", std::nullopt, false, true, false},
        InsertText{"】", std::nullopt, false, true, false}}},
      {"english paren", false, false, {kOpenParen, kCloseParen}, {InsertTextWithCursor{"()", 1}, MoveCursorRight{1}}},
      {"english quotes never jump out", false, false, {kDoubleQuote, kDoubleQuote},
       {InsertTextWithCursor{"\"\"", 1}, InsertTextWithCursor{"\"\"", 1}}},
      {"english wrong closer empties the stack", false, false, {kOpenBracket, kCloseParen, kCloseBracket},
       {InsertTextWithCursor{"[]", 1}, InsertText{")", std::nullopt, false, false, false},
        InsertText{"]", std::nullopt, false, false, false}}},
      {"english letters and digits pass", false, false, {kLetterA, kDigit1}, {PassThrough{}, PassThrough{}}},
      {"english full width", false, true, {kOpenParen, kCloseParen},
       {InsertTextWithCursor{"（）", 1}, MoveCursorRight{1}}},
      {"english full-width letter", false, true, {kLetterA}, {InsertText{"ａ", std::nullopt, false, false, false}}},
  };
  for (const Case& c : cases) {
    config::Config cfg = shipped_config("pinyin_simp");
    cfg.input.default_.chinese_mode = c.chinese;
    cfg.input.default_.full_width = c.full_width;
    // A new core for each case, so an open pair left by one case cannot turn the next case's
    // closer into a jump.
    auto t = Typist::open(cfg);
    OR_SKIP(t);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(t->press(c.keys[i].vk, c.keys[i].mods), wire(c.replies[i])) << c.name << " key " << i;
    }
  }
}

TEST(Pairing, EnglishPairingFollowsItsSwitchAndTheStackOwner) {
  // Two cores differ only in the English pairing switch. With it off the key passes through, and
  // with it on the second core records who owns the stack.
  config::Config cfg = shipped_config("pinyin_simp");
  cfg.input.default_.chinese_mode = false;
  cfg.input.auto_pair.english = false;
  auto off = Typist::open(cfg);
  OR_SKIP(off);
  // Not taken at all: the application types it.
  EXPECT_EQ(off->press(kOpenParen.vk, kOpenParen.mods), wire(PassThrough{}));

  cfg.input.auto_pair.english = true;
  auto t = Typist::open(cfg);
  // The token must be set before the first press, because that press fixes the owner.
  t->push().set_active_token(7);
  t->press(kOpenParen.vk, kOpenParen.mods);
  t->push().set_active_token(9);
  t->press(kOpenBracket.vk, kOpenBracket.mods);
  // The owner is the client focused when the first pair was typed.
  CoreAccess::with_pairs(t->core(), [](PairStack& p) {
    // The second pair was typed under token 9, yet the owner stays 7, and both rows are still
    // there: a later pair neither takes over the stack nor clears it.
    EXPECT_EQ(p.owner, 7u);
    EXPECT_EQ(p.rows.size(), 2u);
  });
}

// A core whose focused application is "editor.exe", with an auto-pair rule for it when given.
struct RuledCore {
  // Declared before the core, so it is destroyed after it: this struct lets go of the core before
  // the folder with its user and local data is removed.
  kavelune::testing::TempDir dir;
  std::shared_ptr<Coordinator> core;
  // The same number has to appear in the focus token, in the dispatcher's client argument and in
  // the process-name lookup, or the rule for "editor.exe" is not found.
  static constexpr uint32_t kPid = 4242;

  // Runs both halves of a command: the dispatch that makes the reply, then the work that follows
  // it, with the same payload and process id. The reply is kept aside meanwhile and returned last.
  bridge::Bytes send(uint16_t command, bridge::ByteView payload) {
    auto reply = bridge::dispatch_command(*core, command, false, payload, 1, kPid, nullptr);
    bridge::run_after_reply(*core, command, payload, kPid);
    return reply.value_or(bridge::Bytes{});
  }
  // Sends key down and key up like press_after, but through send(), so the work after the reply
  // runs too and the process id is the ruled one. The preceding character is always 0.
  bridge::Bytes press(Key k) {
    bridge::Bytes down = send(bridge::command::kKeyEvent, bridge::testing::Payload().u32(k.vk).u32(0).u32(k.mods).u8(0).u8(0).u32(0));
    send(bridge::command::kKeyEvent, bridge::testing::Payload().u32(k.vk).u32(0).u32(k.mods).u8(1).u8(0).u32(0));
    return down;
  }
};
// Returns null when the shipped resources cannot be had, which lets callers use OR_SKIP on it just
// as on a Typist. An empty auto_pair still installs the rule, only without a say on pairing.
std::unique_ptr<RuledCore> open_ruled(config::Config c, std::optional<bool> auto_pair) {
  auto r = std::make_unique<RuledCore>();
  const auto res = engine::testing::shared_shipped_resources("pinyin_table", {"pinyin_simp.dict.yaml"});
  if (!res) return nullptr;
  config::AppCompatRule rule;
  rule.process = "editor.exe";
  rule.auto_pair = auto_pair;
  CoordinatorParts parts;
  parts.config = std::move(c);
  parts.system_data_dir = *res;
  parts.user_data_dir = r->dir.path() / "user";
  parts.local_data_dir = r->dir.path() / "local";
  parts.app_rules = config::AppCompat::merge({rule}, {});
  parts.desktop = std::make_shared<host::FakeDesktop>();
  // Just the one process id has a name; any other gives an empty string, so the rule cannot match
  // by accident.
  parts.process_names = [](uint32_t pid) { return pid == RuledCore::kPid ? std::string("editor.exe") : std::string(); };
  // Time stands still at a fixed point, so nothing in these cases can depend on how long the test
  // runs.
  parts.clock = [] { return Clock::time_point{} + std::chrono::hours(1); };
  r->core = make_coordinator(std::move(parts));
  learning::install(*r->core);
  // The client token carries the process id in its upper 32 bits and 1 in the lower half.
  const uint64_t token = (uint64_t{RuledCore::kPid} << 32) | 1;
  // Focus has to arrive before the first key: it makes the client current, and the test then
  // checks that the application rule belongs to this process id.
  r->send(bridge::command::kFocusGained,
          bridge::testing::Payload().i32(0).i32(0).i32(0).i32(0).i32(0).u64(token).u64(0).u8(0).u8(0).u8(1).u8(0));
  return r;
}

TEST(Pairing, TheApplicationsRuleCanOnlySwitchPairingOff) {
  struct Case {
    const char* name;
    bool chinese_mode;
    std::optional<bool> rule;  // none: the rule follows the global switches
    bool global;
    bridge::KeyAction reply;
  };
  // Pairing needs the global switch on and a rule that does not say off. Rule on with global off
  // still types "（" alone, so a rule can take pairing away but cannot grant it.
  const std::vector<Case> cases = {
      {"chinese, rule off", true, false, true, InsertText{"（", std::nullopt, false, true, false}},
      {"chinese, rule follows, global on", true, std::nullopt, true, InsertTextWithCursor{"（）", 1}},
      {"chinese, rule follows, global off", true, std::nullopt, false,
       InsertText{"（", std::nullopt, false, true, false}},
      {"chinese, rule on, global on", true, true, true, InsertTextWithCursor{"（）", 1}},
      {"chinese, rule on does not override global off", true, true, false,
       InsertText{"（", std::nullopt, false, true, false}},
      // Taken as a pair character, but typed alone.
      {"english, rule off", false, false, true, InsertText{"(", std::nullopt, false, false, false}},
      {"english, rule follows, global on", false, std::nullopt, true, InsertTextWithCursor{"()", 1}},
  };
  for (const Case& c : cases) {
    config::Config cfg = shipped_config("pinyin_simp");
    // Narrowed to the one scheme whose dictionary open_ruled() asks for.
    cfg.schema.available = {"pinyin_simp"};
    cfg.input.default_.chinese_mode = c.chinese_mode;
    cfg.input.auto_pair.chinese = cfg.input.auto_pair.english = c.global;
    auto t = open_ruled(cfg, c.rule);
    OR_SKIP(t);
    // Checked before the key, because the rows where the rule has no effect would give the same
    // reply if the focused application had never been recognised.
    EXPECT_EQ(CoreAccess::app_rule(*t->core).pid, RuledCore::kPid) << c.name;
    EXPECT_EQ(t->press(kOpenParen), wire(c.reply)) << c.name;
  }
}

// Smart symbols switched on with the given method. The time-out is passed on as it is, including
// 0, which the feature itself reads as 500 ms.
config::Config smart_config(config::SmartMethod method, int32_t timeout_ms = 500) {
  config::Config c = shipped_config("pinyin_simp");
  c.input.symbol.smart_mode = true;
  c.input.symbol.smart_method = method;
  c.input.symbol.smart_timeout_ms = timeout_ms;
  return c;
}

constexpr uint32_t kPeriodKey = 0xBE, kCommaKey = 0xBC;

TEST(SmartSymbol, ASecondPressWithinTheTimeoutGivesTheOtherForm) {
  // One clock serves both rounds and is never set back; that does no harm, as only the time
  // between two presses of the same core matters.
  ManualClock clock;
  for (int32_t timeout : {500, 0}) {  // 0 counts as 500
    auto t = open_learning_test(smart_config(config::SmartMethod::delete_replace, timeout), clock);
    OR_SKIP(t);
    EXPECT_EQ(t->press(kPeriodKey), commit_reply("。"));
    // One millisecond inside the window of 500, so the second press still deletes the one
    // committed character and puts "." in its place.
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(t->press(kPeriodKey), wire(bridge::ReplaceBackward{1, "."}));
    // A third press starts over; after the time-out the second commits the same form again.
    EXPECT_EQ(t->press(kPeriodKey), commit_reply("。"));
    // Exactly 500 ms is already too late: the window covers waits below the time-out, not equal to
    // it.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(t->press(kPeriodKey), commit_reply("。"));
  }
}

TEST(SmartSymbol, AfterADigitTheFirstPressStaysAscii) {
  // This clock never moves, so a second press that commits instead of replacing does so because of
  // the reported character and not because of the time-out.
  ManualClock clock;
  auto t = open_learning_test(smart_config(config::SmartMethod::delete_replace), clock);
  OR_SKIP(t);
  // The digit swaps the two forms: the first press gives "." and the second replaces it with "。".
  // For the second press the host must report '.', the character just committed, before the caret.
  EXPECT_EQ(press_after(*t, kPeriodKey, 0, u'3'), commit_reply("."));
  EXPECT_EQ(press_after(*t, kPeriodKey, 0, u'.'), wire(bridge::ReplaceBackward{1, "。"}));
  // The caret moved: the host reports another character before it, so the key commits.
  EXPECT_EQ(press_after(*t, kCommaKey, 0, u'3'), commit_reply(","));
  EXPECT_EQ(press_after(*t, kCommaKey, 0, u'x'), commit_reply("，"));
  // Not a character of smart_list: Chinese even after a digit.
  EXPECT_EQ(press_after(*t, 0xBA, 0, u'3'), commit_reply("；"));
}

TEST(SmartSymbol, HoldCompositionHoldsTheSymbolAloneOrBehindTheComposition) {
  ManualClock clock;
  config::Config c = smart_config(config::SmartMethod::hold_composition);
  // Puts the opening parenthesis on the list of smart characters, so that the last press shows
  // pairing keeping it from arming, not its absence from the list.
  c.input.symbol.smart_chars += "（";
  auto t = open_learning_test(c, clock);
  OR_SKIP(t);
  EXPECT_EQ(t->press(kCommaKey), wire(bridge::HoldComposition{"，", 500}));
  // The held symbol is not yet committed text, so the other form replaces the held one instead of
  // deleting backward.
  EXPECT_EQ(t->press(kCommaKey), wire(bridge::CommitReplacingHeld{",", true}));
  // With a composition the key road commits it and holds the symbol behind it.
  t->type("nihao");
  EXPECT_EQ(t->press(kCommaKey), wire(bridge::CommitAndHoldComposition{"你好", "，", 500}));
  // Read between the two presses: the state must be armed with "，" pending here, or the next reply
  // could not show the pending symbol being sent out ahead of the pair.
  const SmartSymbolState held = t->learning().punct->state_for_test();
  EXPECT_TRUE(held.armed);
  EXPECT_EQ(held.pending, "，");
  // A pair's opening character never arms while Chinese pairing is on; the pending symbol goes
  // out in front of it.
  EXPECT_EQ(t->press(kOpenParen.vk, kOpenParen.mods), wire(InsertTextWithCursor{"，（）", 1}));
  EXPECT_FALSE(t->learning().punct->state_for_test().armed);
  EXPECT_FALSE(t->learning().punct->state_for_test().pending);
}

// The character path's hold-composition step: while composing, the hold method's first press
// commits the composition and holds the symbol; without it (or not armed) the key commits with
// the composition.
TEST(SmartSymbol, TheKeyRoadCommitsAndHoldsWhenArmedWhileComposing) {
  // The parts of a step happen in the order of its fields: letters, key, wait. A wait therefore
  // lies between this step's key and the next step. A step with a key must also have a reply,
  // since the loop dereferences it.
  struct Step {
    std::string_view letters;  // typed first
    uint32_t vk = 0;           // then this key, unless 0
    std::chrono::milliseconds wait{0};  // then the clock moves
    std::optional<bridge::KeyAction> reply = std::nullopt;  // of the key
  };
  struct Case {
    const char* name;
    bool smart_mode;
    config::SmartMethod method;
    int32_t timeout_ms;
    std::vector<Step> steps;
  };
  using bridge::CommitAndHoldComposition;
  using bridge::CommitReplacingHeld;
  // Composition and comma go out in one insertion. Both cases without a hold expect exactly this.
  const InsertText plain{"你好，", std::nullopt, false, true, false};
  const auto hold = config::SmartMethod::hold_composition;
  // The second key shows what became of the held "，". After 100 ms it goes out in front as "，。";
  // after the full 500 ms it is no longer the core's to send, so just "。" is held. Typing "ni"
  // ends the wait even with no time passed, and the next reply carries only "你" and the new
  // symbol.
  const std::vector<Case> cases = {
      {"armed and pending: commit and hold, then the other form", true, hold, 500,
       {{"nihao", kCommaKey, {}, CommitAndHoldComposition{"你好", "，", 500}},
        {"", kCommaKey, {}, CommitReplacingHeld{",", true}}}},
      {"the hold lasts the configured time-out", true, hold, 300,
       {{"nihao", kCommaKey, {}, CommitAndHoldComposition{"你好", "，", 300}}}},
      {"a time-out of 0 holds for 500 ms", true, hold, 0,
       {{"nihao", kCommaKey, {}, CommitAndHoldComposition{"你好", "，", 500}}}},
      {"another symbol within the time-out commits the held one first", true, hold, 500,
       {{"nihao", kCommaKey, std::chrono::milliseconds(100), CommitAndHoldComposition{"你好", "，", 500}},
        {"", kPeriodKey, {}, InsertText{"，。", std::nullopt, false, true, false}}}},
      {"after the time-out the application has committed it", true, hold, 500,
       {{"nihao", kCommaKey, std::chrono::milliseconds(500), CommitAndHoldComposition{"你好", "，", 500}},
        {"", kPeriodKey, {}, bridge::HoldComposition{"。", 500}}}},
      {"a new composition ends the wait", true, hold, 500,
       {{"nihao", kCommaKey, {}, CommitAndHoldComposition{"你好", "，", 500}},
        {"ni", kPeriodKey, {}, CommitAndHoldComposition{"你", "。", 500}}}},
      {"not armed: commits with the composition", false, hold, 500, {{"nihao", kCommaKey, {}, plain}}},
      {"replace method: commits with the composition", true, config::SmartMethod::delete_replace, 500,
       {{"nihao", kCommaKey, {}, plain}}},
  };
  for (const Case& c : cases) {
    // Clock and core are new for each case, so no armed symbol carries over.
    ManualClock clock;
    config::Config cfg = smart_config(c.method, c.timeout_ms);
    cfg.input.symbol.smart_mode = c.smart_mode;
    auto t = open_learning_test(cfg, clock);
    OR_SKIP(t);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      t->type(step.letters);
      if (step.vk) { EXPECT_EQ(t->press(step.vk), wire(*step.reply)) << c.name << " step " << i; }
      clock.advance(step.wait);
    }
  }
}

TEST(SmartSymbol, AKeyThatCommittedNothingIsNeverReplaced) {
  // A code table that does not commit its code with punctuation eats the key while composing.
  ManualClock clock;
  config::Config c = smart_config(config::SmartMethod::delete_replace);
  c.schema.active = "wubi86";
  // With this off, punctuation does not push out the code being typed, so the comma is consumed
  // while "a" is still composing.
  c.schema.codetable.punct_commit = false;
  auto t = open_learning_test(c, clock);
  OR_SKIP(t);
  t->type("a");
  EXPECT_EQ(t->press(kCommaKey), wire(bridge::Consumed{}));
  // No time has passed since the first comma. Had that press armed the replacement, this one would
  // delete a character in the application that the key never put there.
  EXPECT_EQ(t->press(kCommaKey), wire(bridge::Consumed{}));
}

// The first press gives "." from the custom mapping and the second swaps it for the Chinese form,
// the reverse of the order in Chinese mode.
TEST(SmartSymbol, EnglishModeReplacesItsPunctuation) {
  ManualClock clock;
  config::Config c = shipped_config("pinyin_simp");
  c.input.default_.chinese_mode = false;
  c.input.symbol.english_mode = true;
  c.input.punct.custom_enabled = true;
  c.input.punct.custom_mappings["."] = {"", "", "", "."};
  auto t = open_learning_test(c, clock);
  OR_SKIP(t);
  EXPECT_EQ(t->press(kPeriodKey), wire(InsertText{".", std::nullopt, false, false, false}));
  EXPECT_EQ(t->press(kPeriodKey), wire(bridge::ReplaceBackward{1, "。"}));
}

// Smart association with punctuation offers on. A hide_after_ms of 0 arms no timer, and the list
// then stays until a key ends it.
config::Config assoc_config(std::string_view active, uint64_t hide_after_ms) {
  config::Config c = shipped_config(active);
  c.input.association.kind = "smart";
  c.input.association.punct = true;
  c.input.association.hide_after_ms = hide_after_ms;
  return c;
}

TEST(Association, ShownAfterACommitAndHiddenByKeyOrTimer) {
  ManualClock clock;
  auto t = open_learning_test(assoc_config("pinyin_simp", 5000), clock);
  OR_SKIP(t);
  AssociationFeature& assoc = *t->learning().association;
  t->type("zhongguo");
  // When there is something to offer, the commit is followed by a deferred composition of a single
  // space; without offers the reply is a plain commit, as the provider test shows.
  EXPECT_EQ(t->press(' '), wire(bridge::CommitThenDeferComposition{"中国", " ", 150}));
  InputState s = t->core().input_snapshot();
  ASSERT_FALSE(s.candidates.empty());
  EXPECT_TRUE(is_association_list(s));
  // Longer words continue the commit and commit only their rest.
  const Candidate& first = s.candidates.front();
  EXPECT_TRUE(first.text.starts_with("中国"));
  ASSERT_TRUE(first.output_text);
  EXPECT_EQ(first.text, "中国" + *first.output_text);

  // The timer fires only when its time has come.
  clock.advance(std::chrono::milliseconds(4999));
  // The deadline is inclusive: at 4999 ms nothing is due, and at exactly 5000 ms the timer fires.
  EXPECT_FALSE(assoc.fire_due_timer());
  clock.advance(std::chrono::milliseconds(1));
  // Emptied first, so that the "hide" found at the end was caused by the timer and not by an
  // earlier step.
  t->ui().clear();
  EXPECT_TRUE(assoc.fire_due_timer());
  EXPECT_TRUE(t->core().input_snapshot().candidates.empty());
  EXPECT_EQ(t->ui().events().back(), "hide");

  // Left by a key: the timer armed for it later does nothing.
  t->type("zhongguo");
  t->press(' ');
  ASSERT_TRUE(is_association_list(t->core().input_snapshot()));
  // Backspace ends the list and clears the composition that was kept open for it, without touching
  // the committed word.
  EXPECT_EQ(t->press(0x08), wire(bridge::ClearComposition{}));
  EXPECT_TRUE(t->core().input_snapshot().candidates.empty());
  t->type("zhongguo");
  t->press(' ');
  // Leaving the list raises the generation, which is how a timer armed earlier can be told from
  // one for the current list.
  const uint64_t generation = assoc.generation();
  CoreAccess::with_input(t->core(), [&](InputState& st) { assoc.exit(st, 1); });
  EXPECT_GT(assoc.generation(), generation);
  clock.advance(std::chrono::milliseconds(5000));
  t->type("ni");
  // True although nothing is hidden: the result says that a timer was due, not that it had an
  // effect. Its generation is out of date, so the new composition survives.
  EXPECT_TRUE(assoc.fire_due_timer());
  EXPECT_EQ(t->core().input_snapshot().composition, "ni");  // the new input stays
}

TEST(Association, ProvidersFollowTheSettings) {
  ManualClock clock;
  // "word" with the prefix provider off offers nothing.
  config::Config word = assoc_config("pinyin_simp", 0);
  word.input.association.kind = "word";
  // Punctuation offers are still enabled by assoc_config(), so the plain commit below also shows
  // that the "word" kind does not fall back on them.
  word.input.association.prefix = false;
  auto t = open_learning_test(word, clock);
  OR_SKIP(t);
  t->type("zhongguo");
  EXPECT_EQ(t->press(' '), commit_reply("中国"));

  // Without a timer the list stays until a key ends it.
  auto u = open_learning_test(assoc_config("pinyin_simp", 0), clock);
  u->type("zhongguo");
  u->press(' ');
  clock.advance(std::chrono::hours(1));
  EXPECT_FALSE(u->learning().association->fire_due_timer());
  EXPECT_TRUE(is_association_list(u->core().input_snapshot()));
}

TEST(Association, TheHintShowsInTheCandidateWindowOnly) {
  struct Case {
    const char* preedit_display;
    std::string preedit;    // of the view the window gets
    bool preedit_in_app;
  };
  // The same list is shown under both display settings. The hint fills the preedit line of the
  // candidate window, and with "app_inline" that line is empty and the view says that the preedit
  // is in the application.
  for (const Case& c : std::initializer_list<Case>{{"candidate_top", "联想输入", false}, {"app_inline", "", true}}) {
    ManualClock clock;
    config::Config cfg = assoc_config("pinyin_simp", 0);
    cfg.ui.candidate.preedit_display = c.preedit_display;
    auto t = open_learning_test(cfg, clock);
    OR_SKIP(t);
    t->type("zhongguo");
    // The application's composition is a single space either way.
    EXPECT_EQ(t->press(' '), wire(bridge::CommitThenDeferComposition{"中国", " ", 150})) << c.preedit_display;
    const auto view = t->ui().last_view();
    ASSERT_TRUE(view) << c.preedit_display;
    EXPECT_FALSE(view->rows.empty()) << c.preedit_display;
    EXPECT_EQ(view->preedit, c.preedit) << c.preedit_display;
    EXPECT_EQ(view->preedit_in_app, c.preedit_in_app) << c.preedit_display;
  }
}

TEST(Association, PunctuationProviderByLastCharacter) {
  auto words = [](std::string_view text, size_t n) {
    std::vector<std::string> out;
    for (const AssocItem& item : assoc_punct_provider(text, n)) out.push_back(item.word);
    return out;
  };
  // The number is an upper limit, not a target: nine are asked for and seven come back.
  EXPECT_EQ(words("中国", 9), (std::vector<std::string>{"，", "。", "、", "？", "！", "：", "；"}));
  // Only the last character counts, so "第3" gets the offers for a digit, cut to the first three.
  EXPECT_EQ(words("第3", 3), (std::vector<std::string>{"年", "月", "日"}));
  // A full-width digit is treated as a digit; with room for nine the whole list of eight appears,
  // ending in "℃".
  EXPECT_EQ(words("３", 9).size(), 8u);
  EXPECT_EQ(words("３", 9).back(), "℃");
  EXPECT_TRUE(words("abc", 9).empty());
  EXPECT_TRUE(words("中", 0).empty());
}

// 0 has a meaning of its own in both numbers: a max_word_length of 0 sets no limit, and a
// promote_count of 0 never promotes.
config::Config learn_config(uint64_t max_word_length, uint64_t promote_count) {
  config::Config c = shipped_config("pinyin_simp");
  c.schema.pinyin.auto_learn.enabled = true;
  c.schema.pinyin.auto_learn.max_word_length = max_word_length;
  c.schema.pinyin.auto_learn.promote_count = promote_count;
  return c;
}

// Fills both code fields of the segment with the same code. The source matters to learning:
// segments from different sources are not joined.
CommitSegment segment(std::string code, std::string text, uint64_t mask, uint8_t source = 2) {
  return CommitSegment{code, code, std::move(text), source, mask};
}

TEST(AutoLearn, TheTrailingSegmentsWithinTheLengthBecomeATemporaryWord) {
  struct Case {
    uint64_t max_word_length;
    std::vector<CommitSegment> segments;
    bool single_step;
    std::optional<std::string> code;
    std::string word;
  };
  // Two, two and three characters long. Counted from the end, a limit of 5 takes 3 + 2 and stops
  // before the first segment, which would make 7; a limit of 2 does not even admit the last one.
  const std::vector<CommitSegment> three = {segment("women", "我们", 0b100), segment("dajia", "大家", 0b100),
                                            segment("yiqilai", "一起来", 0b1001)};
  // The last two rows differ only in the flags of the chosen candidate. A single segment is
  // normally not learned, but it is when the candidate is a synthesized sentence.
  const std::vector<Case> cases = {
      {5, three, false, "dajiayiqilai", "大家一起来"},
      {0, three, false, "womendajiayiqilai", "我们大家一起来"},
      {2, three, false, std::nullopt, ""},  // the last segment alone is too long
      {10, {segment("zhongguo", "中国", 0b100000)}, false, std::nullopt, ""},
      {10, {segment("zhongguo", "中国", 0b100000)}, true, "zhongguo", "中国"},
  };
  for (const Case& c : cases) {
    auto t = Typist::open(learn_config(c.max_word_length, 0));
    OR_SKIP(t);
    InputState s;
    // The segments are put in by hand, so the cases do not depend on what the dictionary would
    // offer for typed letters.
    s.mode_list = c.segments;
    Candidate chosen;
    chosen.sentence = chosen.synthesized = c.single_step;
    EXPECT_EQ(t->learning().learning->auto_learn(s, chosen), c.code) << c.max_word_length;
    // Where nothing is learned there is no code to look up, so the missing return value is the
    // whole check.
    if (!c.code) continue;
    auto temps = CoreAccess::store(t->core())->lookup_temp_words("pinyin", *c.code);
    ASSERT_TRUE(temps && temps->size() == 1);
    EXPECT_EQ((*temps)[0].word, c.word);
    EXPECT_EQ((*temps)[0].weight, 800);
    EXPECT_EQ((*temps)[0].count, 1u);
  }
  // The mask joins the segments' masks at their byte offsets.
  auto t = Typist::open(learn_config(5, 0));
  InputState s;
  s.mode_list = three;
  ASSERT_TRUE(t->learning().learning->auto_learn(s, {}));
  // "dajia" is five bytes long, so the second segment's mask moves up by five bits: 0b100 |
  // (0b1001 << 5) is 4 + 288 = 292.
  EXPECT_EQ((*CoreAccess::store(t->core())->lookup_temp_words("pinyin", "dajiayiqilai"))[0].syllable_mask,
            0b100u | (0b1001u << 5));
}

TEST(AutoLearn, PromotionAtTheThresholdAndNeverAtZero) {
  // With a threshold of 2, the first round stores a temporary word with count 1, the second
  // reaches 2 and moves it to the user words, and the third changes nothing. With 0 the temporary
  // count simply climbs to 3.
  for (uint64_t promote : {0u, 2u}) {
    auto t = Typist::open(learn_config(10, promote));
    OR_SKIP(t);
    store::Store& store = *CoreAccess::store(t->core());
    InputState s;
    s.mode_list = {segment("wo", "我", 1), segment("men", "们", 1)};
    for (int round = 0; round < 3; ++round) (void)t->learning().learning->auto_learn(s, {});
    const auto users = store.lookup_user_words("pinyin", "women");
    const auto temps = store.lookup_temp_words("pinyin", "women");
    if (promote == 0) {
      EXPECT_TRUE(users->empty());
      EXPECT_EQ((*temps)[0].count, 3u);
    } else {
      // Promoted at the second learning; the third finds the user word and learns nothing.
      ASSERT_EQ(users->size(), 1u);
      EXPECT_EQ((*users)[0].weight, 1000);
      EXPECT_EQ((*users)[0].count, 2u);
      EXPECT_TRUE(temps->empty());
    }
  }
}

TEST(AutoLearn, MixedSourcesAndCodeTablesLearnNothing) {
  config::Config c = learn_config(10, 0);
  c.schema.active = "wubi86_pinyin";
  auto mixed = Typist::open(c);
  OR_SKIP(mixed);
  // Typing makes the core build its engine, and Escape then drops the input, so that the call
  // below works on the hand-made segments alone.
  mixed->type("gg");
  mixed->press(0x1B);
  InputState s;
  // The sources differ (1 and 2), which is the reason for refusing: the lengths are well within
  // the limit of 10.
  s.mode_list = {segment("gg", "五", 0, 1), segment("bi", "笔", 1, 2)};
  EXPECT_FALSE(mixed->learning().learning->auto_learn(s, {}));
  c.schema.active = "wubi86";
  auto table = Typist::open(c);
  table->type("gg");  // the engine is built: its kind decides
  table->press(0x1B);
  // Both segments share one source here, so the refusal can come only from the kind of engine.
  s.mode_list = {segment("ni", "你", 1), segment("hao", "好", 1)};
  EXPECT_FALSE(table->learning().learning->auto_learn(s, {}));
}

TEST(TempWordBump, AChosenTemporaryWordIsPromotedAtTheThreshold) {
  auto t = Typist::open(learn_config(10, 3));
  OR_SKIP(t);
  store::Store& store = *CoreAccess::store(t->core());
  // Learning starts the count at 1, so with a threshold of 3 the first bump gives 2 and the second
  // promotes the word.
  ASSERT_TRUE(store.learn_temp_word("pinyin", "women", "我们", 800, 0b100));
  Candidate c;
  c.text = "我们";
  c.source = lexicon::CandidateSource::pinyin;
  c.syllable_mask = 0b100;
  t->learning().learning->bump_temp_word(c, "women");
  EXPECT_EQ((*store.lookup_temp_words("pinyin", "women"))[0].count, 2u);
  t->learning().learning->bump_temp_word(c, "women");
  EXPECT_TRUE(store.lookup_temp_words("pinyin", "women")->empty());
  EXPECT_EQ(store.lookup_user_words("pinyin", "women")->size(), 1u);
  // A word that is no temporary word is not learned by being chosen.
  t->learning().learning->bump_temp_word(c, "wm");
  EXPECT_TRUE(store.lookup_temp_words("pinyin", "wm")->empty());
}

TEST(AddWord, CodesByEngineTypeAndEncoderRule) {
  auto t = Typist::open(shipped_config("wubi86"));
  OR_SKIP(t);
  Coordinator& core = t->core();
  // The encoder's rules: two characters, three, four and more; one character has no rule.
  for (const char* word : {"工人", "工人们", "中华人民", "中华人民共和国"}) {
    const WordCode code = compute_word_code(core, "wubi86", word);
    EXPECT_EQ(code.code.size(), 4u) << word;
    EXPECT_EQ(code.syllable_mask, 0u);
    // Compared with the engine's own encoder instead of fixed codes, so the test does not depend
    // on the table's contents.
    EXPECT_EQ(code.code, *core.engines().encode_word("wubi86", word));
  }
  // An empty code is how compute_word_code() reports that a word cannot be encoded; callers must
  // check for it before using the result.
  EXPECT_TRUE(compute_word_code(core, "wubi86", "工").code.empty());
  // Pinyin: the readings without spaces, syllables marked by their byte offsets.
  EXPECT_EQ(compute_word_code(core, "pinyin_simp", "中国"), (WordCode{"zhongguo", (1u << 0) | (1u << 5)}));
  // One character without a reading rejects the whole word; no partial code is returned.
  EXPECT_TRUE(compute_word_code(core, "pinyin_simp", "中a").code.empty());
}

TEST(AddWord, EnglishSchemeWordsAreTheirLettersInLowerCase) {
  auto t = Typist::open(shipped_config("wubi86"));
  OR_SKIP(t);
  std::filesystem::create_directories(t->user_dir() / "schemas");
  {
    // The inner block closes the file, so its contents are on disk before the engine is asked
    // about the scheme.
    std::ofstream file(t->user_dir() / "schemas" / "en_words.schema.toml");
    file << "[schema]\nid = \"en_words\"\nname = \"English\"\n\n[engine]\ntype = \"english\"\n";
  }
  if (t->core().engines().engine_type_of("en_words") != "english") GTEST_SKIP() << "user schemes not read";
  EXPECT_EQ(compute_word_code(t->core(), "en_words", "HeLLo").code, "hello");
  // A space or a digit makes the word unusable as a code, so the result is empty instead of having
  // the character dropped.
  EXPECT_TRUE(compute_word_code(t->core(), "en_words", "two words").code.empty());
  EXPECT_TRUE(compute_word_code(t->core(), "en_words", "abc1").code.empty());
}

TEST(AddWord, DialogAndPanelTakeTheRecentCharacters) {
  auto t = Typist::open(shipped_config("pinyin_simp"));
  OR_SKIP(t);
  // The settings program beside the service, started by the menu feature.
  kavelune::testing::TempDir app;
  std::ofstream(app.path() / "kavelune_setting.exe") << "x";
  std::vector<std::vector<std::string>> opened;
  // Nothing is really started: the stub records the arguments, and the stubbed path of the running
  // program decides the folder in which the settings program is looked for.
  menu::install(t->core(), {.start_program =
                                [&](const std::filesystem::path& program, const std::vector<std::string>& args) {
                                  EXPECT_EQ(program, app.path() / "kavelune_setting.exe");
                                  opened.push_back(args);
                                  return Result<void>{};
                                },
                            .executable_path = [&] { return Result<std::filesystem::path>(app.path() / "kavelune_input.exe"); }});
  // Nothing committed yet: the panel says so.
  const CandidateView empty = CoreAccess::with_input(t->core(), [&](InputState& s) {
    return add_word_panel_view(t->core(), s, *t->core().config_snapshot(), {}, 0, {});
  });
  ASSERT_TRUE(empty.add_word_panel);
  EXPECT_EQ(empty.add_word_panel->text, "无最近输入");
  EXPECT_EQ(empty.add_word_panel->code, "请先输入文字后再使用");
  EXPECT_EQ(empty.add_word_panel->hint, "Esc关闭");
  EXPECT_TRUE(empty.rows.empty());

  t->type("zhong");
  t->press(' ');
  CoreAccess::with_input(t->core(), [&](InputState& s) { return open_add_word_dialog(t->core(), s); });
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"--page", "add-word", "--text=中", "--code=zhong", "--schema=pinyin_simp"}))
      << "one character committed: that one alone";
  t->type("guo");
  // Which character comes first for "guo" is up to the dictionary, so it is read from the list
  // before the space commits it.
  const std::string guo = t->core().input_snapshot().candidates.at(0).text;  // a character read "guo"
  t->press(' ');
  CoreAccess::with_input(t->core(), [&](InputState& s) { return open_add_word_dialog(t->core(), s); });
  EXPECT_EQ(opened.back(),
            (std::vector<std::string>{"--page", "add-word", "--text=中" + guo, "--code=zhong guo", "--schema=pinyin_simp"}))
      << "each argument on its own, so the program gets the spaced code as one";

  // Oldest first, so joining them gives the word in the order in which it was typed.
  const std::vector<std::string> chars = recent_commit_chars(t->core());
  EXPECT_EQ(chars, (std::vector<std::string>{"中", guo}));
  const CandidateView view = CoreAccess::with_input(t->core(), [&](InputState& s) {
    return add_word_panel_view(t->core(), s, *t->core().config_snapshot(), chars, 2,
                               compute_word_code(t->core(), "中" + guo));
  });
  EXPECT_EQ(view.add_word_panel,
            (AddWordPanel{"快捷加词", "↑↓调整长度  Enter添加  Ctrl+Enter编辑  Esc取消", "中" + guo, "zhong guo"}));
  // The same two characters with an empty code: the panel stays open and says in the code line
  // that no code could be computed.
  const CandidateView rejected = CoreAccess::with_input(t->core(), [&](InputState& s) {
    return add_word_panel_view(t->core(), s, *t->core().config_snapshot(), chars, 2, {});
  });
  EXPECT_EQ(rejected.add_word_panel->code, "无法计算编码");
}

config::Config phrase_config(uint64_t promote_count) {
  config::Config c = shipped_config("wubi86");
  c.schema.codetable.auto_phrase.enabled = true;
  c.schema.codetable.auto_phrase.promote_count = promote_count;
  return c;
}

// Commits single characters through the learning's commit hook, as the key road does.
void commit_chars(Coordinator& core, LearningFeature& learning, std::initializer_list<const char*> texts) {
  // One snapshot serves the whole run, so all characters are handled under the same settings.
  const auto cfg = core.config_snapshot();
  for (const char* text : texts) learning.auto_phrase_commit(text, *cfg);
}

TEST(AutoPhrase, RunsOfSingleCharactersBecomePhrases) {
  ManualClock clock;
  auto t = open_learning_test(phrase_config(3), clock);
  OR_SKIP(t);
  LearningFeature& learning = *t->learning().learning;
  store::Store& store = *CoreAccess::store(t->core());
  ASSERT_TRUE(learning.auto_phrase_enabled());
  // Three characters within the time-out, then a comma: one three-character word.
  const std::string code = *t->core().engines().encode_word("wubi86", "丙丁戊");
  // The comma is not part of the phrase; it ends the run, and ending the run is what stores the
  // word.
  commit_chars(t->core(), learning, {"丙", "丁", "戊", "，"});
  auto temps = store.lookup_temp_words("wubi86", code);
  ASSERT_TRUE(temps && temps->size() == 1);
  EXPECT_EQ((*temps)[0].word, "丙丁戊");

  // A pause longer than the time-out hands back a run of one (ignored) and starts anew.
  commit_chars(t->core(), learning, {"甲"});
  clock.advance(std::chrono::seconds(6));
  commit_chars(t->core(), learning, {"乙", "丙"});
  // No closing punctuation follows, so the run still open has to be ended from outside, as on a
  // loss of focus. That stores "乙丙" and not the three characters together.
  learning.auto_phrase_terminate("focus_lost");
  EXPECT_TRUE(store.lookup_temp_words("wubi86", *t->core().engines().encode_word("wubi86", "甲乙丙"))->empty());
  EXPECT_EQ(store.lookup_temp_words("wubi86", *t->core().engines().encode_word("wubi86", "乙丙"))->size(), 1u);

  // Six characters are more than the longest phrase.
  commit_chars(t->core(), learning, {"子", "丑", "寅", "卯", "辰", "巳", "。"});
  EXPECT_TRUE(store.lookup_temp_words("wubi86", *t->core().engines().encode_word("wubi86", "子丑寅卯辰巳"))->empty());

  // The third flush of the same word promotes it.
  commit_chars(t->core(), learning, {"丙", "丁", "戊", "中国"});
  commit_chars(t->core(), learning, {"丙", "丁", "戊", "。"});
  EXPECT_TRUE(store.lookup_temp_words("wubi86", code)->empty());
  EXPECT_EQ(store.lookup_user_words("wubi86", code)->size(), 1u);
}

TEST(AutoPhrase, PinyinCollectsNothing) {
  config::Config c = phrase_config(0);
  // The phrase switch stays on, so the active scheme alone is what turns collecting off.
  c.schema.active = "pinyin_simp";
  auto t = Typist::open(c);
  OR_SKIP(t);
  EXPECT_FALSE(t->learning().learning->auto_phrase_enabled());
}

// The run is ended properly by "。" and the word can be encoded, so the empty lookup shows that an
// existing entry of the scheme is not stored a second time.
TEST(AutoPhrase, AWordOfTheSchemeIsNotLearned) {
  auto t = Typist::open(phrase_config(0));
  OR_SKIP(t);
  LearningFeature& learning = *t->learning().learning;
  commit_chars(t->core(), learning, {"中", "国", "。"});
  const std::string code = *t->core().engines().encode_word("wubi86", "中国");
  EXPECT_TRUE(CoreAccess::store(t->core())->lookup_temp_words("wubi86", code)->empty());
}

}  // namespace
}  // namespace kavelune::coordinator::learning
