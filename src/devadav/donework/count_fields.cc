/*
 * Computes the count attributes of done work from its geometry and the control counts registered
 * for its stand. Both ways in meet in `updateDoneWorkControlCountFieldsForContext`: one starts
 * from a done work feature in hand, the other from a saved count, whose done work is loaded,
 * updated and stored again. The steps run in a fixed order, since the number missing needs the
 * number required, and the organisation's own fields come last. They all write into the caller's
 * feature. Throughout, a done work and its stand share one global id, which is how each is found
 * from the other.
 */
#include "devadav/donework/count_fields.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/controlcounts/registered.h"
#include "devadav/controlcounts/required.h"
#include "devadav/donework/done_work.h"
#include "devadav/donework/from_counts.h"
#include "devadav/jobs/attributes.h"
#include "devadav/jobs/company.h"
#include "devadav/jobs/job_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/geometries.h"
#include "sync/features/lookup.h"

namespace ovra::donework {
namespace {

using appstate::Snapshot;

// The mean is written to done work under the first name; the second is read from each count.
constexpr std::string_view kAverageHeight = "avg_height_cleared_trees_Decimal2";
constexpr std::string_view kCountedHeight = "height_cleared_trees_Decimal2";

// Where the stand of a piece of done work is found.
struct JobPart {
  // Views only: the strings behind them must outlive the `JobPart`.
  std::string_view job_global_id;
  std::string_view geom_collection;
};

std::string SubTypeOfStand(const Snapshot& app, std::string_view geom_collection,
                           std::string_view global_id) {
  // Dereferences the databases unchecked, so a caller must have made sure of them, as
  // `updateDoneWorkControlCountFieldsForContext` does with RequireSyncDbs. A failed lookup does
  // not stop the calculation, which goes on with an empty sub type.
  const Result<std::string> sub_type =
      syncfeatures::StringValue(*app.SyncDbs(), global_id, geom_collection, jobs::kStandType);
  if (!sub_type) log::Warnf("Unable to get _type from geom: %v", sub_type.error());
  return sub_type.value_or("");
}

// Answers the number that it set.
Result<int64_t> setRequiredControlCountsFieldsForDoneWork(const Snapshot& app,
                                                          const model::Collection& col,
                                                          pb::PBFeature& feature,
                                                          std::string_view geom_collection) {
  // A done work collection without this field fails the whole update, whereas one without the
  // missing-counts or mean-height field just skips that step.
  if (!col.FieldForName(kRequiredControlCounts)) {
    return Errorf("requiredControlCounts field not set");
  }
  const std::optional<geometry::Geometry> geom = model::Geometry(feature.geometry());
  if (!geom) return Errorf("geometry not set");
  const auto* polygons = geom->As<geometry::MultiPolygon>();
  if (!polygons) return Errorf("geometry is not a multipolygon, but a %T", *geom);

  // The done work's own id is used to look up the stand in `geom_collection`.
  const std::string global_id = model::GlobalIdFromValuesNoErr(col, feature.values());
  // `CurrentSource` hands over the values of the feature in hand, which may not be stored yet. The
  // area goes in as decares, of 1000 square metres each.
  const int64_t required = controlcounts::numCountsRequiredForGeomWithCurrentSource(
      app, geom_collection, SubTypeOfStand(app, geom_collection, global_id), global_id,
      controlcounts::CurrentSource{col, feature.values()}, controlcounts::Decares(*polygons));
  log::Debugf("Required counts for %v of area %v is %v", col.Name, geometry::Area(*polygons),
              required);
  RETURN_IF_ERROR(
      model::SetValueForAttrName(col, *feature.mutable_values(), kRequiredControlCounts, required));
  return required;
}

Status setMissingControlCountsForDoneWork(const Snapshot& app, const model::Collection& col,
                                          pb::PBValues& values, const JobPart& part,
                                          int64_t required) {
  if (!col.FieldForName(kMissingControlCounts)) return {};
  ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(col, values),
                   "DW missing global id");
  ASSIGN_OR_RETURN(const int64_t registered,
                   controlcounts::numRegisteredControlCounts(app, part.job_global_id,
                                                             part.geom_collection, global_id),
                   "unable to get num registered control counts");
  // Never below zero: 5 required and 3 registered leave 2 missing, while 3 required and 5
  // registered leave 0.
  const int64_t missing = required > registered ? required - registered : 0;
  log::Debugf(
      "For geom global id %v, there has been registered %v counts, but %v is required. Missing %v",
      global_id, registered, required, missing);
  return model::SetValueForAttrName(col, values, kMissingControlCounts, missing);
}

// A count's height, 0 when it has none that reads as a number. One given as a number keeps its
// decimals: read as text, 2.5 would be "2".
double CountedHeight(const model::Collection& col, const pb::PBValues& values) {
  const Result<std::optional<double>> height =
      model::DoubleValueForAttrName(col, values, kCountedHeight);
  // Two layers are unwrapped: a failed read and a missing value both become 0, which `MeanHeight`
  // leaves out.
  return height ? height->value_or(0) : 0;
}

// None when no count of the stand has a height.
std::optional<double> MeanHeight(const syncfeatures::CollectionResult& counts,
                                 std::string_view geom_global_id) {
  // `Coll` must be set. It describes the attributes of the counts, not those of the done work.
  const model::Collection& col = *counts.Coll;
  double sum = 0;
  int measured = 0;
  for (const pb::PBSlimFeature& count : counts.Features.features()) {
    const pb::PBValues& values = count.values();
    // The features are those of the whole job, so the counts of its other stands are passed over
    // here.
    if (model::StringValueForAttrNameNoErr(col, values, jobs::kGeomGlobalId) != geom_global_id) {
      continue;
    }
    const double height = CountedHeight(col, values);
    // Zero, negative and non-finite heights count neither in the sum nor in the number: 2.5, 0 and
    // 3.5 give 6 / 2 = 3, not 6 / 3 = 2. A single infinity would otherwise spoil the mean.
    if (height > 0 && std::isfinite(height)) {
      sum += height;
      ++measured;
    }
  }
  if (measured == 0) return std::nullopt;
  return sum / measured;
}

Status setAvgHeightClearedTreesForDoneWorkWithContext(const Snapshot& app,
                                                      const model::Collection& col,
                                                      pb::PBValues& values, const JobPart& part) {
  if (!col.FieldForName(kAverageHeight)) return {};
  ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(col, values),
                   "unable to get globalId from DoneWork");
  // Counts that lie in no stand have an empty stand id too, and would be taken for this one's.
  if (global_id.empty()) {
    log::Debugf("No mean height for done work in %v without a global id", col.Name);
    return {};
  }

