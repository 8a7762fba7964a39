// The organisation configurations of the listed orders, and adding, restoring and re-keying orders.

#include <mutex>

#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/task/semaphore.h"
#include "base/task/task.h"
#include "base/task/timer.h"
#include "org/orgconfig/sync_collections.h"
#include "rireroro/controller/controller.h"
#include "rireroro/controller/order_turns.h"
#include "rireroro/supplypoints/supplypoints.h"
#include "store/features/database.h"
#include "sync/features/filter_move.h"
#include "sync/features/search.h"
#include "sync/messages/filters.h"

namespace ovra::controller {
namespace {

using rireroro::OrderEntry;
using rireroro::OrdersEntry;

// How many of an order's collections are added at the same time.
constexpr int kCollectionsAtATime = 6;
constexpr uint32_t kDefaultBatchSize = 100;
// Both limits hold for one fetch, not for a pass. The loops fetch once per listed order, one after
// another, so three orders can take up to 3 x 60 = 180 seconds in RefreshOrgConfigsFromWeb().
constexpr int kRefreshFromWebSeconds = 60;
constexpr int kMakeSureRefreshSeconds = 10;

// A dump needs both its bucket and its file; with either one empty the collection starts without a
// dump.
std::optional<syncclient::SyncClientDump> InitialDumpForCollection(
    const pb::ConfigSyncCollection& collection) {
  if (collection.initialdump().empty() || collection.attachmentsbucket().empty()) {
    return std::nullopt;
  }
  return syncclient::SyncClientDump{.Bucket = collection.attachmentsbucket(),
                                    .File = collection.initialdump()};
}

// Keeps an unset flag apart from a false one in the error text.
std::string FlagText(std::optional<bool> flag) {
  if (!flag) return "<nil>";
  return *flag ? "true" : "false";
}

// What the tasks of one AddOrder share; they may outlive the call.
struct AddRun {
  // Guards first_error, which tasks on several threads may set.
  std::mutex mutex;
  std::optional<Error> first_error;
  // Shared by the tasks that are waited for and those that are not, so both kinds count towards
  // the limit.
  task::Semaphore slots{kCollectionsAtATime};

  void Record(const Error& error) {
    const std::lock_guard lock(mutex);
    if (!first_error) first_error = error;
  }
  // Locks and copies, because tasks that nobody waits for may still call Record() while the result
  // is read.
  std::optional<Error> FirstError() {
    const std::lock_guard lock(mutex);
    return first_error;
  }
};

// True when the filter has nothing but the order id to select by. An empty filter gives true; one
// with `useserviceorderid`, `synceverything` or a single "or" value gives false, and its
// collection is added without an index on the order id.
bool NeedsIndexToAdd(const pb::ConfigSyncFilter& filter) {
  return !filter.synceverything() && !filter.useserviceorderid() && filter.ors().empty();
}

}  // namespace

Error Controller::missingOrgConfig(std::string_view org_num) const {
  return Errorf("missing org config for %v %v", org_num, f_.Release.String());
}

Result<orgconfig::ConfigPtr> Controller::OrgConfigForOrgNum(
    std::string_view org_num, std::optional<int> force_refresh_seconds) const {
  const Result<std::string> name =
      orgconfig::OrgConfigNameForRelease(f_.Release.ConfigRelease(), org_num);
  if (!name) return Errorf("unable to get org config name: %w", name.error());
  return orgconfig::OrgConfigNamed(*name, f_.configServerHost, f_.cache,
                                   force_refresh_seconds.value_or(0));
}

// Failures end in the log only, and one organisation's failure does not keep the others from being
// refreshed.
void Controller::RefreshOrgConfigsFromWeb() const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) {
    log::Errorf("Unable to refresh org configs from web: %v", list.error());
    return;
  }
  for (const OrderEntry& entry : *list) {
    if (const auto config = OrgConfigForOrgNum(entry.OrgNum, kRefreshFromWebSeconds); !config) {
      log::Errorf("Unable to refresh org config for %v: %v", entry.OrgNum, config.error());
    }
  }
}

