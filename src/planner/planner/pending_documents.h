// Documents of purchase orders that are built but not yet uploaded: the work order, the
// registration report, the road application and the protection-forest notice, each in a table of
// its own keyed by the order's head id. A build replaces the order's entry; a successful upload
// removes it, but a build made during the upload is kept. Nothing survives the process. Threads
// may share it: every read and change of a table is made under one lock.
#pragma once

#include <cstdint>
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

  // Which build an entry holds: each one gets a number of its own.
  using Build = uint64_t;

  // Replaces the order's entry of that kind.
  void Put(Kind kind, std::string_view head_id, std::string bytes) {
    const std::lock_guard lock(mutex_);
    tables_[kind].insert_or_assign(std::string(head_id), Entry{std::move(bytes), ++builds_});
  }

  std::optional<std::string> Find(Kind kind, std::string_view head_id) const {
    const std::lock_guard lock(mutex_);
    const Entry* entry = Lookup(kind, head_id);
    if (entry == nullptr) return std::nullopt;
    return entry->bytes;
  }

  // The build pending now, to be given to RemoveUploaded when the upload that begins now is done.
  std::optional<Build> PendingBuild(Kind kind, std::string_view head_id) const {
    const std::lock_guard lock(mutex_);
    const Entry* entry = Lookup(kind, head_id);
    if (entry == nullptr) return std::nullopt;
    return entry->build;
  }

  // Removes the entry when it holds exactly `uploaded`; answers whether it did.
  bool RemoveIfHolds(Kind kind, std::string_view head_id, std::string_view uploaded) {
    return RemoveUploaded(kind, head_id, uploaded, std::nullopt);
  }

  // After `uploaded` has been stored: removes the entry when it holds exactly those bytes, or when
  // it is still `pending_before`, the build pending as the upload began. The caller may upload that
  // build as the user completed it, and what was uploaded then counts. A build made during the
  // upload stays. Answers whether the entry went.
  bool RemoveUploaded(Kind kind, std::string_view head_id, std::string_view uploaded,
                      std::optional<Build> pending_before) {
    const std::lock_guard lock(mutex_);
    const auto table = tables_.find(kind);
    if (table == tables_.end()) return false;
    const auto found = table->second.find(head_id);
    if (found == table->second.end()) return false;
    if (found->second.bytes != uploaded && found->second.build != pending_before) return false;
    table->second.erase(found);
    return true;
  }

 private:
  struct Entry {
    std::string bytes;
    Build build = 0;
  };

  const Entry* Lookup(Kind kind, std::string_view head_id) const {
    const auto table = tables_.find(kind);
    if (table == tables_.end()) return nullptr;
    const auto found = table->second.find(head_id);
    return found == table->second.end() ? nullptr : &found->second;
  }

  mutable std::mutex mutex_;
  Build builds_ = 0;
  std::map<Kind, std::map<std::string, Entry, std::less<>>> tables_;
};

}  // namespace ovra::planner
