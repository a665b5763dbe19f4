#include "kavelune/store/store.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "kavelune/base/log.h"
#include "kavelune/base/time.h"
#include "kavelune/base/utf8.h"
#include "kavelune/platform/os_error.h"
#include "kavelune/platform/resolve_path.h"
#include "kavelune/store/keys.h"
#include "kavelune/store/store_p.h"

namespace kavelune::store {
namespace {

constexpr std::string_view kFileName = "userdata.mdb";
// Held exclusively while the database is open: LMDB lets processes share an environment.
constexpr std::string_view kOwnerFileName = "userdata.mdb-owner";
// LMDB's own lock table beside the database (MDB_NOSUBDIR).
constexpr std::string_view kLockFileName = "userdata.mdb-lock";
constexpr std::string_view kSchemaVersionKey = "schema_version";
constexpr std::string_view kStartupLogTarget = "kavelune_coordinator::construct";
constexpr auto kLockPoll = std::chrono::milliseconds(100);
constexpr auto kStartupLockWait = std::chrono::seconds(3);

constexpr std::array<std::string_view, kTableCount> kTableNames = {
    "user_words", "user_abbrev", "temp_words", "temp_abbrev", "freq",
    "shadow",     "quick_format", "phrases",   "stats_daily", "meta",
};

std::string lmdb_message(int rc) { return mdb_strerror(rc); }

}  // namespace

std::string_view table_name(Table table) { return kTableNames[static_cast<size_t>(table)]; }

std::optional<Table> table_by_name(std::string_view name) {
  for (size_t i = 0; i < kTableCount; ++i) {
    if (kTableNames[i] == name) return static_cast<Table>(i);
  }
  return std::nullopt;
}

// ---- Txn

Txn::~Txn() {
  if (txn_ && !borrowed_) mdb_txn_abort(txn_);
}

MDB_txn* Txn::release_reader() {
  MDB_txn* txn = std::exchange(txn_, nullptr);
  if (borrowed_) return nullptr;
  if (txn && reusable_reader_) {
    mdb_txn_reset(txn);
    return txn;
  }
  if (txn) mdb_txn_abort(txn);
  return nullptr;
}

Error Txn::error(int rc, std::string_view what, Table table) {
  if (rc == MDB_MAP_FULL) map_full_ = true;
  return Error{fmt::format("{} {}: {}", what, table_name(table), lmdb_message(rc))};
}

Result<std::optional<std::string_view>> Txn::get(Table table, std::string_view key) {
  // A key LMDB cannot hold is never stored.
  if (key.empty() || key.size() > static_cast<size_t>(mdb_env_get_maxkeysize(mdb_txn_env(txn_)))) {
    return std::optional<std::string_view>();
  }
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  MDB_val v{};
  const int rc = mdb_get(txn_, (*dbis_)[static_cast<size_t>(table)], &k, &v);
  if (rc == MDB_NOTFOUND) return std::optional<std::string_view>();
  if (rc != 0) return std::unexpected(error(rc, "cannot read", table));
  return std::optional<std::string_view>(std::string_view(static_cast<const char*>(v.mv_data), v.mv_size));
}

Result<void> Txn::put(Table table, std::string_view key, std::string_view value) {
  const size_t max_key = static_cast<size_t>(mdb_env_get_maxkeysize(mdb_txn_env(txn_)));
  if (key.empty()) return fail("cannot write {}: empty key", table_name(table));
  if (key.size() > max_key) {
    return fail("cannot write {}: key of {} bytes is longer than {}", table_name(table), key.size(), max_key);
  }
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  MDB_val v{value.size(), const_cast<char*>(value.data())};
  const int rc = mdb_put(txn_, (*dbis_)[static_cast<size_t>(table)], &k, &v, 0);
  if (rc != 0) return std::unexpected(error(rc, "cannot write", table));
  return {};
}

Result<bool> Txn::del(Table table, std::string_view key) {
  if (key.empty() || key.size() > static_cast<size_t>(mdb_env_get_maxkeysize(mdb_txn_env(txn_)))) return false;
  MDB_val k{key.size(), const_cast<char*>(key.data())};
  const int rc = mdb_del(txn_, (*dbis_)[static_cast<size_t>(table)], &k, nullptr);
  if (rc == MDB_NOTFOUND) return false;
  if (rc != 0) return std::unexpected(error(rc, "cannot remove from", table));
  return true;
}

Result<uint64_t> Txn::entries(Table table) {
  MDB_stat stat{};
  const int rc = mdb_stat(txn_, (*dbis_)[static_cast<size_t>(table)], &stat);
  if (rc != 0) return std::unexpected(error(rc, "cannot count", table));
  return uint64_t{stat.ms_entries};
}

Result<void> Txn::scan(Table table, std::string_view prefix,
                       const std::function<bool(std::string_view, std::string_view)>& fn) {
  if (prefix.size() > static_cast<size_t>(mdb_env_get_maxkeysize(mdb_txn_env(txn_)))) return {};
  MDB_cursor* cursor = nullptr;
  int rc = mdb_cursor_open(txn_, (*dbis_)[static_cast<size_t>(table)], &cursor);
  if (rc != 0) return std::unexpected(error(rc, "cannot scan", table));
  struct Closer {
    MDB_cursor* c;
    ~Closer() { mdb_cursor_close(c); }
  } closer{cursor};
  MDB_val k{prefix.size(), const_cast<char*>(prefix.data())};
  MDB_val v{};
  rc = mdb_cursor_get(cursor, &k, &v, prefix.empty() ? MDB_FIRST : MDB_SET_RANGE);
  while (rc == 0) {
    const std::string_view key(static_cast<const char*>(k.mv_data), k.mv_size);
    if (!key.starts_with(prefix)) return {};
    if (!fn(key, std::string_view(static_cast<const char*>(v.mv_data), v.mv_size))) return {};
    rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) return std::unexpected(error(rc, "cannot scan", table));
  return {};
}

Result<uint64_t> Txn::remove_prefix(Table table, std::string_view prefix) {
  std::vector<std::string> keys;
  if (Result<void> scanned = scan(table, prefix,
                                  [&](std::string_view key, std::string_view) {
                                    keys.emplace_back(key);
                                    return true;
                                  });
      !scanned) {
    return std::unexpected(scanned.error());
  }
  for (const std::string& key : keys) {
    if (Result<bool> removed = del(table, key); !removed) return std::unexpected(removed.error());
  }
  return uint64_t{keys.size()};
}

Result<void> Txn::commit() {
  if (borrowed_) return {};  // the batch commits once, at its end
  MDB_txn* txn = std::exchange(txn_, nullptr);
  const int rc = mdb_txn_commit(txn);  // frees the transaction whatever the outcome
  if (rc == MDB_MAP_FULL) map_full_ = true;
  if (rc != 0) return fail("cannot commit: {}", lmdb_message(rc));
  return {};
}

// ---- Database

namespace detail {

Database::~Database() {
  if (idle_reader) mdb_txn_abort(idle_reader);
  if (env) mdb_env_close(env);
  lock.release();  // only once LMDB has let go of the files
}

lexicon::CodeSpellings Database::spellings_of(std::string_view scheme) {
  std::lock_guard guard(spellings_mutex);
  const auto it = std::find_if(spellings.begin(), spellings.end(), [&](const auto& s) { return s.first == scheme; });
  return it == spellings.end() ? lexicon::CodeSpellings{} : it->second;
}

std::vector<std::string> Database::alike_codes(std::string_view scheme, std::string_view code) {
  std::vector<std::string> out{std::string(code)};
  const lexicon::CodeSpellings s = spellings_of(scheme);
  if (!s.spellings) return out;
  for (std::string& spelling : s.spellings(code, false)) {
    if (spelling == code || (s.reads_as && !s.reads_as(code, spelling, 0))) continue;
    out.push_back(std::move(spelling));
  }
  return out;
}

int64_t Database::now() const {
  const int64_t t = clock ? clock() : unix_now();
  return std::max<int64_t>(t, 0);
}

Result<void> Database::begin_read(MDB_txn*& out) {
  MDB_txn* txn = std::exchange(idle_reader, nullptr);
  int rc = txn ? mdb_txn_renew(txn) : mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  if (rc != 0 && txn) {
    mdb_txn_abort(txn);
    txn = nullptr;
    rc = mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn);
  }
  if (rc != 0) return fail("cannot begin a read transaction: {}", lmdb_message(rc));
  out = txn;
  return {};
}

Result<void> Database::begin_write(MDB_txn*& out) {
  const int rc = mdb_txn_begin(env, nullptr, 0, &out);
  if (rc != 0) return fail("cannot begin a write transaction: {}", lmdb_message(rc));
  return {};
}

Result<void> Database::grow_map() {
  if (idle_reader) {
    mdb_txn_abort(idle_reader);
    idle_reader = nullptr;
  }
  const uint64_t next = map_size * 2;
  const int rc = mdb_env_set_mapsize(env, next);
  if (rc != 0) return fail("cannot grow the database map to {} bytes: {}", next, lmdb_message(rc));
  map_size = next;
  log::debug(kStoreLogTarget, "database map grown to {} MiB", next >> 20);
  return {};
}

}  // namespace detail

