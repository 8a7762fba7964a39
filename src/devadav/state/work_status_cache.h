// The work statuses that were just read, because building one screen asks for them many times.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"

namespace ovra::appstate {

// An entry lasts for 500 ms. Threads may share it.
class WorkStatusCache {
 public:
  explicit WorkStatusCache(const Clock& clock) : clock_(clock) {}

  std::optional<std::string> get(std::string_view collection, std::string_view sub_collection,
                                 std::string_view global_id) const;
  void put(std::string_view collection, std::string_view sub_collection, std::string_view global_id,
           std::string status);
  void clear() { entries_.Store({}); }

 private:
  struct Entry {
    std::string value;
    Duration expiresAt{};  // On the monotonic clock.
  };

  const Clock& clock_;
  task::Guarded<std::map<std::string, Entry>> entries_;
};

}  // namespace ovra::appstate
