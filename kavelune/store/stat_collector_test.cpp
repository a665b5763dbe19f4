/*
 * Drives a `StatCollector` against the store of the `StoreTest` fixture, with a clock the tests
 * set by hand. `commit` moves that clock and records one event, after which a test looks at the
 * snapshots in memory or flushes and reads the store back. The fixture's flush period is so long
 * that writes come from explicit flushes, `stop` or a change of date; one test starts its own
 * collector with a short period to watch the worker.
 */
#include "kavelune/store/stat_collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "kavelune/store/store_testing.h"

namespace kavelune::store {
namespace {

using namespace ::testing;
using namespace store::testing;

constexpr int64_t kDay0 = 19723;  // 2024-01-01

// A local time at UTC+8 on day `day` of 2024-01 at h:m:s.ms.
LocalTime at(int day, int h, int m = 0, int s = 0, int ms = 0) {
  LocalTime t;
  t.year = 2024;
  t.month = 1;
  t.day = day;
  t.hour = h;
  t.minute = m;
  t.second = s;
  t.millisecond = ms;
  t.utc_offset_minutes = 480;
  // The fields are local time, so the 8 hours of offset are taken off: 09:00 on day 1 becomes
  // 01:00 UTC.
  t.unix_seconds = (kDay0 + day - 1) * 86400 + h * 3600 + m * 60 + s - 8 * 3600;
  return t;
}

class Collector : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    start();
  }
  void start() {
    StatCollectorOptions options;
    // Reads the fixture's `now` without a lock: a periodic flush does not ask the clock, so the
    // calls come from the test's own thread.
    options.clock = [this] { return now; };
    options.flush_period = std::chrono::hours(24);  // flushes come from the tests
    collector = StatCollector::start(store, options);
  }
  // Sets the clock and the event to the same time, so the commit lands on the day of `t`.
  void commit(const LocalTime& t, uint32_t chinese, uint32_t code_len = 0, int32_t cand_pos = -1,
              std::string schema = "wubi86", uint8_t source = 0) {
    now = t;
    CommitEvent e;
    e.schema = std::move(schema);
    e.at = t;
    e.chinese = chinese;
    e.code_len = code_len;
    e.cand_pos = cand_pos;
    e.source = source;
    collector->record_commit(e);
  }
  LocalTime now = at(1, 9);
  std::shared_ptr<StatCollector> collector;
};

TEST(CommitText, ClassifiedByCodePoint) {
  // Punctuation is the comma, the fullwidth exclamation mark, the ideographic full stop and the
  // dash; the digit, the space and the fullwidth x are `other`.
  EXPECT_EQ(classify_commit_text("你好,Ab1 ！𠀀ｘ。—"), (CharCounts{3, 2, 4, 3}));
  EXPECT_EQ(classify_commit_text(""), CharCounts{});
}

