#include "kavelune/bridge/host_render.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kavelune/bridge/bridge_testing.h"
#include "kavelune/bridge/transport_testing.h"

namespace kavelune::bridge {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr uint32_t kPid = 4242;
constexpr uint32_t kOtherPid = 5151;

// Every registry gets a suffix of its own, so the names never meet another test's.
struct Fixture {
  std::string suffix = testing::unique_suffix();
  HostRenderRegistry registry{suffix, {"searchhost.exe"}, [](uint32_t pid) -> Result<std::string> {
                                if (pid == kPid || pid == kOtherPid) return std::string("C:\\Windows\\SystemApps\\X\\SearchHost.exe");
                                return fail("gone");
                              }};

  SharedRenderHeader header(uint32_t kind) {
    auto section = platform::open_shared_section(host_render_section_name(kind, suffix), kHostRenderSectionSize, nullptr);
    EXPECT_TRUE(section);
    return section ? decode_render_header(ByteView(section->data(), 64)) : SharedRenderHeader{};
  }
  platform::NamedEvent event(uint32_t kind, uint32_t conn) {
    auto e = platform::open_named_event(host_render_event_name(kind, conn, suffix));
    EXPECT_TRUE(e) << e.error().message;
    return e ? std::move(*e) : platform::NamedEvent();
  }
};

HostRenderFrame small_frame() {
  return HostRenderFrame{.pixels = Bytes(16, 0x80), .records = {{0, 0, 0, 2, 2}}, .width = 2, .height = 2, .marked = 0};
}

TEST(HostRenderNames, SectionsAndEventsPerKind) {
  EXPECT_EQ(host_render_section_name(0, ""), "Local\\KaveluneInput_SHM");
  EXPECT_EQ(host_render_section_name(1, ""), "Local\\KaveluneInput_SHM_TIP");
  EXPECT_EQ(host_render_section_name(2, "_dev"), "Local\\KaveluneInput_SHM_STS_dev");
  EXPECT_EQ(host_render_event_name(0, 3, ""), "Local\\KaveluneInput_EVT_C3");
  EXPECT_EQ(host_render_event_name(2, 7, "_dev"), "Local\\KaveluneInput_EVT_STS_C7_dev");
}

TEST(HostRenderSetup, RefusalsAndRepeatedSetup) {
  Fixture f;
  testing::LogCapture log;
  auto zero = f.registry.setup(0, kPid);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message, "setup: conn_id 必须 >= 1（0 保留为广播 target）");
  auto unknown = f.registry.setup(1, 99);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "setup: pid=99 不在 host-render 白名单中");
  EXPECT_THAT(log.texts("WARN"), Contains("is_process_whitelisted: 无法查询进程名 pid=99"));

  auto first = f.registry.setup(5, kPid);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->size(), 3u);
  for (uint32_t kind = 0; kind < 3; ++kind) {
    EXPECT_EQ((*first)[kind], (HostRenderRecord{kind, kHostRenderSectionSize, host_render_section_name(kind, f.suffix),
                                                host_render_event_name(kind, 5, f.suffix)}));
  }
  auto second = f.registry.setup(5, kPid);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_THAT(log.texts("INFO"), Contains(fmt::format("host_render setup: conn_id=5 pid={} seq=2", kPid)));
}

TEST(HostRenderFrames, SizeLimitSequenceAndHiding) {
  Fixture f;
  HostRenderFrame exact{.pixels = Bytes(kHostRenderSectionSize - 64 - 20), .records = {{1, 2, 3, 4, 5}}};
  ASSERT_TRUE(f.registry.write_frame_for_kind(0, kPid, 1, exact));  // creates the section, nobody to signal
  EXPECT_EQ(f.header(0).seq, 1u);
  exact.pixels.push_back(0);
  auto too_big = f.registry.write_frame_for_kind(0, kPid, 1, exact);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error().message, "write_frame_for_kind: 帧过大 kind=0");
  EXPECT_EQ(f.header(0).seq, 1u);

  // A client scribbling on the header does not move the writer's counter.
  {
    auto section = platform::open_shared_section(host_render_section_name(0, f.suffix), kHostRenderSectionSize, nullptr);
    ASSERT_TRUE(section);
    std::memset(section->data() + 8, 0xEE, 4);
  }
  f.registry.hide_frame_for_kind(0);
  SharedRenderHeader hidden = f.header(0);
  EXPECT_EQ(hidden, hidden_header(2));
  f.registry.hide_frame_for_kind(0);  // already hidden: nothing written
  EXPECT_EQ(f.header(0).seq, 2u);
  EXPECT_EQ(f.registry.section_seq(0), 2u);
}

