/*
 * Counts committed text in memory and carries the counts to a `Store`. `record_commit` adds to the
 * current day and the running total; `flush_locked` writes queued finished days, then the current
 * day, then the summary, and is reached from the worker thread, `flush`, `stop` and a change of
 * date. One mutex in `State` guards the counters, a second one in the collector guards the stop
 * flag, and the worker never holds both. A read or write that fails during a flush leaves `dirty`
 * set, so the next flush tries again.
 */
#include "kavelune/store/stat_collector.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "kavelune/base/log.h"
#include "kavelune/base/utf8.h"
#include "kavelune/store/store.h"

namespace kavelune::store {
namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_chinese(char32_t c) {
  return in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x2A6DF);
}

// The gaps leave out ASCII and fullwidth digits and letters, so `1` (0x31) and a fullwidth x
// (0xFF58) count as `other`, as does a space (0x20).
bool is_punct(char32_t c) {
  return in(c, 0x21, 0x2F) || in(c, 0x3A, 0x40) || in(c, 0x5B, 0x60) || in(c, 0x7B, 0x7E) || in(c, 0x2000, 0x206F) ||
         in(c, 0x3000, 0x303F) || in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFF0F) || in(c, 0xFF1A, 0xFF20) ||
         in(c, 0xFF3B, 0xFF40) || in(c, 0xFF5B, 0xFFEF);
}

int64_t millis(const LocalTime& t) { return t.unix_seconds * 1000 + t.millisecond; }

}  // namespace

CharCounts classify_commit_text(std::string_view text) {
  CharCounts out;
  for (char32_t c : decode_utf8(text)) {
    if (is_chinese(c)) {
      out.chinese = sat_add(out.chinese, 1);
    } else if (in(c, 'A', 'Z') || in(c, 'a', 'z')) {
      out.english = sat_add(out.english, 1);
    } else if (is_punct(c)) {
      out.punct = sat_add(out.punct, 1);
    } else {
      out.other = sat_add(out.other, 1);
    }
  }
  return out;
}

// A day's counters with where they stand against the store.
struct Day {
  std::string key;
  DailyStats stats;
  // False when the stored record of the day was not read in (a failed read, or a day entered
  // by the change of date): `stats` then only holds what came since, and is added to the
  // stored record before it is written, so that nothing stored is overwritten with less.
  bool based_on_store = true;
};

// The functions in here take no lock themselves: callers hold `mutex`.
struct StatCollector::State {
  std::shared_ptr<Store> store;
  std::function<LocalTime()> clock;

  std::mutex mutex;
  Day today;
  std::vector<Day> unsaved;  // finished days whose write failed, oldest first
  StatsMeta summary;
  bool summary_based_on_store = true;  // as for `Day`; only `total_chars` then counts
  std::optional<LocalTime> last_commit;
  bool dirty = false;

  // The old day is flushed while it is still `today`. If `dirty` survives that flush, something
  // failed and the day is queued; otherwise the store already has it and it can be dropped.
  void change_day(const LocalTime& now) {
    std::string key = format_day(now);
    if (key == today.key) return;
    flush_locked();
    if (dirty) unsaved.push_back(std::move(today));
    today = Day{std::move(key), DailyStats{}, false};
  }

  bool write_day(Day& day) {
    if (!day.based_on_store) {
      Result<DailyStats> stored = store->get_daily_stats(day.key);
      if (!stored) {
        log::warn(kStatCollectorLogTarget, "flush DailyStats failed: {}", stored.error().message);
        return false;
      }
      // The stored record is the base and the counts in memory go on top: 40 stored and 2 new
      // characters give 42.
      add_daily_stats(*stored, day.stats);
      day.stats = std::move(*stored);
      // Set before the write, so that a retry after a failed put does not add the stored record a
      // second time.
      day.based_on_store = true;
    }
    if (Result<void> put = store->put_daily_stats(day.key, day.stats); !put) {
      log::warn(kStatCollectorLogTarget, "flush DailyStats failed: {}", put.error().message);
      return false;
    }
    return true;
  }

