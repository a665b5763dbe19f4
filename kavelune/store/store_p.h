// kavelune/store/store_p.h: the LMDB environment behind `Store`, its transactions and the
// helpers that the table units share. Private to the store module.
#pragma once

#include <lmdb.h>

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kavelune/base/result.h"
#include "kavelune/store/file_lock.h"
#include "kavelune/store/word_record.h"

namespace kavelune::store {

// In the order in which the open creates them.
enum class Table : uint8_t {
  user_words,
  user_abbrev,
  temp_words,
  temp_abbrev,
  freq,
  shadow,
  quick_format,
  phrases,
  stats_daily,
  meta,
};
inline constexpr size_t kTableCount = 10;

std::string_view table_name(Table table);
std::optional<Table> table_by_name(std::string_view name);

// One LMDB transaction, aborted on destruction unless committed.
class Txn {
 public:
  // A borrowed transaction belongs to `Store::apply_in_one_transaction`: it is neither
  // committed nor aborted here.
  Txn(MDB_txn* txn, const std::array<MDB_dbi, kTableCount>& dbis, bool reusable_reader, bool borrowed = false)
      : txn_(txn), dbis_(&dbis), reusable_reader_(reusable_reader), borrowed_(borrowed) {}
  Txn(const Txn&) = delete;
  Txn& operator=(const Txn&) = delete;
  ~Txn();

  // Nothing when absent. The view stays valid until the transaction ends or writes again.
  Result<std::optional<std::string_view>> get(Table table, std::string_view key);
  Result<void> put(Table table, std::string_view key, std::string_view value);
  // True when the key was there.
  Result<bool> del(Table table, std::string_view key);
  Result<uint64_t> entries(Table table);

  // Calls `fn(key, value)` for the keys that begin with `prefix`, in key order, until it
  // returns false. An empty prefix walks the whole table.
  Result<void> scan(Table table, std::string_view prefix,
                    const std::function<bool(std::string_view, std::string_view)>& fn);
  // Collects the keys with `prefix`, then deletes each; the number deleted.
  Result<uint64_t> remove_prefix(Table table, std::string_view prefix);

  Result<void> commit();
  // Set when a write ran out of map space: the caller grows the map and runs the work again.
  bool map_full() const { return map_full_; }
  MDB_txn* release_reader();

 private:
  Error error(int rc, std::string_view what, Table table);

  MDB_txn* txn_;
  const std::array<MDB_dbi, kTableCount>* dbis_;
  bool reusable_reader_;
  bool borrowed_;
  bool map_full_ = false;
};

namespace detail {

struct Database {
  std::filesystem::path path;
  std::mutex mutex;
  MDB_env* env = nullptr;
  std::array<MDB_dbi, kTableCount> dbis{};
  MDB_txn* idle_reader = nullptr;  // a reset read transaction, renewed by the next read
  uint64_t map_size = 0;
  std::function<int64_t()> clock;
  FileLock lock;
  // The one write transaction of `Store::apply_in_one_transaction`, which every operation on
  // its thread joins while it is open; other threads wait for the mutex it holds.
  MDB_txn* batch = nullptr;
  std::thread::id batch_thread;
  bool batch_map_full = false;
  // Schemes whose codes are spelled more than one way (`Store::set_code_spellings`); a mutex of
  // their own, since an operation asks before it takes `mutex` or joins a batch.
  std::mutex spellings_mutex;
  std::vector<std::pair<std::string, lexicon::CodeSpellings>> spellings;

  ~Database();

  lexicon::CodeSpellings spellings_of(std::string_view scheme);
  // `code` first, then each other spelling of it that the scheme reads as the same code.
  std::vector<std::string> alike_codes(std::string_view scheme, std::string_view code);

  bool in_batch() const { return batch && batch_thread == std::this_thread::get_id(); }

  template <typename F>
  auto in_batch_txn(F& fn) -> std::invoke_result_t<F&, Txn&> {
    Txn txn(batch, dbis, false, true);
    try {
      auto result = fn(txn);
      if (txn.map_full()) batch_map_full = true;
      return result;
    } catch (const std::exception& e) {
      return fail("store write failed: {}", e.what());
    }
  }

