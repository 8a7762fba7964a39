// Documents of purchase orders that are built but not yet uploaded: the work order, the
// registration report, the road application and the protection-forest notice, each in a table of
// its own keyed by the order's head id. A build replaces the order's entry; a successful upload
// removes it, but only while it still holds the bytes that were uploaded, so that a newer build
// made during the upload is kept. Nothing survives the process. Threads may share it: every read
// and change of a table is made under one lock.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ovra::planner {

class PendingDocuments final {
 public:
  enum class Kind { kWorkOrder, kRegistrationReport, kRoadApplication, kVernskogNotice };

  // Replaces the order's entry of that kind.
  void Put(Kind kind, std::string_view head_id, std::string bytes) {
    const std::lock_guard lock(mutex_);
    tables_[kind].insert_or_assign(std::string(head_id), std::move(bytes));
  }

  std::optional<std::string> Find(Kind kind, std::string_view head_id) const {
    const std::lock_guard lock(mutex_);
    const auto table = tables_.find(kind);
    if (table == tables_.end()) return std::nullopt;
    const auto found = table->second.find(head_id);
    if (found == table->second.end()) return std::nullopt;
    return found->second;
  }

  // Removes the entry when it holds exactly `uploaded`; answers whether it did.
  bool RemoveIfHolds(Kind kind, std::string_view head_id, std::string_view uploaded) {
    const std::lock_guard lock(mutex_);
    const auto table = tables_.find(kind);
    if (table == tables_.end()) return false;
    const auto found = table->second.find(head_id);
    if (found == table->second.end() || found->second != uploaded) return false;
    table->second.erase(found);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<Kind, std::map<std::string, std::string, std::less<>>> tables_;
};

}  // namespace ovra::planner
