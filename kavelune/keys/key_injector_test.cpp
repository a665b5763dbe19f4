#include <gtest/gtest.h>

#include "kavelune/keys/key_combo.h"
#include "kavelune/keys/key_injector.h"
#include "kavelune/keys/key_testing.h"

namespace kavelune::keys {
namespace {

using platform::KeyInput;

TEST(ParseKeyCombo, NamesCodesAndRefusals) {
  struct Case {
    std::string_view text;
    std::optional<KeyCombo> want;
  };
  const std::optional<KeyCombo> none;
  for (const Case& c : std::initializer_list<Case>{
           {"Ctrl+Shift+Esc", KeyCombo{{17, 16}, 0x1B}},
           {" CTRL + c ", KeyCombo{{17}, 'C'}},
           {"control+alt+menu+del", KeyCombo{{17, 18, 18}, 0x2E}},
           {"Super+Cmd+meta+win+l", KeyCombo{{91, 91, 91, 91}, 'L'}},
           {"vk:0x1B", KeyCombo{{}, 0x1B}},
           {"VK:1b", KeyCombo{{}, 0x1B}},
           {"vk:0x0X1b", KeyCombo{{}, 0x1B}},
           {"vk:12345", KeyCombo{{}, 0x12345}},
           {"Vk:1b", none},
           {"vk:", none},
           {"vk:0x", none},
           {"vk:1g", none},
           {"f12", KeyCombo{{}, 0x7B}},
           {"F1", KeyCombo{{}, 0x70}},
           {"f13", none},
           {"f0", none},
           {"f", KeyCombo{{}, 'F'}},
           {"7", KeyCombo{{}, '7'}},
           {"shift+backtick", KeyCombo{{16}, 0xC0}},
           {"`", KeyCombo{{}, 0xC0}},
           {"equals", KeyCombo{{}, 0xBB}},
           {"ctrl+;", KeyCombo{{17}, 0xBA}},
           {"\\", KeyCombo{{}, 0xDC}},
           {"PageDown", KeyCombo{{}, 0x22}},
           {"bksp", KeyCombo{{}, 0x08}},
           {"ctrl+", none},
           {"+a", none},
           {"hyper+a", none},
           {"", none},
           {"ab", none},
       }) {
    EXPECT_EQ(parse_key_combo(c.text), c.want) << c.text;
  }
}

struct Recorded {
  std::shared_ptr<testing::RecordingKeys> keys = std::make_shared<testing::RecordingKeys>();
  std::shared_ptr<KeyInjector> injector = testing::recording_injector(keys);
};

KeyInput down(uint32_t vk) { return {vk, false, false}; }
KeyInput up(uint32_t vk) { return {vk, true, false}; }

TEST(KeyInjector, CombinationsAreOneBatchEach) {
  Recorded r;
  ASSERT_TRUE(r.injector->tap("Ctrl+Shift+Esc"));
  ASSERT_TRUE(r.injector->hold("shift+end"));
  ASSERT_TRUE(r.injector->release("shift+end"));
  ASSERT_TRUE(r.injector->seq({}));
  const uint32_t none[] = {0};
  ASSERT_TRUE(r.injector->send_chord(std::span<const uint32_t>(none, 0), 20));
  using Batch = std::vector<KeyInput>;
  EXPECT_EQ(r.keys->taken(), (std::vector<Batch>{
                                 {down(17), down(16), down(0x1B), up(0x1B), up(16), up(17)},
                                 {down(16), down(0x23)},
                                 {up(0x23), up(16)},
                                 {down(20), up(20)},
                             }));
}

TEST(KeyInjector, ErrorsStopWhereTheyHappen) {
  Recorded r;
  auto seq = r.injector->seq({"Home", "ctrl+nothing", "End"});
  ASSERT_FALSE(seq);
  EXPECT_EQ(seq.error().message, "无法解析按键组合 ctrl+nothing");
  EXPECT_EQ(r.keys->taken().size(), 1u);  // Home only
  EXPECT_EQ(r.injector->tap(" x+y ").error().message, "无法解析按键组合  x+y ");

  r.keys->accept = 3;
  EXPECT_EQ(r.injector->tap("ctrl+v").error().message, "SendInput 失败 (sent=3 want=4)");
  EXPECT_TRUE(r.injector->type_text("ab")) << "two events per character fit";
}

TEST(KeyInjector, TextIsTypedOneCharacterPerBatch) {
  Recorded r;
  ASSERT_TRUE(r.injector->type_text(""));
  EXPECT_TRUE(r.keys->taken().empty());
  ASSERT_TRUE(r.injector->type_text("a\U0001F600"));
  using Batch = std::vector<KeyInput>;
  EXPECT_EQ(r.keys->taken(), (std::vector<Batch>{
                                 {{'a', false, true}, {'a', true, true}},
                                 {{0xD83D, false, true}, {0xDE00, false, true}, {0xDE00, true, true}, {0xD83D, true, true}},
                             }));
  // A refused character ends the text: what follows is not sent.
  r.keys->batches.clear();
  r.keys->accept = 3;
  auto typed = r.injector->type_text("\U0001F600z");
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message, "SendInput(unicode) 失败 (sent=3 want=4)");
  EXPECT_EQ(r.keys->taken().size(), 1u);
}

TEST(KeyInjector, AGuardedInjectorSendsNothingWhileRefused) {
  Recorded r;
  bool allowed = false;
  auto guarded = r.injector->guarded([&]() -> Result<void> {
    if (!allowed) return fail("not focused");
    return {};
  });
  EXPECT_EQ(guarded->tap("ctrl+v").error().message, "not focused");
  EXPECT_EQ(guarded->type_text("ab").error().message, "not focused");
  EXPECT_TRUE(r.keys->taken().empty());
  allowed = true;
  ASSERT_TRUE(guarded->seq({"a", "b"}));
  EXPECT_EQ(r.keys->taken().size(), 2u);
}

TEST(KeyInjector, TheSystemsInjectorSaysWhenItCannotType) {
  auto typed = system_key_injector()->tap("ctrl+v");
#ifdef _WIN32
  // Wine may or may not take synthetic input without a desktop; what it refuses is told, with
  // how many of the four events of the chord went in.
  if (!typed) {
    const std::string& message = typed.error().message;
    EXPECT_TRUE(message.starts_with("SendInput 失败 (sent=") && message.ends_with(" want=4)")) << message;
    EXPECT_EQ(message.find("sent=4"), std::string::npos) << message;
  }
#else
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message, "key input is not available on this system");
#endif
}

}  // namespace
}  // namespace kavelune::keys
