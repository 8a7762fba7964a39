/*
 * Keeps two maps under one mutex: the open databases, and the claims on collections' files. Take
 * and TakeToOpen hand out a claim, waiting while another holds the name. The holder enters or
 * erases the database, and the claim's destructor frees the name and wakes the waiters.
 */
#include "sync/registry/database_table.h"

#include <utility>

#include "base/sqlite/errors.h"

namespace ovra::syncdbs {

// The moved-from claim is left with a null table, so its destructor does not free the name that
// the new claim still holds.
DatabaseTable::Claim::Claim(Claim&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)), name_(std::move(other.name_)) {}

DatabaseTable::Claim::~Claim() {
  if (!table_) return;
  const std::lock_guard lock(table_->mutex_);
  table_->claims_.erase(name_);
  table_->changed_.notify_all();
}

void DatabaseTable::Claim::MarkAsCreating() {
  const std::lock_guard lock(table_->mutex_);
  table_->claims_[name_] = Work::kCreating;
  // Wakes the waiters in TakeToOpen, which then see kCreating and give up.
  table_->changed_.notify_all();
}

Status DatabaseTable::Claim::Enter(const Db& db) {
  // Testing closed_ and entering happen under one lock, so a database is either in the map for
  // Close to hand out or is closed below.
  if (const std::lock_guard lock(table_->mutex_); !table_->closed_) {
    table_->dbs_[name_] = db;
    return {};
  }
  RETURN_IF_ERROR(db->db().Close());
  return Error(sqlite::kClosed);
}

void DatabaseTable::Claim::Erase() {
  Db last;  // Let go of outside the lock.
  const std::lock_guard lock(table_->mutex_);
  if (auto entry = table_->dbs_.extract(name_)) last = std::move(entry.mapped());
}

DatabaseTable::Db DatabaseTable::Find(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto entry = dbs_.find(name);
  return entry == dbs_.end() ? nullptr : entry->second;
}

std::vector<DatabaseTable::Db> DatabaseTable::All() const {
  const std::lock_guard lock(mutex_);
  std::vector<Db> all;
  all.reserve(dbs_.size());
  for (const auto& [name, db] : dbs_) all.push_back(db);
  return all;
}

DatabaseTable::Claim DatabaseTable::Take(std::string_view name) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !claims_.contains(name); });
  claims_.emplace(name, Work::kBrief);
  return Claim(*this, name);
}

std::optional<DatabaseTable::Claim> DatabaseTable::TakeToOpen(std::string_view name) {
  std::unique_lock lock(mutex_);
  // A wake-up may concern another name, so both maps are looked at again.
  while (!dbs_.contains(name)) {
    const auto [claim, taken] = claims_.emplace(name, Work::kBrief);
    if (taken) return Claim(*this, name);
    if (claim->second == Work::kCreating) break;
    changed_.wait(lock);
  }
  return std::nullopt;
}

std::vector<DatabaseTable::Db> DatabaseTable::Close() {
  if (const std::lock_guard lock(mutex_); std::exchange(closed_, true)) return {};
  // The guard ended with the `if`, as All locks the mutex itself.
  return All();
}

bool DatabaseTable::closed() const {
  const std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace ovra::syncdbs