Result<std::optional<Controller::CollectionConfig>> Controller::ConfigForCollection(
    std::string_view name) const {
  ASSIGN_OR_RETURN(const OrdersEntry list, GetOrders());
  // The set makes each organisation's configuration be read at most once, however many orders it
  // has. It also sorts: when two organisations configure the name, the lower number in text order
  // wins, not the one listed first.
  std::set<std::string> org_nums;
  for (const OrderEntry& entry : list) org_nums.insert(entry.OrgNum);
  for (const std::string& org_num : org_nums) {
    // A configuration that cannot be read ends the search with its error, even if a later
    // organisation has the collection.
    ASSIGN_OR_RETURN(const orgconfig::ConfigPtr config, OrgConfigForOrgNum(org_num));
    if (const pb::ConfigSyncCollection* found = orgconfig::GetCollection(config->sync(), name)) {
      // Copied, because `found` points into a configuration that this loop holds only for one
      // round.
      return CollectionConfig{.collection = *found, .OrgNum = org_num};
    }
  }
  return std::nullopt;
}

// The list is written last, so an order with a failed collection stays unlisted and a new call
// goes through all its collections again. Nothing is undone on failure: databases that were set up
// before it keep the order's filter.
Status Controller::AddOrder(std::string_view org_num, std::string_view order_id,
                            const syncdbs::SyncDbsPtr& sync_dbs,
                            std::optional<bool> skip_sync) const {
  log::Debugf("AddOrder(orgNum %v, orderID %v)", org_num, order_id);
  if (!sync_dbs || org_num.empty() || order_id.empty()) {
    return Errorf("addOrder(orgNum %v, orderID %v, sync %v, skipSync %v) missing args", org_num,
                  order_id, sync_dbs ? "SyncDbs" : "<nil>", FlagText(skip_sync));
  }
  // Held until the last task ends, those not waited for too, so that a removal or re-keying of
  // the order cannot come between a collection's add and its filter.
  const auto turn = std::make_shared<OrderTurns::Turn>(OrderTurns::Take(org_num, {order_id}));
  // Unlike the turn, the mark ends with this call and does not cover tasks still running after it.
  const AddingOrders::Mark adding(
      {.OrderId = std::string(order_id), .OrgNum = std::string(org_num)});
  // Checked with the turn held: a second add of the same order waits for the first, then finds the
  // order listed and returns. Before the turn, both could pass.
  if (IsOrderAdded(order_id, org_num)) {
    log::Debugf("Order %v already added", order_id);
    return {};
  }

  const Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(org_num);
  if (!config) return Errorf("unable to get org config for %v: %v", org_num, config.error());
  if (!*config) return missingOrgConfig(org_num);

  const task::Timer timer("Adding sync collections");
  // The tasks change their collection's entry, so they work on a copy of the shared one.
  const auto sync = std::make_shared<pb::ConfigSync>((*config)->sync());
  const auto run = std::make_shared<AddRun>();
  // Tasks may run on after the caller has let go of the controller, so each holds it.
  // shared_from_this() throws unless a shared_ptr already owns the controller.
  const auto self = shared_from_this();
  const bool skip = skip_sync.value_or(false);
  {
    // The braces set the end of the wait: the group waits for its tasks when it goes out of scope,
    // before the timer and the first error are read.
    task::Group waited;
    for (int i = 0; i < sync->collections_size(); ++i) {
      pb::ConfigSyncCollection& collection = *sync->mutable_collections(i);
      collection.mutable_syncfilter();  // One without a filter gets an empty one.
      // A collection skipped here counts as no failure, and the order is still listed at the end.
      if (NeedsIndexToAdd(collection.syncfilter()) &&
          !orgconfig::HasIndexNamed(collection, f_.defaultFieldName)) {
        log::Debugf("Collection %v has no index for %v and not syncing by soID", collection.name(),
                    f_.defaultFieldName);
        continue;
      }
      const bool wait = !collection.skipwaitonadd();
      if (wait) {
        log::Debugf("Adding %v sync", collection.name());
      } else {
        log::Debugf("Adding %v async", collection.name());
      }
      // The two ids are copied into strings, as the caller's text may be gone when the task runs.
      // `turn` is not used in the body; capturing it is what keeps the order's turn held until the
      // last task is destroyed.
      auto add = [self, sync, run, sync_dbs, turn, i, skip, org = std::string(org_num),
                  order = std::string(order_id)] {
        // Taken inside the task, so that the loop above never blocks: of ten collections, six
        // proceed and four wait here for a permit.
        const task::Semaphore::Permit permit = run->slots.Acquire();
        // Each task changes only the entry of its own index, so no two of them write the same
        // message.
        pb::ConfigSyncCollection& mine = *sync->mutable_collections(i);
        const Result<syncclient::SyncClientDatabasePtr> db =
            self->addSyncDb(*sync_dbs, org, order, mine, nullptr, /*with_initial_dump=*/true, skip);
        if (!db) {
          log::Errorf("Unable to add sync db %v for %v: %v", mine.name(), order, db.error());
          // An error from a task that is not waited for fails the call only if it is recorded
          // before FirstError() is read; after that it is only in the log.
          run->Record(db.error());
          return;
        }
        // A null database means that the collection was not found in it, which addSyncDb() has
        // logged and does not treat as an error.
        if (*db) self->ensureVisibilityModeSet(mine, db->get());
        log::Debugf("Order %v added to collection %v", order, mine.name());
      };
      if (wait) {
        waited.Spawn(std::move(add));
      } else {
        task::Spawn(std::move(add));
      }
    }
  }
  timer.Inform();
  if (std::optional<Error> failed = run->FirstError()) return *std::move(failed);
  return updatePersistedOrderList(order_id, org_num, ListChange::kAdd);
}

