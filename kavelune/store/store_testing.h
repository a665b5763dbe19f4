// kavelune/store/store_testing.h: fixtures for the store tests; not part of the library.
#pragma once

#include <gtest/gtest.h>
#include <lmdb.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kavelune/base/log.h"
#include "kavelune/base/test_dir.h"
#include "kavelune/base/utf8.h"
#include "kavelune/store/store.h"

namespace kavelune::store::testing {

using namespace std::string_literals;

// The fixed time makes stored creation times predictable.
inline constexpr int64_t kTestNow = 1700000000;

// A failed open is recorded as a test failure but does not end the test; the caller gets null and
// has to assert on the pointer before using it. The clock keeps its own copy of now, so it stays
// valid after this function returns.
inline std::shared_ptr<Store> open_store(const std::filesystem::path& dir, int64_t now = kTestNow) {
  StoreOptions options;
  options.clock = [now] { return now; };
  Result<std::shared_ptr<Store>> store = Store::open(dir, std::move(options));
  EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().message);
  return store ? *store : nullptr;
}

// A fresh store per test, with a fixed clock.
class StoreTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so tests may use store without
  // checking it.
  void SetUp() override { store = open_store(dir.path()); ASSERT_TRUE(store); }
  // Declared before store and therefore destroyed after it: the file is closed while the folder
  // object still exists.
  kavelune::testing::TempDir dir;
  std::shared_ptr<Store> store;
};

// Direct access to the file while no Store holds it: plants values older builds or damage
// would leave, and reads the stored bytes back.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& dir) {
    mdb_env_create(&env_);
    // Named tables need this limit, and LMDB accepts it only before the environment is opened. 16
    // leaves room above the ten tables the tests look at.
    mdb_env_set_maxdbs(env_, 16);
    mdb_env_set_mapsize(env_, uint64_t{64} << 20);
    const std::string path = path_to_utf8(dir / "userdata.mdb");
    // MDB_NOSUBDIR makes the path name the data file itself instead of a folder.
    const int rc = mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR, 0644);
    EXPECT_EQ(rc, 0) << mdb_strerror(rc);
  }
  ~RawDb() { mdb_env_close(env_); }

  void put(std::string_view table, std::string_view key, std::string_view value) {
    with(table, 0, [&](MDB_txn* txn, MDB_dbi dbi) {
      // MDB_val has no const form, hence the casts; LMDB does not write through these pointers
      // here.
      MDB_val k{key.size(), const_cast<char*>(key.data())}, v{value.size(), const_cast<char*>(value.data())};
      EXPECT_EQ(mdb_put(txn, dbi, &k, &v, 0), 0);
    });
  }
  void del(std::string_view table, std::string_view key) {
    with(table, 0, [&](MDB_txn* txn, MDB_dbi dbi) {
      MDB_val k{key.size(), const_cast<char*>(key.data())};
      mdb_del(txn, dbi, &k, nullptr);
    });
  }
  void drop(std::string_view table) {
    // The last argument 0 empties the table and keeps it; 1 would delete the table as well.
    with(table, 0, [&](MDB_txn* txn, MDB_dbi dbi) { EXPECT_EQ(mdb_drop(txn, dbi, 0), 0); });
  }
  // Gives nullopt for a missing key and for a missing table alike. The bytes are copied because
  // LMDB's pointer is valid only until the transaction ends.
  std::optional<std::string> get(std::string_view table, std::string_view key) {
    std::optional<std::string> out;
    with(table, MDB_RDONLY, [&](MDB_txn* txn, MDB_dbi dbi) {
      MDB_val k{key.size(), const_cast<char*>(key.data())}, v{};
      if (mdb_get(txn, dbi, &k, &v) == 0) out = std::string(static_cast<const char*>(v.mv_data), v.mv_size);
    });
    return out;
  }
  // Every key of a table, in order.
  std::vector<std::string> keys(std::string_view table) {
    std::vector<std::string> out;
    with(table, MDB_RDONLY, [&](MDB_txn* txn, MDB_dbi dbi) {
      MDB_cursor* c = nullptr;
      mdb_cursor_open(txn, dbi, &c);
      MDB_val k{}, v{};
      for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
        out.emplace_back(static_cast<const char*>(k.mv_data), k.mv_size);
      }
      mdb_cursor_close(c);
    });
    return out;
  }

 private:
  // Runs fn in a transaction of its own. A write creates the table when it is absent; a read of an
  // absent table returns without calling fn, so the caller's result stays empty.
  template <typename F>
  void with(std::string_view table, unsigned flags, F&& fn) {
    MDB_txn* txn = nullptr;
    ASSERT_EQ(mdb_txn_begin(env_, nullptr, flags, &txn), 0);
    MDB_dbi dbi = 0;
    const std::string name(table);
    if (mdb_dbi_open(txn, name.c_str(), flags & MDB_RDONLY ? 0 : MDB_CREATE, &dbi) != 0) {
      mdb_txn_abort(txn);
      return;
    }
    fn(txn, dbi);
    // A read has nothing to commit, so aborting is the normal way to end it.
    if (flags & MDB_RDONLY) {
      mdb_txn_abort(txn);
    } else {
      ASSERT_EQ(mdb_txn_commit(txn), 0);
    }
  }
  MDB_env* env_ = nullptr;
};

// Collects the log lines written while it lives.
class LogCapture {
 public:
  // The writer keeps a pointer to this object, so the capture must not be moved or copied while it
  // is installed. The debug level lets debug lines through too.
  LogCapture() {
    auto writer = std::make_unique<Writer>(this);
    log::Settings settings;
    settings.filter.fallback = log::Level::debug;
    log::install(std::move(settings), std::move(writer));
  }
  // Installs another writer in place of the one that points here, before mutex_ and text_ are
  // destroyed.
  ~LogCapture() {
    log::flush();
    log::Settings quiet;
    quiet.filter.fallback = log::Level::off;
    log::install(std::move(quiet), log::make_stderr_writer());
  }
  std::string text() {
    // Flushes before taking the lock, because write() needs the same mutex and would block while
    // it is held here.
    log::flush();
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  struct Writer : log::ByteWriter {
    explicit Writer(LogCapture* owner) : owner(owner) {}
    void write(std::string_view bytes) override {
      std::lock_guard lock(owner->mutex_);
      owner->text_.append(bytes);
    }
    LogCapture* owner;
  };
  // Guards text_, which write() may fill from another thread than the one calling text().
  std::mutex mutex_;
  std::string text_;
};

}  // namespace kavelune::store::testing