// ---- Store

namespace {

Result<void> take_owner_lock(detail::Database& db, const std::filesystem::path& owner,
                             std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    Error error;
    switch (db.lock.take(owner, error)) {
      case FileLock::Outcome::taken:
        return {};
      case FileLock::Outcome::failed:
        return fail(std::move(error));
      case FileLock::Outcome::held_elsewhere:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail("database already open in another process: {}", path_to_utf8(db.path));
    }
    std::this_thread::sleep_for(kLockPoll);
  }
}

// LMDB opens its files by name, following a link there: a link at the lock table's name would
// make an outside file its 8 KiB table, and one at the database's or the owner's name (dangling
// or empty) would have it made or written outside. Each name must be a file of the store's own,
// made here where nothing stands; anything else is refused and left as it is.
Result<void> check_own_files(const std::filesystem::path& dir) {
  for (const std::string_view name : {kFileName, kLockFileName, kOwnerFileName}) {
    const std::filesystem::path path = dir / path_from_utf8(name);
    if (const uint32_t code = platform::ensure_own_file(path); code != 0) {
      return fail("用户数据库文件不是本库自己的文件（链接或另有名字），拒绝打开，原样保留: {}: {}", path_to_utf8(path),
                  platform::os_error_text(code));
    }
  }
  return {};
}

