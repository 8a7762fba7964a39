// The caching proxy's SQLite file: one row for each key of each collection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/memorycache/cache.h"
#include "base/oqtime/clock.h"
#include "base/sqlite/change_counter.h"
#include "base/sqlite/database.h"
#include "base/task/rw_lock.h"
#include "base/task/single_flight.h"

namespace ovra::proxy {

// One row to write. It only refers to its content.
struct StoreEntry {
  std::string_view key;
  std::string_view collection;
  std::string_view body;
  std::string_view tag;
  const http::Headers& headers;
  int status = 200;
  double updated = 0;  // Seconds since 1970.
};

struct KeyValue {
  std::string Key;
  std::string Value;
  double updated = 0;
};

struct KeyValues {
  std::vector<KeyValue> rows;
  double oldest = 0;  // The earliest time of a row; never later than now.
};

// Removes the fields that describe one connection, which are neither stored nor passed on.
void RemoveHopHeaders(http::Headers& headers);

// Threads may share it: reads run in parallel, and a write runs alone. Keys appear in its log lines
// only in redacted form. Deletes answer the number of rows.
//
// The map tiles read last are also kept in memory, each with the file's change count at the time
// it was read, and answered from there while the file has not changed since: a map view asks for
// the same tiles again and again. A commit from any connection or process moves the count.
class Store {
 public:
  // Creates the file, or adds the columns that an older one lacks.
  static Result<std::unique_ptr<Store>> Open(std::string_view path, const Clock& clock);

  const std::string& path() const { return db_->path(); }
  Result<int64_t> DatabaseSize() const;

  // How many entries have been written since it was opened.
  int64_t cacheWrites() const { return cache_writes_; }

  Result<std::optional<cache::CacheServerResponse>> getUrlFromDb(std::string_view key,
                                                                 std::string_view collection);
  // The same, but the bytes of a tile kept in memory come shared, in KeptBody, not copied.
  Result<std::optional<cache::CacheServerResponse>> ReadSharing(std::string_view key,
                                                                std::string_view collection);
  Result<std::vector<std::string>> GetCollectionNames();
  Result<std::vector<std::string>> GetKeysFromColl(std::string_view collection);
  Result<KeyValues> GetKeyValuesFromColl(std::string_view collection);

  // Replaces the row of the same key and collection.
  Status doSaveUrlDataToDb(const StoreEntry& entry);
  Status Rename(std::string_view old_key, std::string_view new_key, std::string_view collection);

  // These log what they deleted.
  Result<int64_t> DeleteUrl(std::string_view collection, std::string_view key);
  Result<int64_t> DeleteTag(std::string_view tag);
  Result<int64_t> DeleteCollection(std::string_view collection);

  // These leave that to their caller. A filter has at least one condition, and a row must meet all.
  struct Filter {
    std::optional<std::string_view> collection;
    std::optional<std::string_view> key;
    std::optional<std::string_view> tag;
  };
  Result<int64_t> Delete(const Filter& filter, std::string_view lock_label);
  Status deleteFromColl(std::string_view collection, std::string_view key);

  Status CleanCache();
  Status Vacuum();

  // Waits for running statements. Everything fails afterwards.
  void Close();

 private:
  // A stored answer as it was read, with the file's change count before the read. The answer's
  // own Body is empty: the bytes are in `body`, which answers share.
  struct KeptTile {
    uint32_t changes = 0;
    cache::CacheServerResponse answer;
    std::shared_ptr<const std::string> body;
  };

  Store(std::unique_ptr<sqlite::Database> db, std::optional<sqlite::ChangeCounter> changes,
        const Clock& clock);

  // Moves the body of `answer` into the kept copy, and leaves it there in KeptBody.
  void Keep(std::string_view key, uint32_t changes, cache::CacheServerResponse& answer);

  // Run `work` on a connection under the lock. `label()` names it if it is slow enough to be
  // logged.
  template <class Label, class Work>
  auto Reading(const Label& label, const Work& work);
  template <class Label, class Work>
  auto Writing(const Label& label, const Work& work);

  Result<int64_t> deleteWhere(const Filter& filter, const std::string& description);

  const std::unique_ptr<sqlite::Database> db_;
  const Clock& clock_;
  // Keeps readers from failing as "busy" while a long write, such as a vacuum, holds the file.
  task::RwLock db_lock_;
  task::SingleFlight<Status> cleaning_;
  std::atomic<int64_t> cache_writes_ = 0;

  // Without a count of changes, nothing is kept.
  const std::optional<sqlite::ChangeCounter> changes_;
  memorycache::Cache<std::shared_ptr<const KeptTile>> tiles_;
  std::atomic<bool> closed_ = false;
};

}  // namespace ovra::proxy
