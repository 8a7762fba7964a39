// A bounded cache in memory that evicts its oldest entries first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error/error.h"
#include "base/oqtime/clock.h"

namespace ovra::memorycache {

// A limit of 0 means its default. An entry's size is sizeof(V), whatever the value refers to.
// The callbacks run under the cache's lock: they must be brief and must not use the cache.
template <class V>
struct Option {
  size_t MaxEntrySize = 0;        // 1 MiB.
  size_t MaxEntriesKey = 0;       // The number of keys: 2^31 - 1.
  size_t MaxEntriesInWindow = 0;  // The size of all entries together: 2 GiB.

  // An entry was removed by Remove or by its time to live.
  std::function<void(const std::string& key, const V& value)> OnRemove;

  // An entry was evicted to make room.
  std::function<void(const std::string& key, std::string_view reason)> OnRemoveWithReason;
};

// Get answers a copy, so keep large values behind a shared_ptr. Threads may share a cache.
template <class V>
class Cache {
 public:
  explicit Cache(Option<V> option = {}, const Clock& clock = SystemClock())
      : option_(WithDefaults(std::move(option))), clock_(clock) {}

  ~Cache() {
    // Calling off a timer waits for it if it is firing, and that needs the lock.
    std::unique_lock lock(mutex_);
    const auto timers = std::exchange(timers_, {});
    lock.unlock();
  }

  Result<V> Get(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return NotFound(key);
    return it->second->value;
  }

  // Stores the value as the newest entry. When `ttl` has passed, this value is removed; a timer of
  // an earlier value of the key has no effect. Fails for a value that exceeds a size limit on its
  // own.
  Status Set(std::string key, V value, std::optional<Duration> ttl = std::nullopt) {
    if (sizeof(V) > option_.MaxEntrySize || sizeof(V) > option_.MaxEntriesInWindow) {
      return Errorf("Entry value too large");
    }
    const std::lock_guard lock(mutex_);
    Take(key);
    while ((queue_.size() + 1) * sizeof(V) > option_.MaxEntriesInWindow) {
      EvictOldest("Windows too large");
    }
    if (queue_.size() >= option_.MaxEntriesKey) EvictOldest("Too many keys invoked");
    const uint64_t timer = ttl ? RemoveAfter(*ttl, key) : 0;
    const auto entry = queue_.insert(queue_.end(), {std::move(key), std::move(value), timer});
    index_.emplace(entry->key, entry);
    return {};
  }

  Status Remove(std::string_view key) {
    const std::lock_guard lock(mutex_);
    if (!RemoveLocked(key)) return NotFound(key);
    return {};
  }

  // Removes every entry, without callbacks.
  void Truncate() {
    const std::lock_guard lock(mutex_);
    index_.clear();
    queue_.clear();
  }

  // Oldest first.
  std::vector<std::string> Keys() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    for (const Entry& entry : queue_) keys.push_back(entry.key);
    return keys;
  }

  size_t Len() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
  }

  size_t Size() const { return Len() * sizeof(V); }

 private:
  struct Entry {
    std::string key;
    V value;
    uint64_t timer = 0;  // The timer that removes this value, or 0.
  };

  static Option<V> WithDefaults(Option<V> option) {
    if (option.MaxEntrySize == 0) option.MaxEntrySize = 1'048'576;
    if (option.MaxEntriesKey == 0) option.MaxEntriesKey = 2'147'483'647;
    if (option.MaxEntriesInWindow == 0) option.MaxEntriesInWindow = 2'147'483'648;
    return option;
  }

  static Error NotFound(std::string_view key) { return Errorf("key %s is not found", key); }

  // The rest is called under the lock.

  std::optional<Entry> Take(std::string_view key) {
    const auto indexed = index_.extract(key);
    if (!indexed) return std::nullopt;
    Entry entry = std::move(*indexed.mapped());
    queue_.erase(indexed.mapped());
    return entry;
  }

  bool RemoveLocked(std::string_view key) {
    const std::optional<Entry> entry = Take(key);
    if (entry && option_.OnRemove) option_.OnRemove(entry->key, entry->value);
    return entry.has_value();
  }

  void EvictOldest(std::string_view reason) {
    const std::optional<Entry> entry = Take(queue_.front().key);
    if (option_.OnRemoveWithReason) option_.OnRemoveWithReason(entry->key, reason);
  }

  // A timer that outlives its value, which was removed or set again, finds another timer's id, or
  // none, in the entry of its key, and leaves that alone.
  uint64_t RemoveAfter(Duration ttl, const std::string& key) {
    const uint64_t id = ++last_timer_id_;
    timers_[id] = clock_.AfterFunc(ttl, [this, id, key] {
      const std::lock_guard lock(mutex_);
      if (const auto it = index_.find(key); it != index_.end() && it->second->timer == id) {
        RemoveLocked(key);
      }
      timers_.erase(id);
    });
    return id;
  }

  const Option<V> option_;
  const Clock& clock_;
  mutable std::mutex mutex_;
  std::list<Entry> queue_;  // Oldest first. It owns the keys that the index views.
  std::unordered_map<std::string_view, typename std::list<Entry>::iterator> index_;
  std::unordered_map<uint64_t, oqtime::Alarm> timers_;
  uint64_t last_timer_id_ = 0;
};

}  // namespace ovra::memorycache
