/*
 * Answers the host with encoded protobuf features built from the synced collections of the planner
 * state. SetupForSkogkulturGeom decides from the job, the geometry collection and the ongoing flag
 * whether there is a report at all, and gives its collection, id and template; both report
 * functions start there. The count functions take the report collection's name and find their own
 * collection by adding "Telling" to it. A count points to its job and to its report by two id
 * fields, and the listing looks up the second. Creating a count also needs a position, which comes
 * from currentDeviceLocation.
 */
#include "planner/fieldcontrol/fieldcontrol.h"

#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "documents/fieldcontrol/fieldcontrol.h"
#include "model/logic/write_values.h"
#include "planner/account/user.h"
#include "planner/mapsettings/mapsettings.h"
#include "planner/permissions/permissions.h"
#include "sync/attachments/synced.h"
#include "sync/client/reads.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// Ties a feature to its job. The extent lookup reads it on the geometries, and new reports and
// counts are given it.
constexpr char kParentGlobalId[] = "_parentGlobalId";
// Ties a count to its report. It is written when the count is made and is the key of the indexed
// lookup that lists a report's counts, so both must use the same name.
constexpr char kReportGlobalId[] = "_ovrakontrollGlobalId";

// Turns missing databases into an error, so a caller that has checked the result can dereference
// the pointer.
Result<syncdbs::SyncDbsPtr> Dbs(const PlannerState& state) {
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  return state.syncDbs;
}

// The job's geometries widened by 100 m; none when it has none.
Result<std::optional<geometry::Extent>> getExtent(const PlannerState& state,
                                                  const std::string& geometry_collection,
                                                  const std::string& job_global_id) {
  ASSIGN_OR_RETURN(const auto dbs, Dbs(state));
  const auto db = dbs->GetSyncDb(geometry_collection);
  if (!db) {
    log::Errorf("Unable to fetch %v: %v", geometry_collection, db.error());
    return db.error();
  }
  // The features that lack a job's id belong to no job, so the empty id has no extent.
  std::optional<geometry::Extent> extent =
      job_global_id.empty()
          ? std::nullopt
          : syncclient::ExtentForKeyValue((*db)->db(), kParentGlobalId, job_global_id, 100);
  // Having no extent is logged but is not an error here. The caller tells it apart from a database
  // that could not be opened and answers with an empty result.
  if (!extent) log::Errorf("Extent calculation failed");
  return extent;
}

// Writes by attribute name under the collection's schema, so col must be the collection the
// feature belongs to. The feature's values are created when it has none yet.
Status SetText(const model::Collection& col, pb::PBFeature& feature, std::string_view name,
               const std::string& value) {
  return model::SetValueForAttrName(col, *feature.mutable_values(), name, value);
}

}  // namespace

// The device's position wins and is returned as it is. The extent is worked out only without one,
// so a geometry collection that can't be opened goes unnoticed while the device knows where it is.
Result<geometry::PointGeometry> currentDeviceLocation(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const std::string& geometry_collection,
                                                      const std::string& job_global_id) {
  if (auto device = getCurrentLocationAsPointGeometry(env, state)) return *device;
  log::Debugf("Using map extent center for %v %v", geometry_collection, job_global_id);
  ASSIGN_OR_RETURN(const auto extent, getExtent(*state, geometry_collection, job_global_id));
  if (!extent) return NewEmptyResult("Unable to get extent");
  // The widening is equal on both sides and leaves the centre where it was: geometries from X 0 to
  // 100 give an extent from -100 to 200, and -100 + 0.5 * 300 is 50. The point keeps the extent's
  // Wkid because its coordinates are in that system.
  return geometry::PointGeometry{.X = extent->Xmin + 0.5 * (extent->Xmax - extent->Xmin),
                                 .Y = extent->Ymin + 0.5 * (extent->Ymax - extent->Ymin),
                                 .SpatialReference = {.Wkid = extent->SpatialReference.Wkid}};
}

