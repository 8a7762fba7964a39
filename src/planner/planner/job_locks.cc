#include "planner/planner/job_locks.h"

#include <utility>

namespace ovra::planner {

struct JobLocks::Held::Entry {
  std::mutex mutex;
  size_t users = 0;  // Holders and waiters, counted under the map's lock.
};

JobLocks::Held::Held(JobLocks* owner, std::string key, std::shared_ptr<Entry> entry)
    : owner_(owner), key_(std::move(key)), entry_(std::move(entry)) {}

JobLocks::Held::~Held() {
  if (entry_ == nullptr) return;
  entry_->mutex.unlock();
  owner_->release(key_);
}

JobLocks::Held JobLocks::Lock(std::string_view job) {
  if (job.empty()) return {};
  std::shared_ptr<Held::Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto& slot = entries_[std::string(job)];
    if (slot == nullptr) slot = std::make_shared<Held::Entry>();
    ++slot->users;
    entry = slot;
  }
  // Waited for outside the map's lock, so that other jobs go on meanwhile.
  entry->mutex.lock();
  return Held(this, std::string(job), std::move(entry));
}

void JobLocks::release(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found != entries_.end() && --found->second->users == 0) entries_.erase(found);
}

size_t JobLocks::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ovra::planner
