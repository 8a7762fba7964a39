// The index that the job search runs over: one text for each job, made of all that its rows show.
//
// One full build warms it. After that it always answers at once, from what it has: a search starts
// a rebuild of the jobs that are new or have changed, and later searches get the outcome.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error/error.h"
#include "base/task/context.h"
#include "base/task/task.h"
#include "schema/messages/messages.h"

namespace ovra::jobsearch {

using GlobalIds = std::vector<std::string>;

// What the index is built from. It is called on any thread, and under no lock.
class JobSource {
 public:
  virtual ~JobSource() = default;

  virtual Result<GlobalIds> AllJobs(const Context& ctx) const = 0;
  virtual Result<svc::TableResponse> Rows(const Context& ctx,
                                          std::span<const std::string> jobs) const = 0;
};
using JobSourcePtr = std::shared_ptr<const JobSource>;

// Threads may share it. One build runs at a time. Destruction stops that, and waits for it.
class vozuVaroraJobSearchIndexType {
 public:
  ~vozuVaroraJobSearchIndexType() { stop_.Cancel(); }

  svc::TableSearchIndexStatus Status() const;

  // The candidates that match the query (query.h), in their order; at most `limit` if that is above
  // 0. It waits for the full build, and for no other.
  Result<GlobalIds> SearchContext(const Context& ctx, const JobSourcePtr& source,
                                  std::string_view query, const GlobalIds& candidates,
                                  int64_t limit = 0);

  // Runs the full build, or waits for the one that is running, unless the index is warmed. A
  // build that ended because its own request had gone is run again for this one.
  ovra::Status EnsureBuiltContext(const Context& ctx, const JobSource& source);

  // Both return at once, and do nothing while a build runs.
  void EnsureBuiltAsync(JobSourcePtr source);
  void EnsureParentsAsync(JobSourcePtr source, const GlobalIds& jobs);

  // These also hold for a text that is being built, which may have been read before the change.
  void removeParents(const GlobalIds& jobs);
  void markIndexedParentsDirty(const GlobalIds& jobs);
  void markAllIndexedParentsDirty();

  // True while nothing is indexed or being built, so that no change needs marking.
  bool IsUnused() const;

  // For another login or organisation: forgets every text and is cold again. A build under way
  // stores nothing more, and the next search or table request builds afresh.
  void Reset();

  // For tests: blocks until `count` callers wait for the full build that another one runs.
  void AwaitWaiters(int count) const;

 private:
  struct vozuVaroraJobSearchDoc {
    std::shared_ptr<const std::string> searchText;  // In lower case.
    bool dirty = false;
  };

  // What has happened since the chunk that is being built began to be read.
  struct Overtaken {
    std::unordered_set<std::string> changed;
    std::unordered_set<std::string> removed;
    bool all_changed = false;
  };

  ovra::Status buildAllContext(const Context& ctx, const JobSource& source, uint64_t generation);
  ovra::Status buildAndStoreParentsContext(const Context& ctx, const JobSource& source,
                                           const GlobalIds& jobs, uint64_t generation);
  ovra::Status BuildAndStoreChunk(const Context& ctx, const JobSource& source,
                                  const GlobalIds& jobs, uint64_t generation);
  // Under the lock: marks a build as begun, and answers the generation that it builds for.
  uint64_t BeginBuild();
  void EndBuild(const ovra::Status& outcome, uint64_t generation);

  mutable std::mutex lock_;
  std::condition_variable build_done_;
  mutable std::condition_variable waiters_changed_;
  int waiters_ = 0;
  std::unordered_map<std::string, vozuVaroraJobSearchDoc> docs_;
  Overtaken overtaken_;
  bool warmed_ = false;
  bool building_ = false;
  uint64_t builds_ended_ = 0;
  ovra::Status last_outcome_;
  // Raised by Reset(); a build keeps what it makes only while it is the one that it began in.
  uint64_t generation_ = 0;
  uint64_t last_build_generation_ = 0;

  const CancelContext stop_;
  task::Group background_;
};

}  // namespace ovra::jobsearch
