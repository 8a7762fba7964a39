// The timber-order controller: it brings a timber order's features into the sync databases
// through sync filters, remembers the order in a persisted list so that the filters can be made
// again after a restart, repaired and removed, and takes the order out again without losing work.
//
//   order_list.cc  the order list and the pending-cleanup list, under one process-wide lock
//   controller.cc  configurations, adding, restoring and re-keying orders
//   sync_filter.cc the filter of one order in one collection, and the lookups it needs
//   removal.cc     sending local changes, then removing an order's filters and rows
//   repair.cc      bringing the lists and the stored filters back in line
//   migration.cc   moving work-report filters from the order id to the service-order id
//
// A database is changed only through AddSyncDatabase() and the client's filter operations, so
// that the sync engine's rules keep every local edit (docs/sync.md). Both lists are read and
// written under one writer-preferring lock, held from a read to its write and never across the
// network. Adding, removing and re-keying one order run one at a time.
//
// Made with std::make_shared, and then shared by any number of threads. The fields never change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "org/orgconfig/client.h"
#include "rireroro/controller/sd_client.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/order_list.h"
#include "rireroro/release/release.h"
#include "rireroro/tradeclient/order_controller.h"
#include "rireroro/tradeclient/upload_queue.h"
#include "schema/messages/messages.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::controller {

// Wrapped by the errors of a removal that stopped because the order's local changes did not reach
// the sync server; the order is then left as it was.
inline constexpr Sentinel kLocalChangesNotSent{"local changes could not be sent"};

inline constexpr char kOrderListKey[] = "order_list";
inline constexpr char kPendingCleanupKey[] = "pending_order_cleanup";
inline constexpr char kWorkReportMigrationKey[] =
    "migration_work_report_service_order_filter_202602";

inline constexpr char kServiceOrderIdKey[] = "_serviceOrderId";
inline constexpr char kVisibilityModeKey[] = "_visibilityMode";

struct ControllerFields {
  std::shared_ptr<cache::CacheRequestHandler> cache;  // The key/value store and configurations.
  std::string configServerHost;
  rireroro::BuildRelease Release;
  std::shared_ptr<tradeclient::UploadQueue> ProductionUploads;  // May be null.
  std::string defaultFieldName = "_orderId";  // The attribute that holds a feature's order id.
  SdClientPtr sdClient;  // May be null; a lookup then fails without reaching the network.
};

// The steps of a cleanup answer what they could not do; empty means done.
using FailureTexts = std::vector<std::string>;

enum class ListChange { kAdd, kRemove };

// A memo of contractor orders for one pass over many orders, by organisation, order and cache
// mode. Only successful fetches are kept. One thread at a time.
class ContractorOrderHeadCache;