// Builds the order's filter, opens or extends the database with it, then creates the configured
// indexes. `collection` may be changed on the way, as one without a filter is given an empty one,
// so callers pass a copy and never the shared configuration.
Result<syncclient::SyncClientDatabasePtr> Controller::addSyncDb(
    syncdbs::SyncDbs& sync_dbs, std::string_view org_num, std::string_view order_id,
    pb::ConfigSyncCollection& collection, ContractorOrderHeadCache* head_cache,
    bool with_initial_dump, bool skip_sync) const {
  ASSIGN_OR_RETURN(std::optional<pb::PBSyncInputFilter> filter,
                   syncFilterForAddWithOrderHeadCache(org_num, order_id, &collection, head_cache));
  // No filter means the whole collection, which holds the always-visible rows already; adding one
  // here would narrow it.
  if (filter) {
    // The always-visible rows come with the order's own: a filter added later alone would not
    // bring those that the server delimiter has passed.
    const pb::PBAttributeQueryFilter always =
        syncmessages::StringFilter(kVisibilityModeKey, "always");
    if (!syncmessages::ContainsFilter(*filter, always))
      *filter->add_attributequeryfilter() = always;
  }
  // `filter` is moved from here and must not be read below. A configured batch size of 0 becomes
  // 100, while 250 stays 250.
  const syncdbs::CollectionSetup setup{
      .Collection = collection.name(),
      .Filter = std::move(filter),
      .DisablePush = collection.disablepush(),
      .DisablePull = collection.disablepull(),
      .BatchSize = collection.batchsize() == 0 ? kDefaultBatchSize : collection.batchsize(),
      .InitialDump = with_initial_dump ? InitialDumpForCollection(collection) : std::nullopt,
      .SkipFilterSync = skip_sync};
  ASSIGN_OR_RETURN(const syncdbs::AddedSyncDatabase added,
                   sync_dbs.AddSyncDatabase(Context(), setup));

  ASSIGN_OR_RETURN(const model::CollectionPtr described, added.client->db().GetTheCollection());
  if (!described) {
    log::Warn("Collection not found " + collection.name());
    return nullptr;
  }
  if (const std::string summary = added.summary.String(); !summary.empty()) {
    log::Debugf("Sync summary for %v: %v", collection.name(), summary);
  }
  // Only fields that the collection really has get an index. With fields a and b and the index
  // fields b and c, b is indexed and c is passed over without a message.
  for (const pb::PBField& field : described->Fields.fields()) {
    for (const std::string& name : collection.indexfields()) {
      if (field.name() != name) continue;
      if (const Status made = added.client->db().CreateAttributeIndex(field); !made) {
        // The database and its filter are in place by now, yet the add as a whole counts as
        // failed, and AddOrder() then reports an error if it is waiting for this collection.
        return log::Failure(made.error(),
                            "Unable to create attribute index for " + collection.name());
      }
    }
  }
  return added.client;
}