StringResult GetSkogkulturOvrakontrollCollection(PlannerEnv&, const PlannerStatePtr& state,
                                                 const std::string& job_global_id,
                                                 const std::string& geometry_collection,
                                                 bool ongoing) {
  const auto setup =
      fieldcontrol::SetupForSkogkulturGeom(job_global_id, geometry_collection, ongoing);
  // Settled before the databases are asked for, so a measure without field control gets the empty
  // answer even when there are none.
  if (!setup) return {};
  const auto dbs = Dbs(*state);
  // Missing databases and an unknown collection both end in the error branch below, and so share
  // its message.
  Result<model::CollectionPtr> col =
      dbs ? (*dbs)->CollectionNamed(setup->ReportCollection) : dbs.error();
  if (!col) return NewStringResultErr(col.error(), "Could not find collection");
  return {.Success = (*col)->Name};
}

// The feature is found or made in report_collection, while its attachments come from the setup's
// own ReportCollection. The two must be the same collection, which they are when the caller passes
// on the name that GetSkogkulturOvrakontrollCollection gives for the same job, geometry collection
// and state.
ByteResult GetOrCreateSkogkulturOvrakontrollFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const std::string& job_global_id,
                                                    const std::string& geometry_collection,
                                                    const std::string& report_collection,
                                                    bool ongoing) {
  const auto setup =
      fieldcontrol::SetupForSkogkulturGeom(job_global_id, geometry_collection, ongoing);
  if (!setup) return {};
  const auto dbs = Dbs(*state);
  if (!dbs) return NewByteResultJustErr(dbs.error());
  // Finding no feature is still a success: Feature is then empty, while Coll gives the schema
  // needed to fill in a new one.
  const Result<syncfeatures::FoundFeature> found =
      syncfeatures::PBFeatureForGlobalIDParams(**dbs, setup->ReportGlobalID, report_collection);
  if (!found) return NewByteResultJustErr(found.error());
  pb::PBFeature feature;
  if (found->Feature) {
    feature = *found->Feature;
  } else {
    // The id comes from the setup and is not random, for instance "job-1_Planting_Ongoing". Once
    // the host has saved the feature, the next call therefore finds it above and does not make a
    // second report.
    Result<pb::PBFeature> made = syncfeatures::NewFeature(**dbs, report_collection,
                                                          {.TemplateName = setup->TemplateName,
                                                           .ClientId = state->clientId,
                                                           .CreatorName = GetFullName(env, state),
                                                           .Language = (*dbs)->Language(),
                                                           .GlobalId = setup->ReportGlobalID});
    if (!made) return NewByteResultJustErr(made.error());
    feature = *std::move(made);
    // Only a new report is given its job here; a stored one keeps the values it was saved with.
    if (const Status set = SetText(*found->Coll, feature, kParentGlobalId, job_global_id); !set) {
      return NewByteResultJustErr(set);
    }
  }
  // The answer must carry an edit config, so failing to get one fails the call even for a stored
  // report.
  const Result<pb::PBEditConfig> edit = EditConfig(env, state, "", geometry_collection, {});
  if (!edit) return NewByteResultErr(edit.error(), "Klarte ikke å hente EditConfig");
  *feature.mutable_editconfig() = *edit;

  // The organisation's settings name the collections to sync, so without them this step is
  // skipped. A failed sync costs only a warning, and the report is answered with whatever
  // attachments the listing below can find.
  if (state->orgConfig != nullptr) {
    if (const auto synced =
            syncattachments::SyncAttachments(**dbs, state->orgConfig->sync().collections(),
                                             setup->ReportCollection, setup->ReportGlobalID);
        !synced) {
      log::Warnf("Failed to sync attachments");
    }
  }
  // This refers into the feature itself, so filling it changes the answer. The parent id,
  // collection and permission to create are set even when nothing is attached, which tells the
  // host where a first attachment belongs.
  pb::PBAttachments& attachments = *feature.mutable_attachments();
  attachments.set_parentfeatureid(setup->ReportGlobalID);
  attachments.set_collection(setup->ReportCollection);
  attachments.set_cancreate(true);
  const Result<model::Attachments> listed =
      syncattachments::ListSlimAttachments(**dbs, setup->ReportCollection, setup->ReportGlobalID);
  if (!listed) return NewByteResultErr(listed.error(), "Klarte ikke å hente Attachments");
  // Only what identifies an attachment is copied: its collection, id and file name, not its
  // contents.
  for (const auto& attachment : *listed) {
    pb::PBAttachmentSlim& slim = *attachments.add_slimattachments();
    slim.set_collection(setup->ReportCollection);
    slim.set_globalid(attachment->GetGlobalID());
    slim.set_filename(attachment->GetFilename());
  }
  if (listed->empty()) {
    log::Infof("No attachmentSlims");
  } else {
    log::Infof("%v attachmentSlims", listed->size());
  }
  return NewByteResultProto(feature);
}