TEST(HostRenderFrames, WriteSignalsEveryConnectionOfThePidAndNamesOneTarget) {
  Fixture f;
  ASSERT_TRUE(f.registry.setup(1, kPid));
  ASSERT_TRUE(f.registry.setup(2, kPid));
  ASSERT_TRUE(f.registry.setup(3, kOtherPid));
  platform::NamedEvent e1 = f.event(1, 1), e2 = f.event(1, 2), e3 = f.event(1, 3), other_kind = f.event(0, 1);

  ASSERT_TRUE(f.registry.write_frame_for_kind(1, kPid, 2, small_frame()));
  EXPECT_TRUE(e1.wait_for(std::chrono::seconds(5)));
  EXPECT_TRUE(e2.wait_for(std::chrono::seconds(5)));
  EXPECT_FALSE(e3.wait_for(std::chrono::milliseconds(20)));
  EXPECT_FALSE(other_kind.wait_for(std::chrono::milliseconds(20)));
  const SharedRenderHeader h = f.header(1);
  EXPECT_EQ(h, visible_header(small_frame(), 1, 2));
}

TEST(HostRenderTarget, ActiveConnectionAndCleanupOfATarget) {
  Fixture f;
  testing::LogCapture log;
  EXPECT_FALSE(f.registry.active_host_render_target());
  f.registry.mark_active_client(4, kPid);
  EXPECT_FALSE(f.registry.active_host_render_target());  // no setup yet
  ASSERT_TRUE(f.registry.setup(4, kPid));
  ASSERT_TRUE(f.registry.setup(6, kPid));
  EXPECT_EQ(f.registry.active_host_render_target(), std::pair(kPid, 4u));

  ASSERT_TRUE(f.registry.write_frame_for_kind(0, kPid, 4, small_frame()));
  platform::NamedEvent sibling = f.event(0, 6);
  ASSERT_TRUE(sibling.wait_for(std::chrono::seconds(5)));  // the write's signal

  f.registry.cleanup_client(4);
  EXPECT_EQ(f.header(0), hidden_header(2));
  EXPECT_TRUE(sibling.wait_for(std::chrono::seconds(5)));  // told to hide
  EXPECT_FALSE(f.registry.active_host_render_target());
  EXPECT_THAT(log.texts("INFO"), Contains("cleanup_client: 已清理 conn_id=4"));
  f.registry.cleanup_client(4);  // nothing left
}

TEST(HostRenderWhitelist, ReplacedWholeAndMatchedOnTheFileName) {
  Fixture f;
  EXPECT_TRUE(f.registry.is_process_whitelisted(kPid));
  f.registry.set_whitelist({"notepad.exe"});
  EXPECT_FALSE(f.registry.is_process_whitelisted(kPid));
  f.registry.set_whitelist({"notepad.exe", "search*.exe"});
  EXPECT_TRUE(f.registry.is_process_whitelisted(kPid));
  f.registry.set_whitelist({});
  EXPECT_FALSE(f.registry.is_process_whitelisted(kPid));
}

TEST(HostRenderWhitelist, RealProcessQuery) {
  const std::string suffix = testing::unique_suffix();
  auto own = platform::executable_path();
  ASSERT_TRUE(own);
  HostRenderRegistry registry(suffix, {own->filename().string()});
  EXPECT_TRUE(registry.is_process_whitelisted(platform::current_process_id()));
  EXPECT_FALSE(registry.is_process_whitelisted(0x7FFFFFF0u));
}

}  // namespace
}  // namespace kavelune::bridge