  int64_t now() const;  // Unix seconds, never below 0

  // Runs `fn(Txn&)` in one read transaction under the mutex. `fn` returns a Result.
  template <typename F>
  auto read(F&& fn) -> std::invoke_result_t<F&, Txn&> {
    if (in_batch()) return in_batch_txn(fn);
    std::lock_guard lock_guard(mutex);
    return read_locked(fn);
  }

  template <typename F>
  auto read_locked(F& fn) -> std::invoke_result_t<F&, Txn&> {
    MDB_txn* raw = nullptr;
    if (Result<void> begun = begin_read(raw); !begun) return std::unexpected(begun.error());
    Txn txn(raw, dbis, true);
    try {
      auto result = fn(txn);
      idle_reader = txn.release_reader();
      return result;
    } catch (const std::exception& e) {
      return fail("store read failed: {}", e.what());
    }
  }

  // Runs `fn(Txn&)` in one write transaction under the mutex and commits when it succeeds. A
  // full map is grown and `fn` run again from the start, so `fn` must keep its results in what
  // it returns.
  template <typename F>
  auto write(F&& fn) -> std::invoke_result_t<F&, Txn&> {
    if (in_batch()) return in_batch_txn(fn);
    std::lock_guard lock_guard(mutex);
    return write_locked(fn);
  }

  template <typename F>
  auto write_locked(F& fn) -> std::invoke_result_t<F&, Txn&> {
    for (int attempt = 0;; ++attempt) {
      MDB_txn* raw = nullptr;
      if (Result<void> begun = begin_write(raw); !begun) return std::unexpected(begun.error());
      {
        Txn txn(raw, dbis, false);
        try {
          auto result = fn(txn);
          const bool last = attempt >= kMaxGrowths;
          if (result) {
            Result<void> committed = txn.commit();
            if (committed) return result;
            if (!txn.map_full() || last) return std::unexpected(committed.error());
          } else if (!txn.map_full() || last) {
            return result;
          }
        } catch (const std::exception& e) {
          return fail("store write failed: {}", e.what());
        }
      }  // the transaction is gone before the map is resized
      if (Result<void> grown = grow_map(); !grown) return std::unexpected(grown.error());
    }
  }

  static constexpr int kMaxGrowths = 24;

  Result<void> begin_read(MDB_txn*& out);
  Result<void> begin_write(MDB_txn*& out);
  Result<void> grow_map();
};

}  // namespace detail

// Abbreviation index upkeep, inside the caller's write transaction; never commits.
Result<void> abbrev_insert(Txn& txn, Table abbrev_table, std::string_view scheme, std::string_view code,
                           std::string_view word, uint64_t syllable_mask);
Result<void> abbrev_remove(Txn& txn, Table abbrev_table, std::string_view scheme, std::string_view code,
                           std::string_view word, uint64_t syllable_mask);
// Indexes every word of `word_table` into `abbrev_table` (not emptied first); the number written.
Result<uint64_t> rebuild_abbrev_table(Txn& txn, Table abbrev_table, Table word_table);

// The word-table operations that user and temporary words share.
Result<std::vector<WordEntry>> lookup_words(Txn& txn, Table words, std::string_view scheme, std::string_view code);
Result<std::vector<WordEntry>> scan_words(Txn& txn, Table words, std::string_view scheme, std::string_view prefix,
                                          size_t limit);
// Calls `fn` with the readable words whose code begins with `prefix`, in key order, until it
// returns false; one entry is reused for every call.
Result<void> visit_words(Txn& txn, Table words, std::string_view scheme, std::string_view prefix,
                         const std::function<bool(const WordEntry&)>& fn);
Result<void> remove_word(Txn& txn, Table words, Table abbrev, std::string_view scheme, std::string_view code,
                         std::string_view word);
Result<uint64_t> clear_words(Txn& txn, Table words, Table abbrev, std::string_view scheme);

// The shared checks of caller-given key parts.
#define KV_STORE_CHECK(part, what)                                        \
  do {                                                                    \
    if (Result<void> checked = check_key_part((part), (what)); !checked) \
      return std::unexpected(checked.error());                            \
  } while (false)

}  // namespace kavelune::store
