// Bringing the order list, the pending removals and the stored filters back in line with the
// orders that the host still has.

#include <set>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/controller/controller.h"
#include "rireroro/controller/order_turns.h"
#include "rireroro/controller/service_orders.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using rireroro::OrdersEntry;

// RepairSyncFilters removes filters on these two keys alone. A stored filter on another key stays,
// whatever its value.
bool IsManagedKey(const Controller& c, std::string_view key) {
  return key == kServiceOrderIdKey || key == c.fields().defaultFieldName;
}

// The order ids and service-order ids of the listed orders, and of those being added, which
// count as listed. An organisation with an order whose service order cannot be told keeps its
// service-order filters: one of them may be that order's.
class ActiveValues {
 public:
  ActiveValues(const Controller& c, std::vector<std::string>& collected)
      : memo_(c), collected_(collected), adding_(AddingOrders::StartWatch()) {}

  void Add(const OrderEntry& entry) {
    // Keeps adds the watched orders again at each call, so a repeated order has to end here.
    // Otherwise an order that failed to resolve would put the same text in collected_ once for
    // each filter asked about.
    if (!seen_.insert({entry.OrgNum, entry.OrderId}).second) return;
    // Goes in before the lookup, so that a filter on the order id is kept even when the service
    // order cannot be told.
    values_.insert(entry.OrderId);
    const Result<std::string>& service_order = memo_.Resolve(entry.OrderId, entry.OrgNum);
    if (service_order) {
      values_.insert(*service_order);
      return;
    }
    log::Warnf("RepairSyncFilters: unable to resolve serviceOrderId for order %v/%v: %v",
               entry.OrgNum, entry.OrderId, service_order.error());
    unresolved_orgs_.insert(entry.OrgNum);
    collected_.push_back(Sprintf("%s/%s: unable to resolve serviceOrderId: %v", entry.OrgNum,
                                 entry.OrderId, service_order.error()));
  }

  // Asked just before a value goes, so that an order whose adding began meanwhile counts too.
  bool Keeps(std::string_view org_num, const pb::PBAttributeQueryFilter& alternative) {
    for (const OrderEntry& entry : adding_->Seen()) Add(entry);
    // Values are not kept apart by organisation: the id of a listed order in one organisation also
    // keeps an equal value in another. A clash therefore leaves a filter too many rather than one
    // too few.
    if (values_.contains(alternative.stringval())) return true;
    // If order 7 of org 10 is unresolved, the service-order filters of org 10 all stay, while an
    // order-id filter there still goes when its id is not listed.
    return alternative.key() == kServiceOrderIdKey &&
           unresolved_orgs_.contains(std::string(org_num));
  }

  std::vector<std::string> Sorted() const { return {values_.begin(), values_.end()}; }

 private:
  ServiceOrderMemo memo_;
  std::vector<std::string>& collected_;
  const std::shared_ptr<AddingOrders::Watch> adding_;
  // Pairs of organisation number and order id, since one order id may be listed under two
  // organisations and each needs its own lookup.
  std::set<std::pair<std::string, std::string>> seen_;
  std::set<std::string, std::less<>> values_;
  std::set<std::string> unresolved_orgs_;
};

}  // namespace

// Removes the listed orders whose id is not in active. A removal that fails is noted and the loop
// goes on, so the result can carry both a count and an error; an unreadable list gives an error
// alone.
Controller::RepairedOrders Controller::RepairPersistedOrders(
    const std::vector<std::string>& active) const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) return {.Err = Errorf("unable to get orders: %v", list.error())};
  // Only order ids are compared, so an id in active keeps its entries under every organisation.
  const std::set<std::string, std::less<>> active_ids(active.begin(), active.end());
  RepairedOrders repaired;
  std::vector<std::string> collected;
  for (const OrderEntry& entry : *list) {
    if (active_ids.contains(entry.OrderId)) continue;
    if (const Status removed =
            updatePersistedOrderList(entry.OrderId, entry.OrgNum, ListChange::kRemove);
        !removed) {
      log::Warnf("RepairPersistedOrders: unable to remove order %v/%v: %v", entry.OrgNum,
                 entry.OrderId, removed.error());
      collected.push_back(Sprintf("%s/%s: %v", entry.OrgNum, entry.OrderId, removed.error()));
      continue;
    }
    log::Debugf("RepairPersistedOrders: removed orphaned order orgNum=%s orderId=%s", entry.OrgNum,
                entry.OrderId);
    ++repaired.Removed;
  }
  // The new size is worked out from the list read at the start, not read again: 5 listed and 2
  // removed logs 5->3. Orders that could not be removed still count.
  log::Infof("RepairPersistedOrders: removed %d orphaned orders. persistedOrders=%d->%d",
             repaired.Removed, list->size(), list->size() - repaired.Removed);
  if (!collected.empty()) {
    repaired.Err = Errorf("unable to repair persisted orders: %s", text::Join(collected, ", "));
  }
  return repaired;
}

