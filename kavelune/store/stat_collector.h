// kavelune/store/stat_collector.h: today's usage counters and the all-time summary in memory,
// fed by every commit and written to the store by a worker thread every 30 seconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "kavelune/base/time.h"
#include "kavelune/store/stats.h"

namespace kavelune::store {

class Store;

inline constexpr std::string_view kStatCollectorLogTarget = "kavelune_store::stat_collector";

// The characters of a committed text by class.
struct CharCounts {
  uint32_t chinese = 0;
  uint32_t english = 0;
  uint32_t punct = 0;
  uint32_t other = 0;

  friend bool operator==(const CharCounts&, const CharCounts&) = default;
};

CharCounts classify_commit_text(std::string_view text);

// What one commit adds. `source` numbers: 0 candidate, 1 raw input, 2 direct, 3 temporary
// English, 4 temporary pinyin, 7 mode switch, 8 English mode, 9 special, 10 URL, 11 mix.
struct CommitEvent {
  std::string schema;  // empty: no per-scheme counting
  LocalTime at;
  uint32_t chinese = 0;
  uint32_t english = 0;
  uint32_t punct = 0;
  uint32_t other = 0;
  uint32_t code_len = 0;  // 0: no code
  int32_t cand_pos = -1;  // -1: not from a candidate list
  uint8_t source = 0;
};

struct StatCollectorOptions {
  // The local time now; `local_now` when empty.
  std::function<LocalTime()> clock;
  std::chrono::milliseconds flush_period{30000};
  // Called by the worker after each of its periodic flushes (tests wait on it).
  std::function<void()> after_periodic_flush;
};

class StatCollector {
 public:
  // Loads today's record and the summary from `store` and starts the worker.
  static std::shared_ptr<StatCollector> start(std::shared_ptr<Store> store, StatCollectorOptions options = {});
  ~StatCollector();  // stops
  StatCollector(const StatCollector&) = delete;
  StatCollector& operator=(const StatCollector&) = delete;

  // The typing path: memory only, apart from the flush of the finished day at the first
  // commit after the local date changed. A source past the per-source list is not counted
  // per source (everything else is).
  void record_commit(const CommitEvent& event);
  // Writes today's record, then the summary, when something changed; failures are logged and
  // the counters kept for the next flush.
  void flush();
  DailyStats today_snapshot();
  StatsMeta meta_snapshot();
  // Forgets everything in memory (after the stored statistics were cleared); writes nothing.
  void reset();
  // Loads today's record and the summary again (after old days were pruned).
  void reload();
  // Ends the worker and flushes once more. Later calls only flush.
  void stop();

  struct State;

 private:
  explicit StatCollector(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_requested_ = false;
  std::thread worker_;
};

}  // namespace kavelune::store
