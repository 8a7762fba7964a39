// Removing a timber order without losing work: its local changes go to the sync server first, the
// removal is marked as pending, the order is forgotten, its filters and their rows leave every
// collection's database, and the mark is cleared. Whatever stops after the mark is left to
// RepairSyncFilters().

#include "base/log/log.h"
#include "base/text/strings.h"
#include "rireroro/controller/controller.h"
#include "rireroro/controller/order_turns.h"
#include "rireroro/controller/service_orders.h"
#include "store/features/database.h"
#include "sync/messages/filters.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using rireroro::OrdersEntry;

// The distinct names, in configuration order.
std::vector<std::string> syncCollectionNames(const pb::Config& config) {
  // Both this list and the loop in cleanupOrder() pass over collections without a name, so an
  // unnamed entry is neither sent nor cleaned up.
  std::vector<std::string> names;
  for (const pb::ConfigSyncCollection& collection : config.sync().collections()) {
    if (collection.name().empty()) continue;
    // A linear search keeps the configured order, which a sorted set would lose. Entries "A", "",
    // "B", "A" give "A", "B".
    if (std::find(names.begin(), names.end(), collection.name()) == names.end()) {
      names.push_back(collection.name());
    }
  }
  return names;
}

// Whether another listed order of the organisation, or one being added, has the same service
// order. One whose id cannot be resolved might, and so might any when the list cannot be read:
// that counts as using the filter, with a text that keeps the removal pending until it can be told.
struct FilterUse {
  // True without a failure means a definite match. True with a failure means that use could not be
  // ruled out.
  bool in_use = false;
  std::optional<std::string> failure;
};

}  // namespace

// Takes one order's filter out of each collection in turn. cleanupOrder() makes one object per
// removal and calls ForCollection() for one collection after another; in_use_ carries state within
// such a call, so calls on one object must not overlap. An empty result means that nothing is left
// to do for that collection, while any text keeps the removal pending.
class Removal {
 public:
  Removal(const Controller& controller, std::string_view org_num, std::string_view order_id)
      : c_(controller), org_num_(org_num), order_id_(order_id), memo_(controller) {}

  FailureTexts ForCollection(syncdbs::SyncDbs& sync_dbs,
                             const pb::ConfigSyncCollection& collection) {
    log::Infof("remove order for collection %v, %v, %v", org_num_, order_id_, collection.name());
    FailureTexts texts = RemoveFromCollection(sync_dbs, collection);
    // Read again only for the debug line. The count is the one left after the removal, and a
    // failure to read it here adds no text.
    if (const auto db = sync_dbs.GetSyncDbMaybe(collection.name()); db && *db) {
      if (const auto filter = (*db)->GetSyncFilter()) {
        log::Debugf("removeOrderForCollection collection=%s filterCount=%d", collection.name(),
                    filter->attributequeryfilter_size());
      }
    }
    return texts;
  }

 private:
  // Three outcomes: a filter to remove, a failure that keeps the filter and is reported, or
  // neither, when there is nothing to remove. A lookup that itself fails comes back as the error
  // of the surrounding Result instead.
  struct Relevant {
    std::optional<pb::PBAttributeQueryFilter> filter;
    std::optional<std::string> failure;  // Why a filter that may be another's was kept.
  };

  // Every early return with a text stops before anything in the collection is changed, and the
  // text makes removeOrder() leave the mark for a repair.
  FailureTexts RemoveFromCollection(syncdbs::SyncDbs& sync_dbs,
                                    const pb::ConfigSyncCollection& collection) {
    const Result<syncclient::SyncClientDatabasePtr> db = sync_dbs.GetSyncDb(collection.name());
    if (!db) {
      return {Sprintf("Unable to get existing sync db for %v: %v", collection.name(), db.error())};
    }
    const Result<model::CollectionPtr> described = (*db)->db().GetTheCollection();
    if (!described || !*described)
      return {Sprintf("Unable to get collection %v", collection.name())};

    const Result<Relevant> relevant = getRelevantSyncFilter(**db, collection);
    if (!relevant) {
      return {Sprintf("Unable to get relevant sync filter for %v: %v", collection.name(),
                      relevant.error())};
    }
    if (relevant->failure) {
      return {Sprintf("Unable to get relevant sync filter for %v: %v", collection.name(),
                      *relevant->failure)};
    }
    if (!relevant->filter) {
      log::Infof("No relevant sync filter found for %v %v %v", org_num_, order_id_,
                 (*db)->Collection);
      // No filter counts as success. That lets a cleanup run again over a collection that an
      // earlier attempt has already finished.
      return {};
    }
    return removeOrderForFilter(*relevant->filter, **described, collection, **db);
  }