void Controller::PopulateAdder(const syncdbs::SyncDbsPtr& sync_dbs) const {
  const Result<OrdersEntry> list = GetOrders();
  if (!list) {
    static_cast<void>(log::Failure(list.error(), "Unable to populate orders"));
    return;
  }
  if (list->empty() || !sync_dbs) return;

  // Holds successful reads only: after a failure, the next order of the same organisation tries
  // again.
  std::map<std::string, orgconfig::ConfigPtr> configs;
  // Names of the collections set up in this pass. Three orders over the same five collections make
  // fifteen calls of addSyncDb() but only five of ensureSyncDbSetup().
  std::set<std::string> set_up;
  ContractorOrderHeadCache head_cache(*this);
  for (const OrderEntry& entry : *list) {
    auto config = configs.find(entry.OrgNum);
    if (config == configs.end()) {
      const Result<orgconfig::ConfigPtr> fetched = OrgConfigForOrgNum(entry.OrgNum);
      if (!fetched) {
        log::Errorf("Unable to fetch org config for %v: %v", entry.OrgNum, fetched.error());
        continue;
      }
      config = configs.emplace(entry.OrgNum, *fetched).first;
    }
    // A copy for each order, since addSyncDb() may change the entries and the configuration is
    // reused for the organisation's next order.
    pb::ConfigSync sync = config->second->sync();
    for (pb::ConfigSyncCollection& collection : *sync.mutable_collections()) {
      const Result<syncclient::SyncClientDatabasePtr> added =
          addSyncDb(*sync_dbs, entry.OrgNum, entry.OrderId, collection, &head_cache,
                    /*with_initial_dump=*/true, /*skip_sync=*/false);
      if (!added) {
        log::Errorf("Unable to reconcile sync db %v for %v: %v", collection.name(), entry.OrderId,
                    added.error());
      }
      // Also done after a failed add, as the database may exist from an earlier run.
      if (set_up.insert(collection.name()).second) ensureSyncDbSetup(*sync_dbs, collection);
    }
  }
}

// Brings an existing database up to the configured batch size and indexes. Each step that fails is
// logged and the next one still tried, whereas addSyncDb() stops at its first failed index.
void Controller::ensureSyncDbSetup(syncdbs::SyncDbs& sync_dbs,
                                   const pb::ConfigSyncCollection& collection) const {
  const Result<syncclient::SyncClientDatabasePtr> db = sync_dbs.GetSyncDbMaybe(collection.name());
  if (!db) {
    static_cast<void>(
        log::Failure(db.error(), "Unable to get existing sync db for " + collection.name()));
    return;
  }
  if (!*db) {
    log::Infof("Sync db %v does not yet exist", collection.name());
    return;
  }
  if (const Status stored = (*db)->PersistBatchSize(collection.batchsize()); !stored) {
    log::Warnf("Unable to update batch size: %v", stored.error());
  }
  for (const std::string& field : collection.indexfields()) {
    if (const Status made = (*db)->db().CreateAttributeIndexForFieldName(field); !made) {
      log::Warnf("Unable to ensure attribute index exist for %v in %v: %v", field,
                 collection.name(), made.error());
    }
  }
}

// Only an unreadable order list is returned as an error. Failures of single organisations or
// collections are logged, so success does not prove that every database was added; without sync
// databases it succeeds and adds nothing.
Status Controller::MakeSureSyncDbAdded(const syncdbs::SyncDbsPtr& sync_dbs,
                                       std::string_view app_feature) const {
  ASSIGN_OR_RETURN(const OrdersEntry list, GetOrders());
  if (!sync_dbs) return {};
  for (const OrderEntry& entry : list) {
    const Result<orgconfig::ConfigPtr> config =
        OrgConfigForOrgNum(entry.OrgNum, kMakeSureRefreshSeconds);
    if (!config) {
      log::Warnf("Unable to get org config for %v: %v", entry.OrgNum, config.error());
      continue;
    }
    const std::vector<const pb::ConfigSyncCollection*> collections =
        orgconfig::CollectionConfigsForFeature((*config)->sync(), app_feature);
    if (collections.empty()) {
      log::Debugf("Feature %v not enabled for org %v", app_feature, entry.OrgNum);
      continue;
    }
    for (const pb::ConfigSyncCollection* configured : collections) {
      // `configured` points into the shared configuration, and addSyncDb() needs an entry that it
      // may change.
      pb::ConfigSyncCollection collection = *configured;
      const Result<syncclient::SyncClientDatabasePtr> added =
          addSyncDb(*sync_dbs, entry.OrgNum, entry.OrderId, collection, nullptr,
                    /*with_initial_dump=*/false, /*skip_sync=*/false);
      if (!added) {
        log::Warnf("Unable to make sure sync db added: %v", added.error());
      } else {
        log::Debugf("Sync db %v added for app feature %v", collection.name(), app_feature);
      }
    }
  }
  return {};
}