  // Runs after a day was written, possibly many times for the same day; the run of days then stays
  // as it is and only the best speed can rise.
  void count_day(const Day& day) {
    StatsMeta& m = summary;
    if (m.streak_last_day.empty()) {
      m.streak_current = 1;
      m.streak_last_day = day.key;
      if (m.streak_max == 0) m.streak_max = 1;
    } else if (m.streak_last_day != day.key) {
      const std::optional<int64_t> d = parse_day_key(day.key);
      const std::optional<int64_t> last = parse_day_key(m.streak_last_day);
      if (!d || !last) {
        m.streak_current = 1;
      } else {
        // From 2024-01-01 to 2024-01-02 the difference is 1 and the run grows; from 01-02 to 01-04
        // it is 2 and the run restarts at 1.
        m.streak_current = *d - *last < 2 ? sat_add(m.streak_current, 1) : 1;
        m.streak_max = std::max(m.streak_max, m.streak_current);
      }
      m.streak_last_day = day.key;
    }
    if (std::optional<uint32_t> speed = day_speed(day.stats)) m.max_speed = std::max(m.max_speed, *speed);
  }

  void flush_locked() {
    if (!dirty) return;
    if (!summary_based_on_store) {
      Result<StatsMeta> stored = store->get_stats_meta();
      if (!stored) {
        log::warn(kStatCollectorLogTarget, "flush StatsMeta failed: {}", stored.error().message);
        return;
      }
      // Until now `summary.total_chars` held just what came since the failed load. Run and speed
      // need no merging, because `count_day` is not reached before this block has succeeded.
      stored->total_chars = sat_add64(stored->total_chars, summary.total_chars);
      if (stored->first_day.empty()) stored->first_day = summary.first_day;
      summary = std::move(*stored);
      summary_based_on_store = true;
    }
    // Oldest first, since `count_day` compares each day with the one counted before it. A day
    // leaves the queue after its write succeeded.
    while (!unsaved.empty()) {
      if (!write_day(unsaved.front())) return;
      count_day(unsaved.front());
      unsaved.erase(unsaved.begin());
    }
    if (!write_day(today)) return;
    count_day(today);
    if (Result<void> put = store->put_stats_meta(summary); !put) {
      log::warn(kStatCollectorLogTarget, "flush StatsMeta failed: {}", put.error().message);
      return;
    }
    dirty = false;
  }

  void load_locked() {
    const std::string key = format_day(clock());
    Result<DailyStats> day = store->get_daily_stats(key);
    // A failed read still gives a usable empty day; the `false` makes `write_day` merge it later.
    today = day ? Day{key, std::move(*day), true} : Day{key, DailyStats{}, false};
    Result<StatsMeta> meta = store->get_stats_meta();
    summary_based_on_store = meta.has_value();
    summary = meta ? std::move(*meta) : StatsMeta{};
    if (summary.first_day.empty()) summary.first_day = key;
    // The first commit after a load therefore has no predecessor and adds no active time.
    last_commit.reset();
    // Finished days that could not be written yet stay queued: dropping them would lose them.
    dirty = !unsaved.empty();
  }
};

std::shared_ptr<StatCollector> StatCollector::start(std::shared_ptr<Store> store, StatCollectorOptions options) {
  auto state = std::make_shared<State>();
  state->store = std::move(store);
  state->clock = options.clock ? std::move(options.clock) : std::function<LocalTime()>(local_now);
  {
    std::lock_guard lock(state->mutex);
    state->load_locked();
  }
  std::shared_ptr<StatCollector> collector(new StatCollector(state));
  // The worker gets a plain pointer to the collector, so it does not keep it alive; the destructor
  // joins the thread before the members go away.
  collector->worker_ = std::thread([self = collector.get(), state, period = options.flush_period,
                                    hook = std::move(options.after_periodic_flush)] {
    std::unique_lock lock(self->stop_mutex_);
    for (;;) {
      // Taken anew in each round, so the period runs from the end of the last flush and hook.
      const auto deadline = std::chrono::steady_clock::now() + period;
      if (self->stop_cv_.wait_until(lock, deadline, [&] { return self->stop_requested_; })) return;
      // Released during the flush so that `stop` can set its flag meanwhile; the next wait checks
      // the flag before sleeping.
      lock.unlock();
      {
        std::lock_guard state_lock(state->mutex);
        state->flush_locked();
      }
      // Runs with neither mutex held, so it may use the collector, but not `stop`, which would
      // have the worker join itself.
      if (hook) hook();
      lock.lock();
    }
  });
  return collector;
}

StatCollector::~StatCollector() { stop(); }

