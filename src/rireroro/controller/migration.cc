// The one-time move of work-report filters from the order id to the service-order id, for
// databases made before collections could be filtered by the service order.

#include "base/cache/values.h"
#include "base/log/log.h"
#include "rireroro/controller/controller.h"
#include "sync/messages/filters.h"

namespace ovra::controller {
namespace {

// Only string values can match: protobuf returns the default for an unset stringval, so an integer
// filter on the same key is not equal to a non-empty id.
bool IsAlternative(const pb::PBAttributeQueryFilter& filter, std::string_view key,
                   std::string_view value) {
  return filter.key() == key && filter.stringval() == value;
}

}  // namespace

// Drops each alternative equal to the pair and keeps the rest in order, along with all the
// requirements; the input is left as it was. From _orderId=co-1 and _orderId=co-2, taking out co-1
// leaves _orderId=co-2.
pb::PBSyncInputFilter filterWithout(const pb::PBSyncInputFilter& filter, std::string_view key,
                                    std::string_view value) {
  pb::PBSyncInputFilter without;
  *without.mutable_requiredvaluefilter() = filter.requiredvaluefilter();
  for (const pb::PBAttributeQueryFilter& alternative : filter.attributequeryfilter()) {
    if (!IsAlternative(alternative, key, value)) *without.add_attributequeryfilter() = alternative;
  }
  return without;
}

// Nothing is returned when the order id is not among the alternatives, which is how a filter
// already moved is told from one still to move. Otherwise _orderId=co-1 with service order so-1
// becomes _serviceOrderId=so-1.
std::optional<pb::PBSyncInputFilter> buildMigratedFilter(const pb::PBSyncInputFilter& stored,
                                                         std::string_view key,
                                                         std::string_view order_id,
                                                         std::string_view service_order_id) {
  const auto& alternatives = stored.attributequeryfilter();
  if (std::none_of(alternatives.begin(), alternatives.end(),
                   [&](const auto& a) { return IsAlternative(a, key, order_id); })) {
    return std::nullopt;
  }
  pb::PBSyncInputFilter migrated = filterWithout(stored, key, order_id);
  // Two contractor orders can share a service order. When the second is moved, the alternative is
  // there already, and only its order id is dropped.
  if (std::none_of(alternatives.begin(), alternatives.end(), [&](const auto& a) {
        return IsAlternative(a, kServiceOrderIdKey, service_order_id);
      })) {
    *migrated.add_attributequeryfilter() =
        syncmessages::StringFilter(kServiceOrderIdKey, service_order_id);
  }
  return migrated;
}

// Walks every listed order and every collection that filters by service order, and sets the marker
// only when all of them are done. It reports through the log alone, so callers cannot tell a
// finished run from one that has to be repeated.
void Controller::MigrateWorkReportSyncFilter(const syncdbs::SyncDbsPtr& sync_dbs) const {
  if (!sync_dbs) {
    log::Debug("WorkReport migration: skipping — sync databases not yet available");
    return;
  }
  const Result<std::optional<int64_t>> marker =
      cache::IntFromCache(*f_.cache, kWorkReportMigrationKey);
  // A marker that cannot be read stops the run, while one that was never set is an empty optional,
  // which compares unequal to 1 and lets the run go on.
  if (!marker) {
    log::Errorf("Unable to get migration key %s: %v", kWorkReportMigrationKey, marker.error());
    return;
  }
  if (*marker == 1) return;
  const Result<rireroro::OrdersEntry> list = GetOrders();
  // Returns without setting the marker, so orders that turn up in the list later can still be
  // migrated at another start.
  if (!list || list->empty()) return;

  // One failure keeps the marker unset but does not stop the loops: the other orders and
  // collections are still moved in this run.
  bool all_done = true;
  for (const rireroro::OrderEntry& entry : *list) {
    const Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(entry.OrgNum);
    if (!config) {
      log::Errorf("WorkReport migration: unable to get org config for %v: %v", entry.OrgNum,
                  config.error());
      all_done = false;
      continue;
    }
    for (const pb::ConfigSyncCollection& collection : (*config)->sync().collections()) {
      // Collections without this setting stay filtered by order id and must not be touched.
      if (!collection.syncfilter().useserviceorderid()) continue;
      if (!migrateCollectionFilter(*sync_dbs, collection.name(), entry.OrderId, entry.OrgNum)) {
        all_done = false;
      }
    }
  }
  // What was moved so far stays moved. The next run finds no order id in those filters and passes
  // them by.
  if (!all_done) {
    log::Warn(
        "WorkReport migration: incomplete — some orders failed to migrate, will retry on next "
        "startup");
    return;
  }
  // If this write fails, the cost is another walk through the list at the next start, over filters
  // that no longer hold the order ids.
  if (const Status set = cache::IntToCache(*f_.cache, kWorkReportMigrationKey, 1); !set) {
    log::Errorf("Unable to set migration key %s: %v", kWorkReportMigrationKey, set.error());
  }
}

// True means that nothing is left to do for this order, whether it was moved now, moved before or
// had no database; false asks for another try at a later start.
bool Controller::migrateCollectionFilter(syncdbs::SyncDbs& sync_dbs, std::string_view collection,
                                         std::string_view order_id,
                                         std::string_view org_num) const {
  const Result<syncclient::SyncClientDatabasePtr> db = sync_dbs.GetSyncDbMaybe(collection);
  if (!db) {
    log::Warnf("WorkReport migration: unable to access sync db %v: %v", collection, db.error());
    return false;
  }
  // A lookup that succeeds with a null pointer means there is no database for this collection, so
  // there is no filter to move.
  if (!*db) return true;
  // A filter that cannot be read now may still hold the order id: only one that is absent, or
  // read and found without it, counts as done, so that the next start tries again.
  const Result<pb::PBSyncInputFilter> stored = (*db)->GetSyncFilter();
  if (!stored) {
    log::Warnf("WorkReport migration: unable to read the sync filter of %v: %v", collection,
               stored.error());
    return false;
  }
  // Needed before the check below, which takes the service-order id too. The cache is asked first
  // and then the web, so this step can fail without a connection.
  const Result<std::string> service_order = serviceOrderId(order_id, org_num, cache::kCacheThenWeb);
  if (!service_order) {
    log::Warnf("WorkReport migration: unable to get serviceOrderId for %v: %v", order_id,
               service_order.error());
    return false;
  }
  // Used only as a test of whether there is something to move; the filter it builds is discarded.
  // The change itself goes through the database's own calls below, so that rows are pulled along
  // with it.
  if (!buildMigratedFilter(*stored, f_.defaultFieldName, order_id, *service_order)) return true;

  // The new alternative comes with its rows, the work reports of the service order's other
  // contractor orders among them: the server delimiter is past those already.
  const pb::PBAttributeQueryFilter by_service_order =
      syncmessages::StringFilter(kServiceOrderIdKey, *service_order);
  // Skipped when the alternative is already stored, either from another order of the same service
  // order or from an earlier run that failed while removing.
  if (!syncmessages::ContainsFilter(*stored, by_service_order)) {
    // The stored requirements go along with the new alternative, so the pull is held to the same
    // limits as the rest of the filter.
    pb::PBSyncInputFilter wanted = syncmessages::FilterOf(by_service_order);
    *wanted.mutable_requiredvaluefilter() = stored->requiredvaluefilter();
    // Adding must come before removing. If the pull fails, the order id is still in the filter,
    // its rows stay covered, and the next run sees that this collection is not finished.
    if (const auto pulled = (*db)->AddSyncFilters(Context(), wanted); !pulled) {
      log::Warnf("WorkReport migration: unable to put migrated filter for %v: %v", collection,
                 pulled.error());
      return false;
    }
  }
  const pb::PBAttributeQueryFilter by_order =
      syncmessages::StringFilter(f_.defaultFieldName, order_id);
  // Repeats until a call reports that nothing was removed, so a filter holding the same order id
  // more than once ends up without it. If a removal fails, both alternatives remain, and the next
  // run goes straight to this loop.
  for (;;) {
    const Result<bool> removed = (*db)->RemoveSyncFilter(by_order, /*reset=*/false);
    if (!removed) {
      log::Warnf("WorkReport migration: unable to put migrated filter for %v: %v", collection,
                 removed.error());
      return false;
    }
    if (!*removed) break;
  }
  log::Infof("WorkReport migration: migrated %v from _orderId to _serviceOrderId=%v", collection,
             *service_order);
  return true;
}

}  // namespace ovra::controller