  Result<Relevant> getRelevantSyncFilter(syncclient::SyncClientDatabase& db,
                                         const pb::ConfigSyncCollection& collection) {
    ASSIGN_OR_RETURN(const pb::PBSyncInputFilter stored, db.GetSyncFilter());
    // Collections filtered by service order are searched by that first. The order id is tried
    // after it only if no other order shares the service order and no filter holds it.
    if (collection.syncfilter().useserviceorderid()) {
      const Result<Relevant> by_service_order = getRelevantSyncFilterUsingSoId(stored);
      if (!by_service_order) {
        log::Warnf("getRelevantSyncFilter failed for orderID=%s: %v", order_id_,
                   by_service_order.error());
        return by_service_order.error();
      }
      if (by_service_order->failure || by_service_order->filter) {
        if (by_service_order->filter) {
          log::Debugf("getRelevantSyncFilter found key=%s value=%v for orderID=%s",
                      by_service_order->filter->key(), by_service_order->filter->stringval(),
                      order_id_);
        }
        return by_service_order;
      }
      // Only a definite match by another order arrives here with in_use_ set, as an undecided one
      // has returned above with its failure. The result is empty, so the shared filter stays and
      // does not hold up the removal.
      if (in_use_) return Relevant{};
    }
    // Also a work-report filter that still holds the order id, not yet migrated.
    for (const pb::PBAttributeQueryFilter& alternative : stored.attributequeryfilter()) {
      if (alternative.key() == c_.fields().defaultFieldName &&
          alternative.stringval() == order_id_) {
        return Relevant{.filter = alternative};
      }
    }
    return Relevant{};
  }

  // Checks for other users before looking for the filter, so a filter that another order needs is
  // never handed back for removal.
  Result<Relevant> getRelevantSyncFilterUsingSoId(const pb::PBSyncInputFilter& stored) {
    // The same object serves several collections, so an answer from the previous one must not
    // carry over.
    in_use_ = false;
    const Result<std::string>& service_order = memo_.Resolve(order_id_, org_num_);
    if (!service_order) return service_order.error();
    const FilterUse use = isOtherOrderUsingSameFilter(*service_order);
    if (use.in_use) {
      log::Infof("Other order is using sync filter for %v", order_id_);
      in_use_ = true;
      return Relevant{.failure = use.failure};
    }
    for (const pb::PBAttributeQueryFilter& alternative : stored.attributequeryfilter()) {
      if (alternative.key() == kServiceOrderIdKey && alternative.stringval() == *service_order) {
        return Relevant{.filter = alternative};
      }
    }
    return Relevant{};
  }

  // The order being removed has left the list already, so any match is another order. A list
  // that cannot be read may hold one, so the filter is kept and the removal stays pending.
  FilterUse isOtherOrderUsingSameFilter(const std::string& service_order) {
    const Result<OrdersEntry> list = c_.GetOrders();
    if (!list) {
      log::Errorf("Unable to check other orders for relevant sync filters: %v", list.error());
      return {.in_use = true,
              .failure = Sprintf("unable to tell whether another order uses service order %v: %v",
                                 service_order, list.error())};
    }
    // An order whose adding has begun has its filter already, or is about to, and is listed
    // only when all of its collections are done.
    OrdersEntry others = *list;
    for (const OrderEntry& entry : adding_->Seen()) {
      if (entry.OrderId != order_id_) others.push_back(entry);
    }
    FilterUse use;
    // A definite match ends the loop and discards an earlier doubt. If the first entry cannot be
    // resolved and the second resolves to the same service order, the result is in use without a
    // failure, and the removal need not stay pending for it.
    for (const OrderEntry& entry : others) {
      if (entry.OrgNum != org_num_) continue;
      const Result<std::string>& theirs = memo_.Resolve(entry.OrderId, entry.OrgNum);
      if (theirs && *theirs == service_order) return {.in_use = true};
      // Only the first unresolved order is named. The loop goes on, because a later entry may
      // still settle the question.
      if (!theirs && !use.failure) {
        use = {.in_use = true,
               .failure = Sprintf("unable to tell whether order %v/%v uses service order %v: %v",
                                  entry.OrgNum, entry.OrderId, service_order, theirs.error())};
      }
    }
    return use;
  }

