// What is costly to work out for the jobs lists, kept until the jobs or the user change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"
#include "devadav/state/col_attrs.h"

namespace ovra::appstate {

// Values by key, without bound or expiry. Threads may share it.
//
//   auto [cached, generation] = memo.Find(key);
//   if (cached) return *cached;
//   ... read the databases ...
//   memo.Store(key, value, generation);
template <class T>
class Memo {
 public:
  struct Found {
    std::optional<T> value;
    uint64_t generation = 0;
  };

  Found Find(std::string_view key) const {
    const auto state = state_.Lock();
    const auto found = state->values.find(key);
    if (found == state->values.end()) return {.generation = state->generation};
    return {.value = found->second, .generation = state->generation};
  }

  // Does nothing if the memo has been cleared since `generation`: the value may be stale already.
  void Store(std::string key, T value, uint64_t generation) {
    const auto state = state_.Lock();
    if (state->generation != generation) return;
    state->values.insert_or_assign(std::move(key), std::move(value));
  }

  // For a value that is not worked out from the data.
  void Store(std::string key, T value) {
    state_.Lock()->values.insert_or_assign(std::move(key), std::move(value));
  }

  void Clear() {
    const auto state = state_.Lock();
    state->values.clear();
    ++state->generation;
  }

  // Counts the clears.
  uint64_t Generation() const { return state_.Lock()->generation; }

 private:
  struct State {
    std::map<std::string, T, std::less<>> values;
    uint64_t generation = 0;
  };

  task::Guarded<State> state_;
};

// A map filter's set, with the generation of the caches in which its build began to read.
struct MapFilterBuild {
  uint64_t generation = 0;
  Result<IdSet> ids;
};

// Threads may share it.
struct JobsListCaches {
  Memo<Rows> jobsListCandidateCache;
  Memo<IdSet> jobsListMapFilterCache;
  Memo<std::string> jobSubtypeTitleCache;
  Memo<std::string> latestMapFilterKey;  // By filter, the key of the newest request.
  task::SingleFlight<MapFilterBuild> mapFilterBuildGroup;

  // Changes whenever the caches are emptied: what was built from them before may be stale.
  uint64_t generation() const { return jobsListCandidateCache.Generation(); }

  // Empties all four.
  void clearJobsListCandidateCache() {
    jobsListCandidateCache.Clear();
    jobsListMapFilterCache.Clear();
    jobSubtypeTitleCache.Clear();
    latestMapFilterKey.Clear();
  }
};

// Whether a change of the collection can change a jobs list.
inline bool collectionInvalidatesJobsListCandidateCache(std::string_view collection) {
  return collection.contains("RAravadaded") || collection.contains("Sluttrapport") ||
         collection.ends_with("Geom");
}

}  // namespace ovra::appstate