Result<void> open_environment(detail::Database& db, uint64_t initial_map_size) {
  int rc = mdb_env_create(&db.env);
  if (rc != 0) return fail("cannot create the database environment: {}", lmdb_message(rc));
  rc = mdb_env_set_maxdbs(db.env, kTableCount);
  if (rc != 0) return fail("cannot set the number of tables: {}", lmdb_message(rc));
  // An existing file keeps its size as the map (on Windows it is the map size already).
  std::error_code ec;
  const uint64_t file_size = std::filesystem::file_size(db.path, ec);
  uint64_t map_size = std::max<uint64_t>(initial_map_size, uint64_t{1} << 20);
  while (!ec && map_size < file_size) map_size *= 2;
  rc = mdb_env_set_mapsize(db.env, map_size);
  if (rc != 0) return fail("cannot set the database map size: {}", lmdb_message(rc));
  // Transactions move between threads (always under the store's mutex), hence NOTLS.
  const std::string path = path_to_utf8(db.path);
  rc = mdb_env_open(db.env, path.c_str(), MDB_NOSUBDIR | MDB_NOTLS, 0644);
  if (rc != 0) return fail("cannot open {}: {}", path, lmdb_message(rc));
  MDB_envinfo info{};
  mdb_env_info(db.env, &info);
  db.map_size = std::max<uint64_t>(map_size, info.me_mapsize);
  int dead = 0;
  mdb_reader_check(db.env, &dead);  // slots of a process that was killed
  return {};
}

Result<void> open_tables(detail::Database& db) {
  MDB_txn* txn = nullptr;
  int rc = mdb_txn_begin(db.env, nullptr, 0, &txn);
  if (rc != 0) return fail("cannot begin a write transaction: {}", lmdb_message(rc));
  for (size_t i = 0; i < kTableCount; ++i) {
    const std::string name(kTableNames[i]);
    rc = mdb_dbi_open(txn, name.c_str(), MDB_CREATE, &db.dbis[i]);
    if (rc != 0) {
      mdb_txn_abort(txn);
      return fail("cannot open table {}: {}", name, lmdb_message(rc));
    }
  }
  rc = mdb_txn_commit(txn);
  if (rc != 0) return fail("cannot commit: {}", lmdb_message(rc));
  return {};
}