TEST_F(Collector, CountsHoursCodesPositionsSchemesAndSources) {
  commit(at(1, 13, 59, 59), 2, 1, 0);
  commit(at(1, 14), 1, 6, 7, "", 11);
  commit(at(1, 14, 30), 1, 9, -1, "pinyin", 200);  // out of range source: not per source
  commit(at(1, 15), 1, 0, 3);
  const DailyStats d = collector->today_snapshot();
  EXPECT_EQ(d.chinese, 5u);
  EXPECT_EQ(d.commit_count, 4u);
  EXPECT_EQ(d.hours[13], 2u);
  EXPECT_EQ(d.hours[14], 2u);
  EXPECT_EQ(d.hours[15], 1u);
  // 1 + 6 + 9; the commit without a code adds neither to the sum nor to the count.
  EXPECT_EQ(d.code_len_sum, 16u);
  EXPECT_EQ(d.code_len_count, 3u);
  EXPECT_THAT(d.code_len_dist, ElementsAre(1, 0, 0, 0, 0, 2));
  EXPECT_THAT(d.cand_pos_dist, ElementsAre(1, 0, 0, 1, 1));
  ASSERT_THAT(d.by_schema, SizeIs(2));
  EXPECT_EQ(d.by_schema.at("wubi86"), (SchemaStats{3, 2, 1, 1, {1, 0, 0, 1, 0}}));
  EXPECT_EQ(d.by_schema.at("pinyin"), (SchemaStats{1, 1, 9, 1, {}}));
  // Slot 0 has 2 + 1 characters and slot 11 has 1; the character from source 200 is missing here
  // but is part of the total of 5.
  EXPECT_THAT(d.by_source, ElementsAre(3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
  EXPECT_EQ(collector->meta_snapshot().total_chars, 5u);
}

TEST_F(Collector, ActiveSecondsCountGapsBelowFifteen) {
  commit(at(1, 10, 0, 0, 0), 1);        // first: nothing
  commit(at(1, 10, 0, 14, 900), 1);     // 14.9 s: 14
  commit(at(1, 10, 0, 29, 900), 1);     // 15 s: nothing
  commit(at(1, 10, 0, 29, 400), 1);     // backwards: nothing
  EXPECT_EQ(collector->today_snapshot().active_seconds, 14u);
  // Needed before `reload`, which replaces the counters in memory with the stored record.
  collector->flush();
  collector->reload();
  commit(at(1, 10, 0, 30), 1);  // first after reload: nothing
  EXPECT_EQ(collector->today_snapshot().active_seconds, 14u);
}

TEST_F(Collector, CountersSaturate) {
  DailyStats full;
  full.chinese = UINT32_MAX - 1;
  full.by_source = {0, 0, 0};
  ASSERT_TRUE(store->put_daily_stats("2024-01-01", full));
  // The collector loaded the day in `SetUp`, before this record was stored.
  collector->reload();
  commit(at(1, 9), 5, 0, -1, "", 11);
  const DailyStats d = collector->today_snapshot();
  EXPECT_EQ(d.chinese, UINT32_MAX);
  EXPECT_THAT(d.by_source, SizeIs(12));
  EXPECT_EQ(d.by_source[11], 5u);
}

TEST_F(Collector, FlushWritesOnlyWhenChangedAndStopWritesTheRest) {
  collector->flush();
  EXPECT_THAT(store->list_daily_stats("0000-01-01", "9999-12-31").value(), IsEmpty());  // nothing changed
  commit(at(1, 9), 3);
  collector->stop();
  EXPECT_EQ(store->get_daily_stats("2024-01-01").value().chinese, 3u);
  // One day gives a run of 1, and 3 characters are too few for a speed, so `max_speed` stays 0.
  EXPECT_EQ(store->get_stats_meta().value(), (StatsMeta{3, "2024-01-01", 1, 1, "2024-01-01", 0}));
}

TEST_F(Collector, ChangeOfDayFlushesTheFinishedDayAndCountsTheRun) {
  commit(at(1, 23, 59), 2);
  commit(at(2, 0, 1), 1);  // first commit after midnight
  // No flush was asked for: the commit on day 2 wrote day 1.
  EXPECT_EQ(store->get_daily_stats("2024-01-01").value().chinese, 2u);
  EXPECT_EQ(collector->today_snapshot().chinese, 1u);
  collector->flush();
  EXPECT_EQ(collector->meta_snapshot().streak_current, 2u);
  commit(at(4, 9), 1);
  collector->flush();
  const StatsMeta m = collector->meta_snapshot();
  // Day 4 is two days after day 2, so the run starts over while the maximum keeps the 2.
  EXPECT_EQ(m.streak_current, 1u);
  EXPECT_EQ(m.streak_max, 2u);
  EXPECT_EQ(m.streak_last_day, "2024-01-04");
  EXPECT_EQ(m.total_chars, 4u);
  EXPECT_EQ(store->get_stats_meta().value(), m);
}

TEST_F(Collector, BestSpeedNeedsHundredCharsAndAMinute) {
  struct Case {
    uint32_t chars;
    int seconds;  // active time, in gaps of up to 10 s
    uint32_t want;
  };
  for (const Case& c : {Case{150, 90, 100}, Case{99, 90, 0}, Case{1000, 59, 0}}) {
    // `max_speed` can only rise, so without a reset the 100 of the first case would show up in the
    // later ones.
    collector->reset();
    int t = 0;
    commit(at(1, 10, 0, 0), c.chars);
    while (t < c.seconds) {
      t += std::min(10, c.seconds - t);
      // Commits without characters add active time alone. Steps of at most 10 s stay below the
      // limit of 15, so 90 s come from nine gaps, and 150 * 60 / 90 is 100.
      commit(at(1, 10, t / 60, t % 60), 0);
    }
    collector->flush();
    EXPECT_EQ(collector->meta_snapshot().max_speed, c.want) << c.chars << " " << c.seconds;
  }
}

TEST_F(Collector, ResetStartsFromNothing) {
  commit(at(1, 9), 3);
  collector->flush();
  now = at(3, 9);
  collector->reset();
  EXPECT_EQ(collector->meta_snapshot(), (StatsMeta{0, "2024-01-03", 0, 0, "", 0}));
  EXPECT_EQ(collector->today_snapshot(), DailyStats{});
}

TEST_F(Collector, RestartContinuesTheStoredDay) {
  commit(at(1, 9), 3);
  collector->stop();
  // This resets the shared pointer and destroys the collector; it is not `StatCollector::reset`.
  collector.reset();
  start();
  commit(at(1, 10), 2);
  EXPECT_EQ(collector->today_snapshot().chinese, 5u);
  EXPECT_EQ(collector->meta_snapshot().total_chars, 5u);
}

// A day entered by the change of date is added to what the store already holds for it (here:
// the clock set back to a day that was written before), never written over it.
TEST_F(Collector, ChangeOfDayNeverOverwritesAStoredDay) {
  DailyStats earlier;
  earlier.chinese = 40;
  ASSERT_TRUE(store->put_daily_stats("2023-12-31", earlier));
  commit(at(1, 9), 1);
  now = at(1, 9);
  now.day = 31;
  now.month = 12;
  now.year = 2023;
  now.unix_seconds -= 86400;
  // Entering 2023-12-31 first writes 2024-01-01, then starts an empty day that gets the 2
  // characters; the flush adds them to the stored 40.
  commit(now, 2);
  collector->flush();
  EXPECT_EQ(store->get_daily_stats("2023-12-31").value().chinese, 42u);
  EXPECT_EQ(store->get_daily_stats("2024-01-01").value().chinese, 1u);
}

TEST_F(Collector, WorkerFlushesPeriodically) {
  collector->stop();
  std::promise<void> flushed;
  std::atomic<bool> once{false};
  StatCollectorOptions options;
  options.clock = [this] { return now; };
  options.flush_period = std::chrono::milliseconds(1);
  options.after_periodic_flush = [&] {
    // Flushes before the commit find 0 characters and are passed over. `once` is there because the
    // hook keeps running and a second `set_value` would throw.
    if (store->get_daily_stats("2024-01-01").value().chinese == 4 && !once.exchange(true)) flushed.set_value();
  };
  collector.reset();
  collector = StatCollector::start(store, options);
  commit(at(1, 9), 4);
  flushed.get_future().wait();
  EXPECT_EQ(store->get_daily_stats("2024-01-01").value().chinese, 4u);
  // Joins the worker while the locals its hook refers to still exist; the collector itself is a
  // fixture member and outlives them.
  collector->stop();
}

}  // namespace
}  // namespace kavelune::store
