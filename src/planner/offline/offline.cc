#include "planner/offline/offline.h"

#include "base/cache/values.h"
#include "base/log/log.h"
#include "proxy/server/options.h"

namespace ovra::planner {

BoolResult DeleteAllCachedMapData(PlannerEnv&, const PlannerStatePtr& state) {
  if (!state->cacheServer) return NewBoolResultErr(Errorf("no cache server"), "sletting feilet");
  const Result<int64_t> rows = state->cacheServer->DeleteCollection(proxy::kMapCache);
  if (!rows) return NewBoolResultErr(rows.error(), "sletting feilet");
  if (const Status removed = cache::RemoveFromCache(*state->cacheServer, kOfflineAreasKey);
      !removed) {
    return NewBoolResultErr(removed, "sletting feilet");
  }
  log::Infof("Deleted %d rows from %v", *rows, proxy::kMapCache);
  return {.Success = true};
}

}  // namespace ovra::planner