Result<uint32_t> schema_version_in(Txn& txn) {
  Result<std::optional<std::string_view>> value = txn.get(Table::meta, kSchemaVersionKey);
  if (!value) return std::unexpected(value.error());
  if (!*value || (*value)->size() != 4) return uint32_t{0};
  return get_u32(**value, 0);
}

}  // namespace

Store::Store(std::unique_ptr<detail::Database> db) : db_(std::move(db)) {}
Store::~Store() = default;

const std::filesystem::path& Store::path() const { return db_->path; }

void Store::set_code_spellings(std::string_view scheme, lexicon::CodeSpellings spellings) {
  std::lock_guard guard(db_->spellings_mutex);
  auto& all = db_->spellings;
  const auto it = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.first == scheme; });
  if (it != all.end()) {
    it->second = spellings;
  } else {
    all.emplace_back(std::string(scheme), spellings);
  }
}

lexicon::CodeSpellings Store::code_spellings(std::string_view scheme) { return db_->spellings_of(scheme); }

Result<uint32_t> Store::read_schema_version() {
  return db_->read([](Txn& txn) { return schema_version_in(txn); });
}

Result<std::shared_ptr<Store>> Store::open(const std::filesystem::path& dir, StoreOptions options) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  auto db = std::make_unique<detail::Database>();
  db->path = dir / path_from_utf8(kFileName);
  std::filesystem::create_directories(db->path.parent_path(), ignored);
  db->clock = std::move(options.clock);

  if (Result<void> own = check_own_files(dir); !own) return std::unexpected(own.error());
  if (Result<void> locked = take_owner_lock(*db, dir / path_from_utf8(kOwnerFileName), options.lock_wait); !locked) {
    return std::unexpected(locked.error());
  }
  if (Result<void> opened = open_environment(*db, options.initial_map_size); !opened) {
    return std::unexpected(opened.error());
  }
  if (Result<void> tables = open_tables(*db); !tables) return std::unexpected(tables.error());

  std::shared_ptr<Store> store(new Store(std::move(db)));
  detail::Database& d = *store->db_;
  const std::string shown = path_to_utf8(d.path);

  Result<uint32_t> version = store->read_schema_version();
  if (!version) return std::unexpected(version.error());
  if (*version == 0) {
    Result<void> written = d.write([](Txn& txn) -> Result<void> {
      std::string bytes;
      put_u32(bytes, kStoreSchemaVersion);
      return txn.put(Table::meta, kSchemaVersionKey, bytes);
    });
    if (!written) return std::unexpected(written.error());
  } else if (*version > kStoreSchemaVersion) {
    log::warn(kStoreLogTarget, "Store version {} 高于支持的 {}（程序可能被回滚）", *version, kStoreSchemaVersion);
  }

  // An index lost to an older build or a damaged file is rebuilt; words stay findable by code
  // even when this fails.
  {
    std::lock_guard lock(d.mutex);
    auto count = [](Txn& txn) -> Result<std::pair<uint64_t, uint64_t>> {
      uint64_t words = 0;
      uint64_t abbrevs = 0;
      for (Table t : {Table::user_words, Table::temp_words}) {
        Result<uint64_t> n = txn.entries(t);
        if (!n) return std::unexpected(n.error());
        words += *n;
      }
      for (Table t : {Table::user_abbrev, Table::temp_abbrev}) {
        Result<uint64_t> n = txn.entries(t);
        if (!n) return std::unexpected(n.error());
        abbrevs += *n;
      }
      return std::pair{words, abbrevs};
    };
    Result<std::pair<uint64_t, uint64_t>> counts = d.read_locked(count);
    if (counts && counts->first > 0 && counts->second == 0) {
      auto rebuild = [](Txn& txn) -> Result<uint64_t> {
        Result<uint64_t> user = rebuild_abbrev_table(txn, Table::user_abbrev, Table::user_words);
        if (!user) return user;
        Result<uint64_t> temp = rebuild_abbrev_table(txn, Table::temp_abbrev, Table::temp_words);
        if (!temp) return temp;
        return *user + *temp;
      };
      Result<uint64_t> written = d.write_locked(rebuild);
      if (written) {
        log::info(kStoreLogTarget, "简拼索引补建完成：{} 条", *written);
      } else {
        log::warn(kStoreLogTarget, "简拼索引补建失败（简拼召回将失效）：{}", written.error().message);
      }
    }
  }

  Result<uint32_t> now_version = store->read_schema_version();
  log::info(kStoreLogTarget, "Store opened: {} (v{})", shown, now_version.value_or(0));
  return store;
}

