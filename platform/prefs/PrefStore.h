#pragma once
// Key/value preferences in one SQLite file, readable only by its owner.
// Every write is on disk when the call returns. A damaged file is moved aside
// and replaced by an empty one rather than failing the program. Main thread only.

#include <platform/log/Logger.h>

#include <memory>
#include <string>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class PrefStore {
 public:
  // nullptr only when not even a fresh database can be made (error logged).
  static std::unique_ptr<PrefStore> Open(const std::string& path, Logger& log);
  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  std::string GetString(const std::string& key) const;  // "" for a key never written
  bool HasKey(const std::string& key) const;
  void SetString(const std::string& key, const std::string& value);  // failures are logged
  void DeleteKey(const std::string& key);

  const std::string& Path() const { return path_; }

 private:
  PrefStore(std::string path, Logger& log) : path_(std::move(path)), log_(log) {}
  enum class OpenResult { Ok, Damaged, Failed };
  OpenResult OpenDatabase(std::string* problem);
  void CloseDatabase();
  bool MoveAside();
  bool Step(sqlite3_stmt* stmt, const std::string& key, const char* action) const;

  std::string path_;
  Logger& log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* set_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

}  // namespace platform