void StatCollector::record_commit(const CommitEvent& e) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  // Must come before `today` is touched: the clock picks the day, while `e.at` picks the hour and
  // the gap.
  s.change_day(s.clock());
  DailyStats& d = s.today.stats;
  const uint32_t n = sat_add(sat_add(sat_add(e.chinese, e.english), e.punct), e.other);
  d.chinese = sat_add(d.chinese, e.chinese);
  d.english = sat_add(d.english, e.english);
  d.punct = sat_add(d.punct, e.punct);
  d.other = sat_add(d.other, e.other);
  d.commit_count = sat_add(d.commit_count, 1);
  const size_t hour = static_cast<size_t>(std::clamp(e.at.hour, 0, 23));
  d.hours[hour] = sat_add(d.hours[hour], n);
  if (e.code_len > 0) {
    d.code_len_sum = sat_add(d.code_len_sum, e.code_len);
    d.code_len_count = sat_add(d.code_len_count, 1);
    // Lengths 1 to 5 have their own slots and longer codes share the last: 1 goes to slot 0, 6 and
    // 9 both to slot 5.
    const size_t slot = std::min<size_t>(e.code_len - 1, 5);
    d.code_len_dist[slot] = sat_add(d.code_len_dist[slot], 1);
  }
  const size_t pos_slot = e.cand_pos >= 0 ? std::min<size_t>(static_cast<size_t>(e.cand_pos), 4) : 0;
  if (e.cand_pos >= 0) d.cand_pos_dist[pos_slot] = sat_add(d.cand_pos_dist[pos_slot], 1);
  if (!e.schema.empty()) {
    auto it = d.by_schema.find(std::string_view(e.schema));
    if (it == d.by_schema.end()) it = d.by_schema.emplace(e.schema, SchemaStats{}).first;
    SchemaStats& sc = it->second;
    sc.total_chars = sat_add(sc.total_chars, n);
    sc.commit_count = sat_add(sc.commit_count, 1);
    if (e.code_len > 0) {
      sc.code_len_sum = sat_add(sc.code_len_sum, e.code_len);
      sc.code_len_count = sat_add(sc.code_len_count, 1);
    }
    if (e.cand_pos >= 0) sc.cand_pos_dist[pos_slot] = sat_add(sc.cand_pos_dist[pos_slot], 1);
  }
  // Older records may hold a shorter list; it is widened here and never cut.
  if (d.by_source.size() < kStatSourceCount) d.by_source.resize(kStatSourceCount, 0);
  if (e.source < d.by_source.size()) d.by_source[e.source] = sat_add(d.by_source[e.source], n);
  if (s.last_commit) {
    // Whole seconds, rounded toward zero: 14.9 s gives 14 and counts, 15.0 s gives 15 and does
    // not.
    const int64_t gap = (millis(e.at) - millis(*s.last_commit)) / 1000;
    if (gap >= 0 && gap < 15) d.active_seconds = sat_add(d.active_seconds, static_cast<uint64_t>(gap));
  }
  s.last_commit = e.at;
  // The total moves with every commit, whereas run and best speed in the summary move at a flush.
  s.summary.total_chars = sat_add64(s.summary.total_chars, n);
  s.dirty = true;
}

void StatCollector::flush() {
  std::lock_guard lock(state_->mutex);
  state_->flush_locked();
}

// Can write to the store: the first call after midnight flushes the finished day.
DailyStats StatCollector::today_snapshot() {
  std::lock_guard lock(state_->mutex);
  state_->change_day(state_->clock());
  return state_->today.stats;
}

StatsMeta StatCollector::meta_snapshot() {
  std::lock_guard lock(state_->mutex);
  return state_->summary;
}

void StatCollector::reset() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  const std::string key = format_day(s.clock());
  // Marked as based on the store, so the next flush writes these counters without merging in a
  // stored record.
  s.today = Day{key, DailyStats{}, true};
  s.unsaved.clear();
  s.summary = StatsMeta{};
  s.summary.first_day = key;
  s.summary_based_on_store = true;
  s.last_commit.reset();
  s.dirty = false;
}

// Replaces today's counters with the stored record, so flush first to keep counts not yet written.
void StatCollector::reload() {
  std::lock_guard lock(state_->mutex);
  state_->load_locked();
}

void StatCollector::stop() {
  {
    // Setting the flag under the mutex keeps the worker from missing it between its check and its
    // sleep.
    std::lock_guard lock(stop_mutex_);
    stop_requested_ = true;
  }
  stop_cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  flush();
}

}  // namespace kavelune::store