class Controller final : public tradeclient::OrderController,
                         public std::enable_shared_from_this<Controller> {
 public:
  explicit Controller(ControllerFields fields);

  const ControllerFields& fields() const { return f_; }

  // --- The order list (order_list.cc)

  Result<rireroro::OrdersEntry> GetOrders() const override;
  // Each once, in the order first seen; empty when the list cannot be read, which is logged.
  std::vector<std::string> GetOrgNums() const;
  // False also when the list cannot be read.
  bool IsOrderAdded(std::string_view order_id, std::string_view org_num) const;
  std::optional<std::string> OrgNumForOrderID(std::string_view order_id) const;
  Result<bool> HasOrderForOrgNum(std::string_view org_num) const;
  // The only writer of the list. Adding a listed pair, or removing one that is not, writes nothing.
  Status updatePersistedOrderList(std::string_view order_id, std::string_view org_num,
                                  ListChange change) const;

  // The orders whose removal has begun and not yet ended, and the only writer of that list.
  Result<rireroro::OrdersEntry> pendingOrderCleanups() const;
  Status updatePendingOrderCleanupList(std::string_view order_id, std::string_view org_num,
                                       ListChange change) const;

  // --- Configurations (controller.cc)

  // With a forced refresh the configuration is fetched from the web within that many seconds.
  Result<orgconfig::ConfigPtr> OrgConfigForOrgNum(
      std::string_view org_num, std::optional<int> force_refresh_seconds = std::nullopt) const;
  void RefreshOrgConfigsFromWeb() const;
  struct CollectionConfig {
    pb::ConfigSyncCollection collection;
    std::string OrgNum;
  };
  // The first configured collection of that name among the listed orders' organisations.
  Result<std::optional<CollectionConfig>> ConfigForCollection(std::string_view name) const;

  // --- Adding and restoring (controller.cc)

  // Opens or extends the database of every sync collection of the organisation with the order's
  // filter, 6 at a time, and lists the order once all that are waited for have succeeded.
  Status AddOrder(std::string_view org_num, std::string_view order_id,
                  const syncdbs::SyncDbsPtr& sync_dbs,
                  std::optional<bool> skip_sync) const override;
  // Makes the databases and filters of every listed order again, one collection after another.
  void PopulateAdder(const syncdbs::SyncDbsPtr& sync_dbs) const;
  // The databases of the collections of one app feature, for every listed order.
  Status MakeSureSyncDbAdded(const syncdbs::SyncDbsPtr& sync_dbs,
                             std::string_view app_feature) const;
  // Moves the order's features, its filters and its list entry to the new id. When a database
  // cannot be told, rewritten or given the filter, it fails and the list keeps the old id.
  Status HandleOrderIdChange(std::string_view old_order_id, std::string_view new_order_id,
                             std::string_view client_id, std::string_view org_num,
                             const syncdbs::SyncDbsPtr& sync_dbs) const override;
  void Shutdown() const override;

  // --- Removal (removal.cc)

  // Errors that wrap kLocalChangesNotSent leave everything as it was. Once the removal is marked
  // as pending it answers no error: what it could not do is left to RepairSyncFilters().
  Status RemoveOrder(std::string_view org_num, std::string_view order_id,
                     const syncdbs::SyncDbsPtr& sync_dbs) const override;
  Status RemoveOrderLocalOnly(std::string_view org_num, std::string_view order_id,
                              const syncdbs::SyncDbsPtr& sync_dbs) const;
  Status SyncBeforeRemove(std::string_view org_num, std::string_view order_id,
                          const syncdbs::SyncDbsPtr& sync_dbs) const;
  // Removes the order's production uploads and its list entry.
  Status ForgetOrder(std::string_view org_num, std::string_view order_id) const;
  // Forgets the order and removes its filters with their rows.
  FailureTexts cleanupOrder(std::string_view org_num, std::string_view order_id,
                            const syncdbs::SyncDbsPtr& sync_dbs) const;

  // --- Repair (repair.cc). `active` holds the ids of the orders that the host still has.

  struct RepairedOrders {
    int Removed = 0;
    std::optional<Error> Err;
  };
  // Drops the listed orders that are not active.
  RepairedOrders RepairPersistedOrders(const std::vector<std::string>& active) const;
  // Finishes pending removals, drops orders that are not active, and removes the stored filter
  // values that belong to no listed order. It does all it can and reports the rest together.
  Status RepairSyncFilters(const std::vector<std::string>& active,
                           const syncdbs::SyncDbsPtr& sync_dbs) const;

  // --- Migration (migration.cc). Runs until it has once completed, and never again after.

  void MigrateWorkReportSyncFilter(const syncdbs::SyncDbsPtr& sync_dbs) const;
  // Whether that part is done, also when there was nothing to do.
  bool migrateCollectionFilter(syncdbs::SyncDbs& sync_dbs, std::string_view collection,
                               std::string_view order_id, std::string_view org_num) const;

  // --- Supply points of the older interface (rireroro/supplypoints)

  Status ReloadRetroFeatures(std::string_view org_num, std::string_view order_id,
                             std::string_view order_num_or_head_id,
                             const syncdbs::SyncDbsPtr& sync_dbs,
                             const OptParms& parms) const override;

  // --- An order's filter (sync_filter.cc)

  // None means the whole collection. A collection without a filter is given an empty one.
  Result<std::optional<pb::PBSyncInputFilter>> syncFilterForAddWithOrderHeadCache(
      std::string_view org_num, std::string_view order_id, pb::ConfigSyncCollection* collection,
      ContractorOrderHeadCache* head_cache) const;
  Result<std::string> serviceOrderId(std::string_view order_id, std::string_view org_num,
                                     cache::CollectionMode mode) const;
  Result<std::string> serviceOrderIdForSyncFilter(std::string_view order_id,
                                                  std::string_view org_num,
                                                  ContractorOrderHeadCache* head_cache) const;
  Result<std::string> workTeamOrgNumForOrder(std::string_view order_id, std::string_view org_num,
                                             cache::CollectionMode mode) const;
  Result<std::string> workTeamOrgNumForSyncFilter(std::string_view order_id,
                                                  std::string_view org_num,
                                                  ContractorOrderHeadCache* head_cache) const;
  // Adds the "always visible" alternative, with its rows, to a filtered collection's database.
  void ensureVisibilityModeSet(const pb::ConfigSyncCollection& collection,
                               syncclient::SyncClientDatabase* db) const;

  // Fetched with the cache mode alone set.
  Result<rireroro::SDContractorOrder> contractorOrder(std::string_view order_id,
                                                      std::string_view org_num,
                                                      cache::CollectionMode mode) const;

 private:
  // With the order's turn held.
  Status removeOrder(std::string_view org_num, std::string_view order_id,
                     const syncdbs::SyncDbsPtr& sync_dbs) const;
  Result<syncclient::SyncClientDatabasePtr> addSyncDb(syncdbs::SyncDbs& sync_dbs,
                                                      std::string_view org_num,
                                                      std::string_view order_id,
                                                      pb::ConfigSyncCollection& collection,
                                                      ContractorOrderHeadCache* head_cache,
                                                      bool with_initial_dump, bool skip_sync) const;
  void ensureSyncDbSetup(syncdbs::SyncDbs& sync_dbs,
                         const pb::ConfigSyncCollection& collection) const;
  // The features that hold the old id, and the filter alternative of it, in one database.
  Status moveOrderInDatabase(syncclient::SyncClientDatabase& db, std::string_view old_order_id,
                             std::string_view new_order_id, std::string_view client_id) const;
  Error missingOrgConfig(std::string_view org_num) const;

  const ControllerFields f_;
};