  FailureTexts removeOrderForFilter(const pb::PBAttributeQueryFilter& filter,
                                    const model::Collection& described,
                                    const pb::ConfigSyncCollection& collection,
                                    syncclient::SyncClientDatabase& db) {
    FailureTexts texts;
    // The filter and its rows go only if the field is known and its plain index is found. An
    // unknown field or a failed index lookup adds a text and so keeps the mark; an absent index is
    // only logged.
    const pb::PBField* field = described.FieldForName(filter.key());
    if (field == nullptr) {
      texts.push_back(Sprintf("Unknown field %v in coll %v", filter.key(), described.Name));
    } else if (const Result<bool> exists =
                   db.db().AttributeIndexExists(*field, store::IndexKind::kPlain);
               !exists) {
      texts.push_back(Sprintf("Unable to check if attribute index exist for field %v in %v: %v",
                              filter.key(), described.Name, exists.error()));
    } else if (!*exists) {
      log::Debugf("Attribute index does not exist for field %v in %v: %v", filter.key(),
                  described.Name, "<nil>");
    } else if (const Status removed = db.RemoveSyncFilterAndRows(filter); !removed) {
      texts.push_back(Sprintf("Unable to remove attribute filter: %v", removed.error()));
    }
    // Runs after every branch above, including the failed ones, and has no part in the texts.
    c_.ensureVisibilityModeSet(collection, &db);
    return texts;
  }

  const Controller& c_;
  const std::string org_num_;
  const std::string order_id_;
  ServiceOrderMemo memo_;
  // Started before the list is read, so that no order being added slips between.
  const std::shared_ptr<AddingOrders::Watch> adding_ = AddingOrders::StartWatch();
  // Tells the caller of getRelevantSyncFilterUsingSoId() why it got an empty Relevant: another
  // order uses the filter, or there is no such filter. Only the second may fall back to the order
  // id.
  bool in_use_ = false;
};

Status Controller::RemoveOrder(std::string_view org_num, std::string_view order_id,
                               const syncdbs::SyncDbsPtr& sync_dbs) const {
  // Held until the return, so no add of this order can come between sending its changes and
  // removing its rows.
  const OrderTurns::Turn turn = OrderTurns::Take(org_num, {order_id});
  RETURN_IF_ERROR(SyncBeforeRemove(org_num, order_id, sync_dbs));
  return removeOrder(org_num, order_id, sync_dbs);
}

// The same removal without the sending step, so unsent local changes do not stop it.
Status Controller::RemoveOrderLocalOnly(std::string_view org_num, std::string_view order_id,
                                        const syncdbs::SyncDbsPtr& sync_dbs) const {
  const OrderTurns::Turn turn = OrderTurns::Take(org_num, {order_id});
  return removeOrder(org_num, order_id, sync_dbs);
}

// Each error wraps kLocalChangesNotSent, so a caller can recognise the refusal with Is(). Nothing
// has been marked or forgotten at this point, and the order stays as it was.
Status Controller::SyncBeforeRemove(std::string_view org_num, std::string_view order_id,
                                    const syncdbs::SyncDbsPtr& sync_dbs) const {
  // Without databases there is nothing to send from. cleanupOrder() handles the same null by
  // forgetting the order and leaving the filters pending.
  if (!sync_dbs) return {};
  const Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(org_num);
  if (!config || !*config || !(*config)->has_sync()) {
    // A null configuration and one without a sync section are not errors of the lookup, so both
    // are shown as "<nil>".
    const std::string cause = config ? std::string("<nil>") : config.error().text();
    return Errorf("%w: cannot resolve sync collections for %s/%s: %v", Error(kLocalChangesNotSent),
                  org_num, order_id, cause);
  }
  const std::vector<std::string> names = syncCollectionNames(**config);
  // Refused here because an empty list would otherwise leave ready empty below and pass as nothing
  // to send.
  if (names.empty()) {
    return Errorf("%w: no sync collections configured for %s/%s", Error(kLocalChangesNotSent),
                  org_num, order_id);
  }
  // A collection without a ready database (skipped, never made, or set aside) has nothing to
  // send; asking the pass for it would only fail the removal.
  std::vector<std::string> ready;
  for (const std::string& name : names) {
    const Result<syncclient::SyncClientDatabasePtr> db = sync_dbs->GetSyncDbMaybe(name);
    // Only a lookup that succeeds with a null database is left out. One that fails stays in, so
    // that a database which cannot be opened is not taken for one without changes.
    if (!db || *db) ready.push_back(name);
  }
  if (ready.empty()) return {};

  const syncdbs::SyncClientSummaries summaries = sync_dbs->SyncCollections(
      Context(), {.force = true, .pushOnly = false, .parallel = true}, ready);
  if (summaries.HasErrors()) {
    return Errorf("%w: %v", Error(kLocalChangesNotSent), summaries.Error().error());
  }
  // A pass without errors is not enough: a collection that has no summary was not synced, and its
  // changes may still be local.
  for (const std::string& name : ready) {
    if (!summaries.Summaries.contains(name)) {
      return Errorf("%w: sync did not run for collection %s", Error(kLocalChangesNotSent), name);
    }
  }
  summaries.LogIfInteresting();
  return {};
}

