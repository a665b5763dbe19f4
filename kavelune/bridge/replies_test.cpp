#include "kavelune/bridge/replies.h"

#include <gtest/gtest.h>

#include "kavelune/bridge/bridge_testing.h"

namespace kavelune::bridge {
namespace {

using testing::to_hex;

struct Golden {
  std::string_view name;
  Bytes got;
  std::string_view want;
};

void expect_golden(std::initializer_list<Golden> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(to_hex(c.got), c.want) << c.name;
    // Every message must announce exactly the payload it carries.
    ASSERT_GE(c.got.size(), 8u) << c.name;
    EXPECT_EQ(field_at<uint32_t>(c.got, 4), c.got.size() - 8) << c.name;
  }
}

TEST(EncodeKeyAction, EveryVariantHasItsReply) {
  expect_golden({
      {"InsertText", encode_key_action(InsertText{"中", "ab", true, true, false}),
       "01 10 01 01 11 00 00 00 07 00 00 00 03 00 00 00 02 00 00 00 e4 b8 ad 61 62"},
      {"InsertText has_new_composition without one",
       encode_key_action(InsertText{"a", std::nullopt, false, false, true}),
       "01 10 01 01 0d 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 61"},
      {"InsertText empty composition still counts", encode_key_action(InsertText{"a", "", false, false, false}),
       "01 10 01 01 0d 00 00 00 02 00 00 00 01 00 00 00 00 00 00 00 61"},
      {"UpdateComposition", encode_key_action(UpdateComposition{"ni", 2}),
       "01 10 02 01 06 00 00 00 02 00 00 00 6e 69"},
      {"ClearComposition", encode_key_action(ClearComposition{}), "01 10 03 01 00 00 00 00"},
      {"PassThrough", encode_key_action(PassThrough{}), "01 10 02 00 00 00 00 00"},
      {"StatusUpdate",
       encode_key_action(StatusUpdate{{true, false, true, false, true, "中", {0x41}, {}}}),
       "01 10 02 02 13 00 00 00 25 00 00 00 01 00 00 00 00 00 00 00 41 00 00 00 e4 b8 ad"},
      {"Consumed", encode_key_action(Consumed{}), "01 10 01 04 00 00 00 00"},
      {"NotHandled", encode_key_action(NotHandled{}), "01 10 02 00 00 00 00 00"},
      {"InsertTextWithCursor", encode_key_action(InsertTextWithCursor{"()", 1}),
       "01 10 06 01 0a 00 00 00 02 00 00 00 01 00 00 00 28 29"},
      {"MoveCursorRight", encode_key_action(MoveCursorRight{3}), "01 10 07 01 04 00 00 00 03 00 00 00"},
      {"DeletePair", encode_key_action(DeletePair{}), "01 10 08 01 00 00 00 00"},
      {"ReplaceBackward", encode_key_action(ReplaceBackward{2, "x"}),
       "01 10 09 01 09 00 00 00 02 00 00 00 01 00 00 00 78"},
      {"HoldComposition", encode_key_action(HoldComposition{"h", 300}),
       "01 10 0a 01 09 00 00 00 2c 01 00 00 01 00 00 00 68"},
      {"CommitReplacingHeld", encode_key_action(CommitReplacingHeld{"", true}),
       "01 10 01 01 0c 00 00 00 0c 00 00 00 00 00 00 00 00 00 00 00"},
      {"CommitAndHoldComposition", encode_key_action(CommitAndHoldComposition{"ab", "c", 5}),
       "01 10 0b 01 0f 00 00 00 05 00 00 00 02 00 00 00 01 00 00 00 61 62 63"},
      {"CommitThenDeferComposition", encode_key_action(CommitThenDeferComposition{"a", "bc", 7}),
       "01 10 0c 01 0f 00 00 00 07 00 00 00 01 00 00 00 02 00 00 00 61 62 63"},
  });
}

TEST(EncodeReplies, FixedLayouts) {
  const std::vector<HostRenderRecord> records = {{0, kHostRenderSectionSize, "S", "E1"},
                                                 {2, kHostRenderSectionSize, "", "E"}};
  const std::vector<Bytes> subs = {encode_ack(), encode_focus_reply(true, false)};
  expect_golden({
      {"ack", encode_ack(), "01 10 01 00 00 00 00 00"},
      {"not handled", encode_not_handled(), "01 10 02 00 00 00 00 00"},
      {"insert text replacing held", encode_insert_text("a", "b", true, false, false, true),
       "01 10 01 01 0e 00 00 00 0b 00 00 00 01 00 00 00 01 00 00 00 61 62"},
      {"commit reply", encode_commit_reply(0x41, "ab", "c", true, true),
       "01 10 05 01 0f 00 00 00 41 00 07 00 02 00 00 00 01 00 00 00 61 62 63"},
      {"commit reply without composition", encode_commit_reply(0x20, "a", "", false, false),
       "01 10 05 01 0d 00 00 00 20 00 00 00 01 00 00 00 00 00 00 00 61"},
      {"focus reply", encode_focus_reply(true, true), "01 10 0d 02 04 00 00 00 03 00 00 00"},
      {"focus reply, full width only", encode_focus_reply(false, true), "01 10 0d 02 04 00 00 00 02 00 00 00"},
      {"host-render setup", encode_host_render_setup_reply(7, records),
       "01 10 01 05 2c 00 00 00 07 00 00 00 02 00 00 00 "
       "00 00 00 00 00 00 40 00 01 00 00 00 02 00 00 00 53 45 31 "
       "02 00 00 00 00 00 40 00 00 00 00 00 01 00 00 00 45"},
      {"empty batch", encode_batch_reply({}), "01 10 02 0f 04 00 00 00 00 00 00 00"},
      {"batch", encode_batch_reply(subs),
       "01 10 02 0f 18 00 00 00 02 00 00 00 01 10 01 00 00 00 00 00 01 10 0d 02 04 00 00 00 01 00 00 00"},
      {"config item", encode_config_item("en", "[1]"), "01 10 03 03 0b 00 00 00 02 00 03 00 00 00 65 6e 5b 31 5d"},
      {"run request", encode_run_request("a", "", "cd", "", "1"),
       "01 10 0e 02 18 00 00 00 01 00 00 00 61 00 00 00 00 02 00 00 00 63 64 00 00 00 00 01 00 00 00 31"},
      {"service ready", encode_bare(reply::kServiceReady), "01 10 07 02 00 00 00 00"},
      {"icon updated", encode_bare(reply::kIconUpdated), "01 10 16 02 00 00 00 00"},
  });
}

TEST(EncodeStatus, HotkeysAndHostRenderBitFollowTheMessage) {
  const StatusUpdateData all{true, true, true, true, true, "A", {1, 2}, {3}};
  expect_golden({
      {"reply", encode_status_reply(all),
       "01 10 02 02 19 00 00 00 2f 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 41"},
      {"activation with host rendering", encode_status(reply::kActivationStatus, all, true),
       "01 10 0c 02 19 00 00 00 6f 00 00 00 02 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 41"},
      // The broadcast carries neither the hotkey lists nor the host-render bit.
      {"broadcast", encode_status(reply::kStatusBroadcast, all, true),
       "01 10 06 02 0d 00 00 00 2f 00 00 00 00 00 00 00 00 00 00 00 41"},
      {"reply ignores host rendering", encode_status(reply::kStatus, StatusUpdateData{}, true),
       "01 10 02 02 0c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  });
  EXPECT_EQ(encode_status_reply(StatusUpdateData{.icon_label = "中"}).size(), 8u + 15u);
}

TEST(EncodeConfigItem, CutsANameTooLongForItsCount) {
  const std::string name(70000, 'n');
  const Bytes b = encode_config_item(name, "v");
  EXPECT_EQ(field_at<uint16_t>(b, 8), 0xFFFF);
  EXPECT_EQ(field_at<uint32_t>(b, 10), 1u);
  EXPECT_EQ(b.size(), 8u + 6 + 0xFFFF + 1);
  EXPECT_EQ(b.back(), 'v');
}

}  // namespace
}  // namespace kavelune::bridge
