// Signals: slot reuse, stale handles, types, derived signals, scopes and the statistics line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tolvui/frame.h"
#include "tolvui/signal.h"
#include "tolvui/tolvui_testing.h"

namespace tolvui {
namespace {

using testing::CatchFatal;
using testing::FatalError;

std::string fatal_text(auto&& fn) {
  CatchFatal hook;
  try {
    fn();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "";
}

constexpr std::string_view kStale =
    "signal 句柄已失效：槽位已被回收（SignalScope/dispose）。可能失效的句柄请改用 try_with/try_get";

// Each test runs on a thread of its own, so it starts from an empty runtime.
void on_fresh_thread(auto fn) { std::thread(fn).join(); }

TEST(Signals, SlotsAreReusedLastFreedFirstWithNewGenerations) {
  on_fresh_thread([] {
    runtime::open_scope();
    auto a = Signal<int>::make(1);
    Signal<int>::make(2);
    runtime::close_scope().dispose();
    EXPECT_EQ(runtime::stats().free, 2u);
    auto c = Signal<int>::make(3);
    auto d = Signal<int>::make(4);
    EXPECT_EQ(c.id(), (SignalId{1, 1}));  // b freed last, taken first
    EXPECT_EQ(d.id(), (SignalId{0, 1}));
    EXPECT_EQ(runtime::stats().slots, 2u);
    // The old handle does not alias the new occupant of its slot.
    EXPECT_FALSE(a.is_alive());
    EXPECT_EQ(a.try_get(), std::nullopt);
    EXPECT_EQ(fatal_text([&] { a.get(); }), kStale);
    EXPECT_EQ(d.get(), 4);
  });
}

TEST(Signals, SetAlwaysCountsAndRequestsAnUpdate) {
  on_fresh_thread([] {
    auto s = Signal<std::string>::make("x");
    frame_context() = FrameContext{};
    s.set("x");
    EXPECT_EQ(runtime::version(s.id()), 1u);
    EXPECT_TRUE(frame_context().update_requested);
    EXPECT_TRUE(frame_context().repaint_all);

    runtime::open_scope();
    auto stale = Signal<bool>::make(true);
    runtime::close_scope().dispose();
    frame_context() = FrameContext{};
    stale.set(false);  // ignored, still asks for an update
    EXPECT_TRUE(frame_context().update_requested);
    EXPECT_EQ(runtime::stats().live, 1u);
  });
}

TEST(Signals, TypeMismatchAndBorrowMisuseAreFatal) {
  on_fresh_thread([] {
    auto n = Signal<size_t>::make(5);
    Signal<bool> wrong(n.id());
    EXPECT_EQ(fatal_text([&] { wrong.get(); }), "signal 值类型与句柄不符");
    EXPECT_EQ(fatal_text([&] { wrong.try_get(); }), "signal 值类型与句柄不符");

    auto text = Signal<std::string>::derived<size_t>(n, [](const size_t& v) { return std::to_string(v); });
    EXPECT_EQ(text.get(), "5");
    n.set(7);
    EXPECT_EQ(text.get(), "7");  // computed anew at every read
    Signal<int> wrong_derived(text.id());
    EXPECT_EQ(fatal_text([&] { wrong_derived.get(); }), "派生信号的值类型与句柄不符");

    auto writer = Signal<int>::derived<size_t>(n, [&](const size_t&) {
      n.set(1);  // a write while the runtime is borrowed for reading
      return 0;
    });
    EXPECT_NE(fatal_text([&] { writer.get(); }), "");
  });
}

TEST(Signals, ScopesOwnOnlyWhatTheyRecorded) {
  on_fresh_thread([] {
    auto outside = Signal<int>::make(1);
    const SignalStats before = runtime::stats();
    runtime::open_scope();
    runtime::close_scope().dispose();  // empty scope: nothing changes
    const SignalStats after = runtime::stats();
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.free, before.free);
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_TRUE(runtime::close_scope().ids().empty());  // no scope open

    for (int round = 0; round < 1000; ++round) {
      runtime::open_scope();
      for (int i = 0; i < 100; ++i) Signal<bool>::make(true);
      runtime::close_scope().dispose();
    }
    EXPECT_EQ(runtime::stats().slots, 101u);  // 100 recycled plus the unscoped one
    EXPECT_EQ(outside.get(), 1);
  });
}

TEST(Signals, StatisticsSwitch) {
  struct Case {
    const char* value;
    std::optional<uint64_t> step;
  };
  for (const Case& c : {Case{nullptr, {}}, Case{"", {}}, Case{"0", {}}, Case{"5", 5}, Case{"+5", 5},
                        Case{"abc", 1}, Case{"00", 1}, Case{"-3", 1}}) {
    EXPECT_EQ(runtime::stats_step(c.value), c.step) << (c.value ? c.value : "(unset)");
  }
  on_fresh_thread([] {
    std::vector<std::string> lines;
    runtime::set_stats_for_test(5, [&](const std::string& l) { lines.push_back(l); });
    for (int i = 0; i < 11; ++i) Signal<int>::make(i);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[tolvui] signals live=5 free=0 cap=5 peak=5\n");
    EXPECT_EQ(lines[1], "[tolvui] signals live=10 free=0 cap=10 peak=10\n");
  });
}

}  // namespace
}  // namespace tolvui