Status Controller::removeOrder(std::string_view org_num, std::string_view order_id,
                               const syncdbs::SyncDbsPtr& sync_dbs) const {
  // The mark comes before any change, so a process that ends halfway leaves a trace for the
  // repair. This is the only step whose failure reaches the caller, since nothing has been touched
  // yet.
  if (const Status marked = updatePendingOrderCleanupList(order_id, org_num, ListChange::kAdd);
      !marked) {
    return Errorf("unable to establish order cleanup boundary: %w", marked.error());
  }
  const FailureTexts texts = cleanupOrder(org_num, order_id, sync_dbs);
  if (!texts.empty()) {
    log::Warnf("Order cleanup remains pending for %s/%s after archive boundary: %s", org_num,
               order_id, text::Join(texts, ", "));
    // Once marked, the removal is reported as done. What remains shows only in the log and in the
    // pending list.
    return {};
  }
  // Cleared last, and only when the cleanup gave no texts. If clearing fails, the leftover mark
  // merely leads a later repair to an order with nothing left to clean.
  if (const Status cleared = updatePendingOrderCleanupList(order_id, org_num, ListChange::kRemove);
      !cleared) {
    log::Warnf("Unable to clear completed order cleanup marker for %s/%s: %v", org_num, order_id,
               cleared.error());
  }
  return {};
}

FailureTexts Controller::cleanupOrder(std::string_view org_num, std::string_view order_id,
                                      const syncdbs::SyncDbsPtr& sync_dbs) const {
  const auto list_length = [&] {
    const Result<OrdersEntry> list = GetOrders();
    // Used only for the log line at the end. An unreadable list counts as 0, so "0->0" there need
    // not mean that the list was empty.
    return list ? list->size() : size_t{0};
  };
  const size_t before = list_length();
  FailureTexts texts;
  const auto forget = [&] {
    if (const Status forgotten = ForgetOrder(org_num, order_id); !forgotten) {
      texts.push_back(forgotten.error().text());
    }
  };

  if (!sync_dbs) {
    log::Warnf(
        "RemoveOrder orgNum=%s orderId=%s called without sync dbs; forgetting persisted order only",
        org_num, order_id);
    forget();
    texts.push_back("sync dbs unavailable for filter cleanup");
    return texts;
  }
  Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(org_num);
  // Turns a null configuration into an error, so that the check below covers both cases.
  if (config && !*config) config = missingOrgConfig(org_num);
  if (!config) {
    log::Warnf(
        "RemoveOrder orgNum=%s orderId=%s: no org config (%v); forgetting the order and leaving "
        "its sync filters to RepairSyncFilters",
        org_num, order_id, config.error());
    texts.push_back(Sprintf("unable to resolve org config: %v", config.error()));
    forget();
    return texts;
  }

  // The archive boundary: the order leaves the list before its filters go.
  forget();
  // Must follow forget(). The check for other users skips this order's id among those being added
  // but not among the listed ones, so an order still listed would count as a user of its own
  // filter.
  Removal removal(*this, org_num, order_id);
  for (const pb::ConfigSyncCollection& collection : (*config)->sync().collections()) {
    if (collection.name().empty()) continue;
    // A collection that fails does not stop the next ones; their texts are gathered.
    for (std::string& text : removal.ForCollection(*sync_dbs, collection)) {
      texts.push_back(std::move(text));
    }
  }
  log::Infof("RemoveOrder orgNum=%s orderId=%s persistedOrders=%d->%d", org_num, order_id, before,
             list_length());
  return texts;
}

// Tries both steps whatever the first one gives, so trouble with the uploads does not keep the
// order listed. The failures are joined into one error.
Status Controller::ForgetOrder(std::string_view org_num, std::string_view order_id) const {
  std::vector<std::string> texts;
  if (f_.ProductionUploads) {
    if (const Status removed = f_.ProductionUploads->RemoveFinishedMatches(org_num, order_id);
        !removed) {
      texts.push_back(Sprintf("Unable to remove from production uploads: %v", removed.error()));
    }
  }
  if (const Status removed = updatePersistedOrderList(order_id, org_num, ListChange::kRemove);
      !removed) {
    texts.push_back(Sprintf("Unable to remove from persisted order list: %v", removed.error()));
  }
  if (texts.empty()) return {};
  return Error(text::Join(texts, ", "));
}

}  // namespace ovra::controller
