// The names of contractors, by organisation number. Looking one up is slow and may fail, so the
// answers are kept: a name for good, "no name" for ten minutes, and a failure for one.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"
#include "base/task/guarded.h"
#include "base/task/semaphore.h"
#include "base/task/single_flight.h"
#include "base/task/task.h"

namespace ovra::contractornames {

// Threads may share it. At most one lookup runs for a number, and eight in all. What is not nine
// digits has no name and is never looked up. Destruction waits for the lookups under way.
class contractorNameCache {
 public:
  using Fetch = std::function<Result<std::string>(const std::string& org_num)>;

  static constexpr Duration kPrefetchBudget = 3s;

  contractorNameCache(const Clock& clock, Fetch fetch);

  // May wait for a lookup. Empty when there is no name, or the lookup failed.
  std::string name(const std::string& org_num);

  // The answer that is kept, which may be the empty name. It looks nothing up.
  std::optional<std::string> cached(std::string_view org_num) const;

  // Looks up the numbers that are not cached, and waits for that until the budget is spent or
  // `ctx` ends. The lookups then go on, and if they find a name, `on_late_names` (which may be
  // null) is called once, on another thread.
  void prefetch(const Context& ctx, std::span<const std::string> org_nums,
                std::function<void()> on_late_names);

 private:
  struct contractorNameEntry {
    std::string name;
    std::optional<Duration> expiresAt;  // On the monotonic clock; none for never.
  };

  std::string LookUp(const std::string& org_num);

  const Clock& clock_;
  const Fetch fetch_;
  task::Guarded<std::map<std::string, contractorNameEntry, std::less<>>> entries_;
  task::SingleFlight<std::string> inflight_;
  task::Semaphore slots_;
  task::Group background_;
};

}  // namespace ovra::contractornames
