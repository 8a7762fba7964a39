#include "planner/account/oq_client_helper.h"

#include "base/log/failure.h"
#include "org/orgconfig/sync_collections.h"

namespace ovra::planner {

Result<int64_t> OqClientHelper::GetAtomicOrderInt() const {
  const PlannerState& state = *state_;
  std::string orders;
  if (state.orgConfig) {
    const std::vector<std::string> named =
        orgconfig::CollectionsForFeature(state.orgConfig->sync(), "Ordre");
    if (!named.empty()) orders = named.front();
  }
  Result<syncdbs::SyncClientDatabasePtr> db =
      state.syncDbs ? state.syncDbs->GetSyncDb(orders)
                    : Result<syncdbs::SyncClientDatabasePtr>(Errorf("no sync databases"));
  if (!db) return log::Failure(db.error(), "Unable to get order database");
  if (!(*db)->Server)
    return log::Failure(Errorf("no sync server client"), "Unable to get atomic int");
  const Result<int64_t> value = (*db)->Server->GetAtomicInt(Context(), orders);
  if (!value) return log::Failure(value.error(), "Unable to get atomic int");
  return *value;
}

}  // namespace ovra::planner