  // The name of the count collection is built from that of the stands. With a prefix "X_", the
  // stands "X_PAbcGeom" lose "X_P" and "Geom", and "Abc" becomes "X_AbcTelling". The prefix comes
  // from the done work's collection, so both collections must belong to the same company.
  const std::string prefix = jobs::ForestCompanyPrefix(col.Name);
  const std::string_view torso =
      text::TrimSuffix(text::TrimPrefix(part.geom_collection, prefix + "P"), "Geom");
  const std::string count_collection = text::Concat({prefix, torso, "Telling"});
  const auto counts = jobs::FeaturesOfJob(app, part.job_global_id, count_collection);
  // Counts that cannot be fetched are no error to the caller; the attribute keeps the value it
  // had, as it does below when no height is found.
  if (!counts) {
    log::Warnf("Unable to fetch tellings from %v: %v", count_collection, counts.error());
    return {};
  }

  const std::optional<double> mean = MeanHeight(*counts, global_id);
  if (!mean) {
    log::Debugf("No height values found for geomGlobalId %v", global_id);
    return {};
  }
  // Written as text with two decimals: heights of 2.5, 3 and 3 have the mean 2.8333 and give
  // "2.83".
  return model::SetValueForAttrName(col, values, kAverageHeight, Sprintf("%.2f", *mean));
}

bool DoneWorkIsComputedFrom(const Snapshot& app, const std::string& collection) {
  // A configuration that cannot be had becomes null and so answers false: without it nothing is
  // recalculated.
  const orgconfig::ConfigPtr config = jobs::orgConfig(app, collection).value_or(nullptr);
  return config && std::ranges::any_of(config->doneworkfromcounts(), [&](const auto& entry) {
           return entry.countcollection() == collection;
         });
}

std::optional<pb::PBFeature> StoredFeature(const Snapshot& app, std::string_view collection,
                                           std::string_view global_id) {
  // No databases, a failed lookup and an unknown id all look the same to the caller, who only
  // learns that there is no feature.
  if (!app.SyncDbs()) return std::nullopt;
  auto found = syncfeatures::PBFeatureForGlobalIDParams(*app.SyncDbs(), global_id, collection);
  if (!found) return std::nullopt;
  return std::move(found->Feature);
}

Status saveRecalculatedDoneWork(const Snapshot& app, std::string_view collection,
                                std::string_view global_id, const pb::PBFeature& feature) {
  // Checked before the database is touched, because the write below takes the geometry along with
  // the values. `geom` has to live until that call returns, as only its address is passed.
  if (!feature.has_geometry()) {
    return Errorf("geometry missing for %s in %s", global_id, collection);
  }
  const std::optional<geometry::Geometry> geom = model::Geometry(feature.geometry());
  if (!geom) return Errorf("invalid or empty geometry for %s in %s", global_id, collection);
  ASSIGN_OR_RETURN(const auto client, app.GetSyncDb(collection), "get db for %s", collection);
  RETURN_IF_ERROR(client->db().InsertOrUpdateGeometry({}, global_id, feature.values(), &*geom,
                                                      app.login().ClientID));
  return {};
}

