// Which databases are open, and which files are being worked on. Internal to this module.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "sync/client/sync_client_database.h"

namespace ovra::syncdbs {

// A collection's file is opened, created or removed only under its Claim, of which there is one at
// a time. So no file is ever open twice, or removed while it is being made. Threads may share it.
class DatabaseTable {
 public:
  using Db = syncclient::SyncClientDatabasePtr;

  // The sole right to one collection's file and entry, until it is destroyed.
  class [[nodiscard]] Claim {
   public:
    Claim(Claim&& other) noexcept;
    ~Claim();

    // From now on the work may wait for the network, so lookups no longer wait for it.
    void MarkAsCreating();

    // Fails with sqlite::kClosed, and closes `db`, when the table has been closed.
    Status Enter(const Db& db);
    void Erase();

   private:
    friend class DatabaseTable;

    Claim(DatabaseTable& table, std::string_view name) : table_(&table), name_(name) {}

    DatabaseTable* table_;
    std::string name_;
  };

  // Null when it is not open.
  Db Find(std::string_view name) const;
  // In order of name.
  std::vector<Db> All() const;

  // Waits for the collection's previous claim.
  Claim Take(std::string_view name);
  // The same, but gives none as soon as the database is open or is being created.
  std::optional<Claim> TakeToOpen(std::string_view name);

  // Answers the databases to close: all of them the first time, and then none.
  std::vector<Db> Close();
  bool closed() const;

 private:
  enum class Work { kBrief, kCreating };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Db, std::less<>> dbs_;
  std::map<std::string, Work, std::less<>> claims_;
  bool closed_ = false;
};

}  // namespace ovra::syncdbs
