/*
 * Stores preferences as rows of one SQLite table, through three statements prepared once and
 * reused for each call. Open creates the folder, opens and checks the database, and on damage
 * closes it, moves the file aside and tries once more. Reads and writes then share the same cycle:
 * reset the statement, bind, step, reset again and clear the bindings. Since the statements are
 * shared state, a call must finish with its statement before the next one uses it. Failures after
 * opening are logged and do not reach the caller as errors.
 */
#include <platform/prefs/PrefStore.h>

#include <platform/fs/FileSystem.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace platform {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
// excluded.value is the value the insert tried to write, so an existing key takes the new value in
// the same statement.
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";

bool IsDamage(int code) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xFF is 11, SQLITE_CORRUPT.
  int primary = code & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // Looks at the link itself, so a dangling symlink also counts as taken.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void Bind(sqlite3_stmt* stmt, int index, const std::string& text) {
  // The length is passed, so text with a zero byte is stored whole. SQLITE_TRANSIENT makes SQLite
  // take its own copy, so the caller's string need not outlive the call.
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::unique_ptr<PrefStore> PrefStore::Open(const std::string& path, Logger& log) {
  std::unique_ptr<PrefStore> store(new PrefStore(path, log));
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string error;
  if (!parent.empty() && !fs::CreateDirectories(parent.string(), &error)) {
    log.Error("Could not open preference store " + path + ": " + error);
    return nullptr;
  }

  std::string problem;
  OpenResult result = store->OpenDatabase(&problem);
  // Only damage leads to moving the file. Other failures, such as missing permission, leave it
  // where it is, as the data may be good.
  if (result == OpenResult::Damaged) {
    store->CloseDatabase();
    if (!store->MoveAside()) return nullptr;
    result = store->OpenDatabase(&problem);
  }
  // Damage reported by the second attempt also ends here; there is no third.
  if (result != OpenResult::Ok) {
    store->CloseDatabase();
    log.Error("Could not open preference store " + path + ": " + problem);
    return nullptr;
  }
  return store;
}

PrefStore::~PrefStore() { CloseDatabase(); }

PrefStore::OpenResult PrefStore::OpenDatabase(std::string* problem) {
  // Made here first so SQLite never creates it with wider permissions.
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return OpenResult::Failed;
  }
  ::close(fd);

  // Without SQLITE_OPEN_CREATE, as the file exists by now; SQLite takes an empty file as a new,
  // empty database.
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    *problem = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return IsDamage(rc) ? OpenResult::Damaged : OpenResult::Failed;
  }
  sqlite3_extended_result_codes(db_, 1);

  auto fail = [&](int code) {
    *problem = sqlite3_errmsg(db_);
    return IsDamage(code) ? OpenResult::Damaged : OpenResult::Failed;
  };

  // SQLite reads the file lazily, so a file that is no database usually passes the open and shows
  // up only here. A sound one gives the single row "ok", a damaged one a row for each problem, of
  // which the first is kept for the message.
  sqlite3_stmt* check = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  std::string verdict;
  while ((rc = sqlite3_step(check)) == SQLITE_ROW) {
    if (verdict.empty()) verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  }
  sqlite3_finalize(check);
  if (rc != SQLITE_DONE) return fail(rc);
  if (verdict != "ok") {
    *problem = "integrity check failed: " + verdict;
    return OpenResult::Damaged;
  }

  for (const char* sql : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL", kCreateTable}) {
    rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }
  // Prepared after the table is created, because preparing looks up the table and fails without
  // it.
  for (auto [sql, stmt] : {std::pair{kSelect, &get_}, std::pair{kUpsert, &set_}, std::pair{kDelete, &delete_}}) {
    rc = sqlite3_prepare_v2(db_, sql, -1, stmt, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }
  return OpenResult::Ok;
}

// Works on a store that is only partly open, and may be called twice: SQLite ignores null in both
// finalize and close.
void PrefStore::CloseDatabase() {
  for (sqlite3_stmt** stmt : {&get_, &set_, &delete_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool PrefStore::MoveAside() {
  std::string target = path_ + ".damaged-" + Timestamp();
  // The stamp counts whole seconds, so a second file damaged within the same second gets "-2" at
  // the end, the next "-3".
  for (int n = 2; Exists(target); ++n) target = path_ + ".damaged-" + Timestamp() + "-" + std::to_string(n);

  if (std::rename(path_.c_str(), target.c_str()) != 0) {
    // Taken before std::remove, which may overwrite errno.
    std::string reason = std::strerror(errno);
    if (std::remove(path_.c_str()) != 0) {
      log_.Error("Preference store " + path_ + " was damaged and could not be moved aside or deleted: " + reason);
      return false;
    }
    log_.Error("Preference store " + path_ + " was damaged and could not be moved aside (" + reason +
               "); it was deleted; starting with empty preferences.");
  } else {
    log_.Error("Preference store " + path_ + " was damaged and has been moved to " + target +
               "; starting with empty preferences.");
  }
  // A leftover rollback journal belongs to the damaged file; SQLite would
  // otherwise replay it into the fresh one.
  std::string journal = path_ + "-journal";
  // A journal that cannot be renamed is deleted, so that it does not stay beside the new database.
  if (Exists(journal) && std::rename(journal.c_str(), (target + "-journal").c_str()) != 0) std::remove(journal.c_str());
  return true;
}

std::string PrefStore::GetString(const std::string& key) const {
  sqlite3_reset(get_);
  Bind(get_, 1, key);
  std::string value;
  int rc = sqlite3_step(get_);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(get_, 0));
    // Copied before the reset below, which ends the life of SQLite's buffer. An empty value can
    // come back as a null pointer with length 0, hence the "" in its place.
    value.assign(text != nullptr ? text : "", static_cast<size_t>(sqlite3_column_bytes(get_, 0)));
  } else if (rc != SQLITE_DONE) {
    log_.Error("Could not read preference \"" + key + "\" from " + path_ + ": " + sqlite3_errmsg(db_));
  }
  // An unfinished SELECT would keep its read lock on the file, so the statement is reset at once.
  sqlite3_reset(get_);
  sqlite3_clear_bindings(get_);
  return value;
}

// Tells a stored empty string from a missing key, which GetString cannot. A failed read is logged
// and gives false.
bool PrefStore::HasKey(const std::string& key) const {
  sqlite3_reset(get_);
  Bind(get_, 1, key);
  int rc = sqlite3_step(get_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    log_.Error("Could not read preference \"" + key + "\" from " + path_ + ": " + sqlite3_errmsg(db_));
  sqlite3_reset(get_);
  sqlite3_clear_bindings(get_);
  return rc == SQLITE_ROW;
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
  sqlite3_reset(set_);
  Bind(set_, 1, key);
  Bind(set_, 2, value);
  // No transaction is open, so the statement commits on its own before Step returns. On failure
  // the old value stays.
  Step(set_, key, "save");
}

void PrefStore::DeleteKey(const std::string& key) {
  sqlite3_reset(delete_);
  Bind(delete_, 1, key);
  // Deleting a key that is not there also ends in SQLITE_DONE and logs nothing.
  Step(delete_, key, "delete");
}

bool PrefStore::Step(sqlite3_stmt* stmt, const std::string& key, const char* action) const {
  int rc = sqlite3_step(stmt);
  bool ok = rc == SQLITE_DONE;
  if (!ok)
    log_.Error(std::string("Could not ") + action + " preference \"" + key + "\" in " + path_ + ": " +
               sqlite3_errmsg(db_));
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

}  // namespace platform