// Done work names its own job and job type. The current job may be another one by now, or the
// overview map's, which names none: its counts and rules would be written into this one.
std::pair<std::string, std::string> JobOfDoneWork(const Snapshot& app, std::string_view collection,
                                                  const pb::PBValues& values,
                                                  const appstate::CurrentJob& current) {
  const Result<model::CollectionPtr> col =
      app.SyncDbs() ? app.SyncDbs()->CollectionNamed(collection) : Errorf("no databases");
  if (col) {
    std::string job_id = model::StringValueForAttrNameNoErr(**col, values, jobs::kParentGlobalId);
    std::string stands = model::StringValueForAttrNameNoErr(**col, values, jobs::kSubCollection);
    // Both or neither: a job from the done work paired with the current job's stands would look
    // for counts in the wrong place. Without databases or a known collection, the current job is
    // used as well.
    if (!job_id.empty() && !stands.empty()) return {std::move(job_id), std::move(stands)};
  }
  return {current.GlobalID, current.SubCollection};
}

}  // namespace

Status updateDoneWorkControlCountFields(const Snapshot& app, std::string_view collection,
                                        pb::PBFeature& feature) {
  const std::optional<appstate::CurrentJob> current = app.env().currentJob.Get();
  // `DoneWorkCollection` gives the done work collection that goes with a name, so a name that it
  // returns unchanged is itself done work.
  if (!current || collection != DoneWorkCollection(collection)) return {};
  // The pair owns its strings, which keeps the views passed on below valid.
  const auto [job_id, stands] = JobOfDoneWork(app, collection, feature.values(), *current);
  if (job_id.empty() || stands.empty()) return {};
  return updateDoneWorkControlCountFieldsForContext(app, collection, feature, job_id, stands);
}

Status updateDoneWorkControlCountFieldsForContext(const Snapshot& app, std::string_view collection,
                                                  pb::PBFeature& feature,
                                                  std::string_view job_global_id,
                                                  std::string_view geom_collection) {
  // Tested again because the recalculation below calls this directly, without passing through the
  // function above.
  if (collection != DoneWorkCollection(collection)) return {};
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(collection));
  const JobPart part = {job_global_id, geom_collection};
  // Refers into the caller's feature. When a later step fails, the fields set before it stay
  // changed, so a feature must not be stored after an error.
  pb::PBValues& values = *feature.mutable_values();

  // Comes first, since the number missing is worked out from its result. An error in either of
  // these two steps ends the update.
  ASSIGN_OR_RETURN(const int64_t required,
                   setRequiredControlCountsFieldsForDoneWork(app, *col, feature, geom_collection));
  RETURN_IF_ERROR(setMissingControlCountsForDoneWork(app, *col, values, part, required));
  // The mean height is an extra: its failure is logged, and the organisation's fields are still
  // computed.
  if (const Status set = setAvgHeightClearedTreesForDoneWorkWithContext(app, *col, values, part);
      !set) {
    log::Warnf("Unable to set average height of cleared trees: %v", set.error());
  }
  // Runs last so that the values set above are already in `values`.
  return setDoneWorkFieldsBasedOnCounts(app, *col, values, job_global_id, geom_collection);
}

void recalculateDoneWorkIfCountCollection(const Snapshot& app, const model::Collection& col,
                                          const pb::PBValues& saved) {
  // Comes first, so that a save in any other collection ends here, before attributes are read or
  // done work is looked up.
  if (!DoneWorkIsComputedFrom(app, col.Name)) return;
  const std::string job_id = model::StringValueForAttrNameNoErr(col, saved, jobs::kParentGlobalId);
  // The stand's id, which is also the id of the done work to load further down.
  const std::string stand_id = model::StringValueForAttrNameNoErr(col, saved, jobs::kGeomGlobalId);
  if (job_id.empty() || stand_id.empty()) {
    return log::Debugf("DWFC recalculate: missing parentGlobalId or geomGlobalId in %s", col.Name);
  }
  const std::string stands = controlcounts::subCollectionFromCountCollection(col.Name);
  if (stands.empty()) {
    return log::Debugf("DWFC recalculate: could not derive subCollection from %s", col.Name);
  }

  // The count names its stand but not the done work's collection, which is derived from the
  // count's own.
  const std::string collection = DoneWorkCollection(col.Name);
  std::optional<pb::PBFeature> done_work = StoredFeature(app, collection, stand_id);
  // Done work that does not exist yet is not created here.
  if (!done_work) {
    return log::Debugf("DWFC recalculate: EHDoneWork %s not found in %s", stand_id, collection);
  }
  // Job and stands come from the count itself, so this works whichever job is current, or with
  // none.
  const Status updated =
      updateDoneWorkControlCountFieldsForContext(app, collection, *done_work, job_id, stands);
  // Returning here keeps a half-updated feature out of the database, where the earlier values
  // stay.
  if (!updated) {
    return log::Warnf("DWFC recalculate: calculation failed for %s: %v", stand_id, updated.error());
  }
  const Status stored = saveRecalculatedDoneWork(app, collection, stand_id, *done_work);
  if (!stored) {
    return log::Warnf("DWFC recalculate: failed to save %s: %v", stand_id, stored.error());
  }
  log::Debugf("DWFC recalculate: successfully updated EHDoneWork %s from %s", stand_id, col.Name);
}

}  // namespace ovra::donework