Status Controller::HandleOrderIdChange(std::string_view old_order_id, std::string_view new_order_id,
                                       std::string_view client_id, std::string_view org_num,
                                       const syncdbs::SyncDbsPtr& sync_dbs) const {
  // Taken for both ids at once, so that neither can be added or removed halfway through the
  // change.
  const OrderTurns::Turn turn = OrderTurns::Take(org_num, {old_order_id, new_order_id});
  // Until every database has the features and the filter under the new id, the list keeps the
  // old one, so that the caller can try again: a database done already has nothing left to do.
  if (!sync_dbs) {
    return Errorf("unable to change order id from %v to %v: no sync databases", old_order_id,
                  new_order_id);
  }
  ASSIGN_OR_RETURN(
      const std::vector<syncclient::SyncClientDatabasePtr> dbs,
      syncfeatures::CheckedDatabasesWithAttributeIndexForField(*sync_dbs, f_.defaultFieldName));
  std::vector<Error> failures;
  // Goes on after a failure to get as far as possible. If the second of three databases fails, the
  // first and third are moved, the list keeps the old id, and the next attempt has only the second
  // left to change.
  for (const syncclient::SyncClientDatabasePtr& db : dbs) {
    if (const Status moved = moveOrderInDatabase(*db, old_order_id, new_order_id, client_id);
        !moved) {
      log::Errorf("Unable to update from %v to %v: %v", old_order_id, new_order_id, moved.error());
      failures.push_back(moved.error());
    }
  }
  RETURN_IF_ERROR(JoinErrors(std::move(failures)), "unable to change order id from %v to %v",
                  old_order_id, new_order_id);
  // Removing comes first for the sake of an id changed to itself, which ends up listed. The other
  // way round, adding would write nothing and the removal would then drop the order.
  RETURN_IF_ERROR(updatePersistedOrderList(old_order_id, org_num, ListChange::kRemove));
  return updatePersistedOrderList(new_order_id, org_num, ListChange::kAdd);
}

// Changes the features first and the filter after them. If the filter fails, a new attempt finds
// no features left under the old id and goes on to the filter.
Status Controller::moveOrderInDatabase(syncclient::SyncClientDatabase& db,
                                       std::string_view old_order_id, std::string_view new_order_id,
                                       std::string_view client_id) const {
  RETURN_IF_ERROR(db.db().SetAttributeValueForAttribute(f_.defaultFieldName, old_order_id,
                                                        new_order_id, client_id),
                  "%v", db.Collection);
  // The order's filter goes with its features, or the features added elsewhere under the new id
  // would never be pulled. An id that stays the same keeps its filter.
  ASSIGN_OR_RETURN(const bool moved,
                   syncfeatures::MoveSyncFilter(
                       db, syncmessages::StringFilter(f_.defaultFieldName, old_order_id),
                       syncmessages::StringFilter(f_.defaultFieldName, new_order_id)),
                   "unable to move the sync filter of %v to %v", old_order_id, new_order_id);
  // Having no filter to move is no error, since a retry also passes through databases that are
  // already done.
  if (moved) {
    log::Debugf("Moved the sync filter of %v in %v to %v", old_order_id, db.Collection,
                new_order_id);
  }
  return {};
}

// Stops the upload queue alone; tasks that AddOrder() left running are not waited for.
void Controller::Shutdown() const {
  if (f_.ProductionUploads) f_.ProductionUploads->Shutdown();
}

Status Controller::ReloadRetroFeatures(std::string_view org_num, std::string_view order_id,
                                       std::string_view order_num_or_head_id,
                                       const syncdbs::SyncDbsPtr& sync_dbs,
                                       const OptParms& parms) const {
  // Without a number there is nothing to look up, so this warns and succeeds before the
  // configuration is read.
  if (order_num_or_head_id.empty()) {
    log::Warn("orderNumOrHeadID missing");
    return {};
  }
  const Result<orgconfig::ConfigPtr> config = OrgConfigForOrgNum(org_num);
  if (!config) {
    return Errorf("failed to get org config for orgNum %v: %w", org_num, config.error());
  }
  if (!sync_dbs) return Errorf("Sync dbs is nil");
  const SdClientPtr client = f_.sdClient;
  // Both lambdas capture by reference and so must not be kept beyond this call. They send the
  // parameters they are called with, `used`, not `parms`. A null client is reported only when one
  // of them is called.
  const supplypoints::RetroSources sources{
      .supply_points =
          [&](const tradeclient::ReqParms& used) -> Result<rireroro::SDRetroSupplyPoints> {
        if (!client)
          return Errorf("missing rireroro client for order %v in org %v", order_id, org_num);
        return client->GetRetroSupplyPoints(org_num, order_num_or_head_id, used);
      },
      .local_locations =
          [&](const tradeclient::ReqParms& used) -> Result<rireroro::SDRetroLocalLocations> {
        if (!client)
          return Errorf("missing rireroro client for order %v in org %v", order_id, org_num);
        return client->GetRetroLocalLocation(org_num, order_num_or_head_id, used);
      }};
  return supplypoints::ReloadRetroFeatures(**config, *sync_dbs, order_id, f_.defaultFieldName,
                                           sources, parms);
}

}  // namespace ovra::controller
