#include "sync/features/server_features.h"

#include <utility>

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "store/queries/collection_reads.h"
#include "sync/client/reads.h"

namespace ovra::syncfeatures {
namespace {

using syncdbs::SyncClientDatabase;
using syncdbs::SyncClientSummary;
using syncmessages::StringFilter;

// The features with that value that meet the collection's required values. Without those the pull
// would bring features whose later changes no exchange asks for.
pb::PBSyncInputFilter Wanted(const pb::PBSyncInputFilter& current,
                             pb::PBAttributeQueryFilter alternative) {
  pb::PBSyncInputFilter wanted = syncmessages::FilterOf(std::move(alternative));
  *wanted.mutable_requiredvaluefilter() = current.requiredvaluefilter();
  return wanted;
}

Result<SyncClientSummary> SyncIncluding(SyncClientDatabase& client, std::string_view attribute,
                                        std::string_view value) {
  // The empty value is what a caller passes that lacks the id. As a filter it would bring every
  // feature whose attribute is empty, and stay, since no removal names the empty value.
  if (value.empty()) return SyncClientSummary();
  ASSIGN_OR_RETURN(const pb::PBSyncInputFilter current, client.GetSyncFilter());
  const pb::PBSyncInputFilter wanted = Wanted(current, StringFilter(attribute, value));
  if (syncmessages::ContainsFilters(current, wanted)) return client.TriggerSync({});
  if (!current.attributequeryfilter().empty()) return client.AddSyncFilters({}, wanted);
  // Without alternatives the filter takes every feature that meets its other terms, and one added
  // would take only those with that value: no other feature would come again. So they are fetched
  // without storing it, since one that was let go of lies behind the exchanges' position.
  return client.TriggerSync({}, /*repeat=*/true, {wanted});
}

Result<bool> AllInSync(const SyncClientDatabase& client, std::string_view attribute,
                       std::string_view value) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, store::RequireCollection(client.db()));
  ASSIGN_OR_RETURN(const model::DBFeatures features,
                   client.db().GetFeaturesByIndexedAttribute({}, attribute, value));
  for (const model::DBFeature& feature : features) {
    ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(*col, feature.Values));
    ASSIGN_OR_RETURN(const bool in_sync, client.InSyncWithServer(global_id));
    if (!in_sync) return false;
  }
  return true;
}

}  // namespace

Result<SyncClientSummary> AddServerFeatures(const SyncDbs& dbs, std::string_view attribute,
                                            std::string_view value, std::string_view collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDbMaybe(collection));
  if (!client) {
    log::Errorf("Unable to add server features for %v, collection not found", collection);
    return SyncClientSummary();
  }
  return SyncIncluding(*client, attribute, value);
}

Result<FoundFeature> AddServerFeature(const SyncDbs& dbs, std::string_view global_id,
                                      std::string_view collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, store::RequireCollection(client->db()));
  RETURN_IF_ERROR(SyncIncluding(*client, col->GlobalIdField, global_id));
  return PBFeatureForGlobalIDParams(dbs, global_id, collection);
}

Status RemoveFeature(const SyncDbs& dbs, std::string_view attribute, std::string_view value,
                     std::string_view collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  // No filter brought in what it matches: the features whose attribute is empty came by others.
  if (value.empty()) return {};
  ASSIGN_OR_RETURN(const bool in_sync, AllInSync(*client, attribute, value));
  if (!in_sync) {
    log::Debugf("%v has local change in sync db, triggering a sync to get it to server",
                collection);
    if (const auto synced = client->TriggerSync({}); !synced) {
      return Errorf("unable to remove %v:%v in %v because sync failed: %v", attribute, value,
                    collection, synced.error());
    }
  }
  return client->RemoveSyncFilterAndRows(StringFilter(attribute, value));
}

Result<pb::PBFeatures> QuerySyncOrders(const SyncDbs& dbs,
                                       const syncmessages::PBAttributeQueryFilters& alternatives,
                                       std::string_view collection) {
  ASSIGN_OR_RETURN(const auto client, dbs.GetSyncDb(collection));
  pb::PBSyncInputFilter filter;
  filter.mutable_attributequeryfilter()->Add(alternatives.begin(), alternatives.end());
  return syncclient::ServerQuery({}, *client, filter);
}

}  // namespace ovra::syncfeatures
