#include "devadav/attachments/connected_features.h"

#include <string>

#include "base/log/log.h"
#include "base/value/json.h"
#include "devadav/hooks/activated_jobs.h"
#include "devadav/jobs/attributes.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "sync/features/by_global_id.h"

namespace ovra::appattachments {
namespace {

// Each follows the prefix of the order's company.
constexpr const char* kConnectedCollections[] = {"Sporlogg", "RegistreringerPunkt",
                                                 "RegistreringerLinjer", "RegistreringerFlater"};

bool HoldsJobs(std::string_view collection) {
  return collection.ends_with(apphooks::kJobCollectionSuffix) || collection.ends_with("Skogkultur");
}

pb::PBSyncInputFilter RowsOf(const model::ConnectedFeaturesOrder& order) {
  pb::PBSyncInputFilter filter;
  pb::PBAttributeQueryFilter& match = *filter.add_attributequeryfilter();
  match.set_key(order.FieldName);
  match.set_stringval(order.GlobalID);
  return filter;
}

// Makes the rows that are received children of the job.
struct syncOutputHandler {
  std::string parentGlobalID;
  std::string clientID;

  Status operator()(pb::PBSyncOutput& output, const model::Collection& col) const {
    output.set_clientid(clientID);
    for (pb::PBSlimFeature& feature : *output.mutable_features()) {
      RETURN_IF_ERROR(model::SetValueForAttrName(col, *feature.mutable_values(),
                                                 jobs::kParentGlobalId, parentGlobalID));
    }
    return {};
  }
};

}  // namespace

Status downloadConnectedFeatures(const appstate::Snapshot& app,
                                 const appdoc::PrepOfflineAction& action) {
  if (!HoldsJobs(action.Collection)) return {};
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(
      const syncfeatures::FoundFeature job,
      syncfeatures::PBFeatureForGlobalIDParams(*dbs, action.GlobalID, action.Collection));
  if (!job.Feature) {
    log::Warnf("downloadConnectedFeatures: no local feature for %v in %v, skipping",
               action.GlobalID, action.Collection);
    return {};
  }
  const std::string json =
      model::StringValueForAttrNameNoErr(*job.Coll, job.Feature->values(), "_connectedFeatures");
  if (json.empty()) return {};
  model::ConnectedFeatures connections;
  RETURN_IF_ERROR(ReadJson(json, connections));
  return doDownloadConnectedFeatures(app, connections, action.GlobalID);
}

Status doDownloadConnectedFeatures(const appstate::Snapshot& app,
                                   const model::ConnectedFeatures& connections,
                                   std::string_view job_global_id) {
  log::Debugf("Downloading connected features for %v: %v", connections, job_global_id);
  // A collection that is not on this device, as a company's of which no job is activated here,
  // would fail at every prep: it keeps none of the others from being fetched, and the first such
  // failure is answered. A failed fetch ends the prep, which the next one tries again.
  Status first_failure;
  for (const model::ConnectedFeaturesOrder& order : connections.Orders) {
    if (!order.Connected) continue;
    // Without both, the filter would match every feature whose field is empty.
    if (order.GlobalID.empty() || order.FieldName.empty()) {
      log::Warnf("Skipping a connected order of %v that names no order or no field", job_global_id);
      continue;
    }
    const syncOutputHandler adopt{.parentGlobalID = std::string(job_global_id),
                                  .clientID = order.GlobalID};
    for (const char* collection : kConnectedCollections) {
      const auto db = app.GetSyncDb(order.CompanyPrefix + collection);
      if (!db) {
        if (first_failure) first_failure = db.error();
        continue;
      }
      RETURN_IF_ERROR((*db)->SyncNewAttribute(Context(), RowsOf(order), adopt));
    }
  }
  return first_failure;
}

}  // namespace ovra::appattachments
