// The undo list of polygon merges, with the order that it belongs to, under one lock. Each entry
// holds an order's features as they were before one merge, in ArcGIS form. Threads may share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/agsfeature/feature.h"

namespace ovra::planner {

class MergeUndos {
 public:
  struct Entry {
    uint64_t id = 0;  // Tells this entry from one pushed after it with the same features.
    model::Features features;
  };

  // Makes `order_id` the current order, emptying the list when it was another. Answers the count.
  size_t MakeCurrent(std::string_view order_id) {
    const std::scoped_lock lock(mutex_);
    if (order_id != order_id_) {
      order_id_ = std::string(order_id);
      entries_.clear();
    }
    return entries_.size();
  }

  void Push(model::Features features) {
    const std::scoped_lock lock(mutex_);
    entries_.push_back({.id = ++last_id_, .features = std::move(features)});
  }

  // A copy of the latest entry; it stays on the list until Drop() is given its id.
  std::optional<Entry> Latest() const {
    const std::scoped_lock lock(mutex_);
    if (entries_.empty()) return std::nullopt;
    return entries_.back();
  }

  // Removes the entry, wherever it now is; answers the length afterwards.
  size_t Drop(uint64_t id) {
    const std::scoped_lock lock(mutex_);
    std::erase_if(entries_, [id](const Entry& entry) { return entry.id == id; });
    return entries_.size();
  }

  size_t Size() const {
    const std::scoped_lock lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::string order_id_;
  std::vector<Entry> entries_;
  uint64_t last_id_ = 0;
};

}  // namespace ovra::planner
