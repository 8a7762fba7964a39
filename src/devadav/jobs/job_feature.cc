/*
 * Loads a job and its children from the local databases into one value, and sums over the
 * children. ReadJobFeature() looks up the job by its global id and leaves the children to
 * FeaturesOfJob(), which finds them by the parent id they carry. The sums then use only what was
 * loaded, without going back to the databases.
 */
#include "devadav/jobs/job_feature.h"

#include "base/language/language.h"
#include "base/log/log.h"
#include "devadav/jobs/attributes.h"
#include "geo/geometry/geometry.h"
#include "model/messages/areas.h"
#include "model/messages/features.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"

namespace ovra::jobs {

double JobFeature::Area() const {
  constexpr double kSquareMetresPerDecare = 1000;
  double total = 0;
  for (const pb::PBSlimFeature& child : ChildFeatures.features()) {
    const double area = model::Area(child);
    log::Debugf("Job feature %v in %v has area %v", child.geometry().globalid(), ChildColl->Name,
                area);
    // One NaN would turn the whole total into NaN, so such a child is logged and skipped.
    if (geometry::CountableArea(area, "job feature")) total += area;
  }
  // Nothing is rounded: 10499 square metres give 10.499 decares.
  return total / kSquareMetresPerDecare;
}

int64_t JobFeature::SumIntField(std::string_view attribute) const {
  // Takes in all the children, including those whose area Area() skips.
  return model::SumIntForAttrName(ChildFeatures, attribute);
}

Result<JobFeature> ReadJobFeature(const appstate::Snapshot& app, std::string_view global_id,
                                  std::string_view collection, std::string_view child_collection) {
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  // A job that is not stored is no error and leaves ParentFeature empty; a child collection that
  // is not here fails the whole read below.
  ASSIGN_OR_RETURN(auto job, syncfeatures::PBFeatureForGlobalIDParams(
                                 *dbs, global_id, collection, {.Language = language::Current()}));
  ASSIGN_OR_RETURN(auto children, FeaturesOfJob(app, global_id, child_collection));
  return JobFeature{.RootColl = std::move(job.Coll),
                    .ChildColl = std::move(children.Coll),
                    .ParentFeature = std::move(job.Feature),
                    .ChildFeatures = std::move(children.Features)};
}

Result<syncfeatures::CollectionResult> FeaturesOfJob(const appstate::Snapshot& app,
                                                     std::string_view job_global_id,
                                                     std::string_view child_collection) {
  ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
  return syncfeatures::PBFeaturesForIndexedStringAttributeValue(*dbs, kParentGlobalId,
                                                                job_global_id, child_collection);
}

}  // namespace ovra::jobs
