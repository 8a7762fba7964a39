/*
 * Follows the orders collection from its configured name through its database to its layer
 * document, stopping at the first step that fails and naming that step for the caller's log.
 */
#include "planner/reportsections/order_form.h"

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

std::expected<model::LayerInfoPtr, OrderFormFailure> OrderFormInfo(const PlannerStatePtr& state) {
  const std::string collection = orgconfig::CollectionNameOrdre(state->orgConfig.get());
  if (state->syncDbs == nullptr) {
    return std::unexpected(OrderFormFailure{OrderFormStep::kSyncDb, Errorf("no sync databases")});
  }
  const auto db = state->syncDbs->GetSyncDb(collection);
  if (!db) return std::unexpected(OrderFormFailure{OrderFormStep::kSyncDb, db.error()});
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  // A lookup can succeed and still give a null collection. It holds no error to pass on then, so
  // one is made here.
  if (!col || *col == nullptr) {
    return std::unexpected(OrderFormFailure{
        OrderFormStep::kCollection, col ? Errorf("no collection in %v", collection) : col.error()});
  }
  Result<model::LayerInfoPtr> info = (*col)->Info();
  if (!info) return std::unexpected(OrderFormFailure{OrderFormStep::kInfo, info.error()});
  return *info;
}

// The device's zone decides the day: 86400 seconds is 02.01.1970 in UTC, but still 01.01.1970 in a
// zone behind it.
std::string ContractDate(double seconds) {
  return oqtime::Format(oqtime::TimeFromEpochD(seconds), "02.01.2006", oqtime::DeviceLocation());
}

}  // namespace ovra::planner