// Unlike a report, a count gets a random id, so each successful call gives another count. The
// geometry collection serves only to place the count when the device has no position.
ByteResult CreateSkogkulturOvrakontrollTellingFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                                      const std::string& job_global_id,
                                                      const std::string& geometry_collection,
                                                      const std::string& report_global_id,
                                                      const std::string& report_collection) {
  // The report collection "UMSluttrapportPlanting" gives "UMSluttrapportPlantingTelling".
  const std::string counts = report_collection + "Telling";
  const auto dbs = Dbs(*state);
  if (!dbs) return NewByteResultJustErr(dbs.error());
  Result<pb::PBFeature> made = syncfeatures::NewFeature(**dbs, counts,
                                                        {.TemplateName = "Telling",
                                                         .ClientId = state->clientId,
                                                         .CreatorName = GetFullName(env, state),
                                                         .Language = (*dbs)->Language(),
                                                         .GlobalId = crypto::NewUuid()});
  if (!made) return NewByteResultJustErr(made.error());
  pb::PBFeature feature = *std::move(made);
  const Result<model::CollectionPtr> col = (*dbs)->CollectionNamed(counts);
  if (!col) return NewByteResultJustErr(col.error());
  // The geometry written below is a point, which would not fit a collection of lines or polygons.
  // Such a collection is refused before any position is looked for.
  if ((*col)->GeometryType != pb::POINT) {
    const std::string bad =
        Sprintf("Bad config, col %v not using point geometry, unable to use gps location", counts);
    log::Errorf("%v", bad);
    return {.Failure = bad};
  }
  // Both links are needed: the job's id here, and the report's id next, without which the listing
  // would not find the count.
  if (const Status set = SetText(**col, feature, kParentGlobalId, job_global_id); !set) {
    return NewByteResultJustErr(set);
  }
  if (const Status set = SetText(**col, feature, kReportGlobalId, report_global_id); !set) {
    return NewByteResultJustErr(set);
  }
  const Result<pb::PBEditConfig> edit = EditConfig(env, state, "", counts, {});
  if (!edit) return NewByteResultErr(edit.error(), "Klarte ikke å hente EditConfig");

  // Without a position there is no count: a feature that lacks its geometry is not handed out.
  const Result<geometry::PointGeometry> position =
      currentDeviceLocation(env, state, geometry_collection, job_global_id);
  if (!position) {
    log::Warnf("Unable to get device location: %v", position.error());
    return NewByteResultJustErr(position.error());
  }
  // The geometry travels as JSON text inside the protobuf feature, so the point is encoded before
  // it is set.
  const Result<std::string> point = ToJson(*position);
  if (!point) {
    log::Warnf("Unable to marshal geo: %v", point.error());
    return NewByteResultJustErr(point.error());
  }
  // Known to be POINT after the check above, and so in agreement with the geometry set next.
  feature.set_geometrytype((*col)->GeometryType);
  feature.mutable_geometry()->set_geom(*point);
  *feature.mutable_editconfig() = *edit;
  return NewByteResultProto(feature);
}

ByteResult GetSkogkulturOvrakontrollTellingFeatures(PlannerEnv& env, const PlannerStatePtr& state,
                                                    const std::string& report_global_id,
                                                    const std::string& report_collection) {
  const std::string counts = report_collection + "Telling";
  const auto dbs = Dbs(*state);
  if (!dbs) return NewByteResultJustErr(dbs.error());
  const Result<syncfeatures::CollectionResult> found =
      syncfeatures::PBFeaturesForIndexedStringAttributeValue(**dbs, kReportGlobalId,
                                                             report_global_id, counts);
  if (!found) return NewByteResultJustErr(found.error());
  // Failing to get the edit config fails the listing, but the config is not added to the features:
  // they go out as they were found.
  if (const auto edit = EditConfig(env, state, "", counts, {}); !edit) {
    return NewByteResultErr(edit.error(), "Klarte ikke å hente EditConfig");
  }
  return NewByteResultProto(found->Features);
}

}  // namespace ovra::planner