namespace {
constexpr std::string_view kRestoreMarkKey = "restore_mark";
}

Result<void> Store::apply_in_one_transaction(const std::function<Result<void>()>& work, std::string_view mark) {
  detail::Database& db = *db_;
  if (db.in_batch()) return fail("store: one transaction inside another");
  std::lock_guard lock(db.mutex);
  for (int attempt = 0;; ++attempt) {
    MDB_txn* raw = nullptr;
    if (Result<void> begun = db.begin_write(raw); !begun) return begun;
    {
      Txn txn(raw, db.dbis, false);
      db.batch = raw;
      db.batch_thread = std::this_thread::get_id();
      db.batch_map_full = false;
      Result<void> result;
      try {
        result = work();
        if (result && !mark.empty()) {
          auto put_mark = [&](Txn& t) { return t.put(Table::meta, kRestoreMarkKey, mark); };
          result = db.in_batch_txn(put_mark);
        }
      } catch (const std::exception& e) {
        result = fail("store write failed: {}", e.what());
      }
      db.batch = nullptr;
      bool full = db.batch_map_full;
      const bool last = attempt >= detail::Database::kMaxGrowths;
      if (result) {
        Result<void> committed = txn.commit();
        if (committed) return {};
        full = full || txn.map_full();
        if (!full || last) return committed;
      } else if (!full || last) {
        return result;
      }
    }  // aborted before the map grows
    if (Result<void> grown = db.grow_map(); !grown) return grown;
  }
}

Result<std::optional<std::string>> Store::restore_mark() {
  return db_->read([&](Txn& txn) -> Result<std::optional<std::string>> {
    Result<std::optional<std::string_view>> stored = txn.get(Table::meta, kRestoreMarkKey);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::optional<std::string>();
    return std::optional<std::string>(std::string(**stored));
  });
}

Result<void> Store::clear_restore_mark() {
  return db_->write([&](Txn& txn) -> Result<void> {
    Result<bool> removed = txn.del(Table::meta, kRestoreMarkKey);
    if (!removed) return std::unexpected(removed.error());
    return {};
  });
}

Result<std::vector<std::string>> Store::list_user_data_schemes() {
  return db_->read([&](Txn& txn) -> Result<std::vector<std::string>> {
    std::vector<std::string> schemes;
    for (Table table : {Table::user_words, Table::temp_words, Table::freq, Table::shadow}) {
      Result<void> walked = txn.scan(table, {}, [&](std::string_view key, std::string_view) {
        const size_t nul = key.find('\0');
        if (nul != std::string_view::npos && (schemes.empty() || schemes.back() != key.substr(0, nul))) {
          schemes.emplace_back(key.substr(0, nul));
        }
        return true;
      });
      if (!walked) return std::unexpected(walked.error());
    }
    std::sort(schemes.begin(), schemes.end());
    schemes.erase(std::unique(schemes.begin(), schemes.end()), schemes.end());
    return schemes;
  });
}

std::shared_ptr<Store> open_store_at_startup(const std::filesystem::path& dir) {
  const std::string shown = path_to_utf8(dir / path_from_utf8(kFileName));
  StoreOptions options;
  options.lock_wait = kStartupLockWait;
  Result<std::shared_ptr<Store>> store = Store::open(dir, std::move(options));
  if (!store) {
    log::warn(kStartupLogTarget, "用户数据库打开失败，本次无持久化: {}: {}", shown, store.error().message);
    return nullptr;
  }
  log::info(kStartupLogTarget, "用户数据库已打开: {}", shown);
  return *store;
}

}  // namespace kavelune::store
