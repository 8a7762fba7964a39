// One collection's SQLite file: its features, delete records, indexes, key/values and attachments.
// Until an edit has been synced this is its only copy, so every write is a transaction that is on
// disk when the call returns.
//
// Database itself only opens and closes. What can be done with it is in files by concern:
//
//   reader.h           every read, and snapshots that hold several
//   writer.h           every write, and transactions that hold several
//   ags_writes.h       saving ArcGIS features and records
//   attachment_sync.h  keeping a feature's attachments in step with cloud storage
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "store/features/writer.h"

namespace ovra::store {

// Any number of threads may share it: reads run side by side, and a write runs alone. Once it is
// closed, whatever needs the file fails with sqlite::kClosed.
class Database final : public Writer {
 public:
  explicit Database(std::unique_ptr<internal::File> file);  // See NewOrOpenDatabase.
  ~Database() override;

  // Waits for the operations under way. It may be called again.
  Status Close();

  // Closes if `check` answers true, and lets no write come between the two. Answers whether it did.
  Result<bool> CloseIf(const std::function<Result<bool>(const Reader&)>& check);

  // Closes, and removes the file.
  Status Delete();

  // Always fails: counters come from the sync server.
  Result<int64_t> GetAtomicInt(const Context& ctx, std::string_view key) const;

 private:
  const std::unique_ptr<internal::File> owned_file_;
};

// Makes the file when there is none, and upgrades an older one. For a damaged file the error is the
// engine's own (sqlite::IsCorrupt). Keep one Database per file: the change clock is in memory.
Result<std::shared_ptr<Database>> NewOrOpenDatabase(std::string path,
                                                    const Clock& clock = SystemClock());

}  // namespace ovra::store