// Works in three steps: finish the pending removals, drop orphaned orders, then drop filters that
// no listed order accounts for. The last step must follow the second, because it takes the list as
// the truth about which values to keep. Single failures are collected and reported together at the
// end, but a list that cannot be read ends the repair at once.
Status Controller::RepairSyncFilters(const std::vector<std::string>& active,
                                     const syncdbs::SyncDbsPtr& sync_dbs) const {
  const std::set<std::string, std::less<>> active_ids(active.begin(), active.end());
  std::vector<std::string> collected;
  std::set<std::string> to_check;
  std::set<std::string, std::less<>> deferred;

  // Pending removals.
  ASSIGN_OR_RETURN(const OrdersEntry marks, pendingOrderCleanups());
  for (const OrderEntry& mark : marks) {
    // Noted even if the order has already left the list, as its organisation may still hold
    // filters from it.
    to_check.insert(mark.OrgNum);
    if (active_ids.contains(mark.OrderId)) {
      // The host still has this order although its removal is pending. Neither the marker nor the
      // organisation's filters are touched in this run.
      deferred.insert(mark.OrgNum);
      continue;
    }
    // The marker stays in place here, so the removal remains pending.
    if (!sync_dbs) {
      collected.push_back(Sprintf("%s/%s: sync dbs unavailable", mark.OrgNum, mark.OrderId));
      continue;
    }
    // Held to the end of this round of the loop, so it spans both the cleanup and the clearing of
    // the marker.
    const OrderTurns::Turn turn = OrderTurns::Take(mark.OrgNum, {mark.OrderId});
    const FailureTexts texts = cleanupOrder(mark.OrgNum, mark.OrderId, sync_dbs);
    // The marker is cleared only after a cleanup without failures. Clearing it earlier would lose
    // the record that work is left.
    if (!texts.empty()) {
      collected.push_back(Sprintf("%s/%s: %s", mark.OrgNum, mark.OrderId, text::Join(texts, ", ")));
    } else if (const Status cleared =
                   updatePendingOrderCleanupList(mark.OrderId, mark.OrgNum, ListChange::kRemove);
               !cleared) {
      collected.push_back(Sprintf("%s/%s: unable to clear cleanup marker: %v", mark.OrgNum,
                                  mark.OrderId, cleared.error()));
    }
  }

  // Orphaned orders.
  const Result<OrdersEntry> before = GetOrders();
  // Read before the orphaned orders go: afterwards their organisations might appear in no list,
  // and their filters would not be checked.
  if (!before) return Errorf("unable to get orders before repair: %v", before.error());
  for (const OrderEntry& entry : *before) to_check.insert(entry.OrgNum);
  // A failure here does not stop the filter step. An order that could not be removed is still in
  // the list read next, so its filters are kept.
  if (const RepairedOrders repaired = RepairPersistedOrders(active); repaired.Err) {
    collected.push_back(repaired.Err->text());
  }

  // Orphaned filters. The watch starts before the list is read, so that no order slips between.
  ActiveValues values(*this, collected);
  const Result<OrdersEntry> listed = GetOrders();
  if (!listed) return Errorf("unable to get orders: %v", listed.error());
  for (const OrderEntry& entry : *listed) {
    to_check.insert(entry.OrgNum);
    values.Add(entry);
  }

  int removed = 0;
  if (!sync_dbs) {
    if (!to_check.empty()) collected.push_back("sync dbs unavailable for orphan filter cleanup");
  } else {
    for (const std::string& org_num : to_check) {
      if (deferred.contains(org_num)) {
        log::Warnf(
            "RepairSyncFilters: deferring org %s while an active Kotlin order has a pending "
            "cleanup marker",
            org_num);
        continue;
      }
      Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(org_num);
      // A successful answer can hold a null config. It is replaced by the result of
      // missingOrgConfig, so the check below covers both cases before the config is dereferenced.
      if (config && !*config) config = missingOrgConfig(org_num);
      if (!config) {
        log::Warnf("RepairSyncFilters: unable to get config for org %v: %v", org_num,
                   config.error());
        collected.push_back(Sprintf("%s: unable to get org config: %v", org_num, config.error()));
        continue;
      }
      if (!(*config)->has_sync()) continue;
      for (const pb::ConfigSyncCollection& collection : (*config)->sync().collections()) {
        if (collection.name().empty()) continue;
        const Result<syncclient::SyncClientDatabasePtr> db = sync_dbs->GetSyncDb(collection.name());
        if (!db) {
          collected.push_back(
              Sprintf("%s/%s: unable to get sync db: %v", org_num, collection.name(), db.error()));
          continue;
        }
        const Result<pb::PBSyncInputFilter> stored = (*db)->GetSyncFilter();
        if (!stored) {
          collected.push_back(Sprintf("%s/%s: unable to read sync filters: %v", org_num,
                                      collection.name(), stored.error()));
          continue;
        }
        // Walks the filter as it was read, so removals from the database do not disturb the loop.
        for (const pb::PBAttributeQueryFilter& alternative : stored->attributequeryfilter()) {
          // The key is tested first, so an unmanaged filter costs no look at the watched orders
          // and no service-order lookup.
          if (!IsManagedKey(*this, alternative.key()) || values.Keeps(org_num, alternative)) {
            continue;
          }
          // The rows stay; only the filter goes, so nothing more is pulled for it.
          if (const auto gone = (*db)->RemoveSyncFilter(alternative, /*reset=*/false); !gone) {
            log::Warnf("RepairSyncFilters: unable to remove orphaned filter %v=%v from %v: %v",
                       alternative.key(), alternative.stringval(), collection.name(), gone.error());
            collected.push_back(Sprintf("%s/%s: unable to remove %s=%s: %v", org_num,
                                        collection.name(), alternative.key(),
                                        alternative.stringval(), gone.error()));
            continue;
          }
          log::Debugf("RepairSyncFilters: removed orphaned filter %v=%v from %v", alternative.key(),
                      alternative.stringval(), collection.name());
          ++removed;
        }
      }
    }
  }

  log::Infof("RepairSyncFilters: removed %d orphaned filters. activeOrders=%d", removed,
             listed->size());
  if (removed > 0) {
    log::Infof("RepairSyncFilters: retained active filter values after cleanup: %v",
               values.Sorted());
  }
  // An error here does not mean that nothing was done: the removals that succeeded stand, and the
  // text names what is left.
  if (!collected.empty()) {
    return Errorf("RepairSyncFilters incomplete: %s", text::Join(collected, "; "));
  }
  return {};
}

}  // namespace ovra::controller
