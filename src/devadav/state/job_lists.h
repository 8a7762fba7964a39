// The named lists of jobs in the proxy's store: the activated ones, the completed ones, and any
// other that an action names. They last until logout.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "devadav/documents/action.h"

namespace ovra::appstate {

inline constexpr char kActivatedJobs[] = "activated_jobs";
inline constexpr char kCompletedJobs[] = "completed_jobs";
inline constexpr char kSignedInstructions[] = "signedInstructions";

// In the order in which they were added. A list that was never written is empty.
Result<std::vector<appdoc::CacheAction>> ReadJobList(cache::CacheRequestHandler& store,
                                                     std::string_view list);

// Every change of a list goes through here, so that none undoes another. Threads may share it.
class JobLists {
 public:
  // A job that is in the list already stays as it is, and one that is not cannot fail to leave.
  Status addCacheAction(cache::CacheRequestHandler& store, std::string_view list,
                        const appdoc::CacheAction& job);
  Status removeCacheAction(cache::CacheRequestHandler& store, std::string_view list,
                           const appdoc::CacheAction& job);

  // The same for the list that has the action's name, and its `AddToCache` or `RemoveFromCache`.
  Status addToCache(cache::CacheRequestHandler& store, const appdoc::Action& action);
  Status removeFromCache(cache::CacheRequestHandler& store, const appdoc::Action& action);

  struct Lengths {
    size_t before = 0;
    size_t after = 0;
  };
  // `gone` runs under the lock: do the slow work first, and only look its outcome up here.
  Result<Lengths> RemoveIf(cache::CacheRequestHandler& store, std::string_view list,
                           const std::function<bool(const appdoc::CacheAction&)>& gone);

 private:
  // Recursive, because the store logs meanwhile, and the host's log callback may call back in.
  std::recursive_mutex mutex_;
};

}  // namespace ovra::appstate