using ControllerPtr = std::shared_ptr<Controller>;

class ContractorOrderHeadCache {
 public:
  explicit ContractorOrderHeadCache(const Controller& controller) : controller_(controller) {}

  Result<rireroro::SDContractorOrder> get(std::string_view org_num, std::string_view order_id,
                                          cache::CollectionMode mode);

 private:
  const Controller& controller_;
  std::map<std::string, rireroro::SDContractorOrder, std::less<>> orders_;
};

// The service-order id and the work team's organisation number of a contractor order; each
// fails when the order has none.
Result<std::string> serviceOrderIdFromHead(std::string_view order_id, std::string_view org_num,
                                           cache::CollectionMode mode,
                                           const rireroro::SDContractorOrder& order);
Result<std::string> workTeamOrgNumFromHead(std::string_view order_id, std::string_view org_num,
                                           const rireroro::SDContractorOrder& order);

// What a placeholder such as "{{orgNum}}" in a configured value stands for.
using Replacements = std::map<std::string, std::string, std::less<>>;

pb::PBAttributeQueryFilter pbAttributeQueryFilterFromConfig(const pb::ConfigSyncFilterValue& value,
                                                            const Replacements& replacements);
// None without "or" values.
std::optional<pb::PBSyncInputFilter> pbSyncInputFilterFromConfigOrs(
    const pb::ConfigSyncFilter* filter, const Replacements& replacements,
    const std::vector<pb::PBAttributeQueryFilter>& required);
bool syncFilterNeedsOrgNum(const pb::ConfigSyncFilter* filter);

// The stored filter without the alternatives `key` = `order_id`, and with `_serviceOrderId` =
// `service_order_id`; none when it has no such alternative.
std::optional<pb::PBSyncInputFilter> buildMigratedFilter(const pb::PBSyncInputFilter& stored,
                                                         std::string_view key,
                                                         std::string_view order_id,
                                                         std::string_view service_order_id);
pb::PBSyncInputFilter filterWithout(const pb::PBSyncInputFilter& filter, std::string_view key,
                                    std::string_view value);

}  // namespace ovra::controller
