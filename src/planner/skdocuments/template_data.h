// The data behind the forest-owner contract of a silviculture job, and behind the contract-style
// document of one of its measure collections: the job's values, its measures grouped by
// collection and type, the plant totals, a planting table and an estimated price per measure, and
// the map cut-outs stored on the job with links to the parking places inside them. The map is
// rendered with the organisation's Mustache template.
//
// Nothing here stops a document: what cannot be read is logged and left out. Any thread may call
// these; they read the sync databases and the organisation configuration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"
#include "sync/features/indexed.h"

namespace ovra::planner {

// The measures of a group share a collection and a value of its type-id field; the group's key in
// the data map is the two joined.
struct ReportFeatureCollection {
  ValueList Features;
  std::string Collection;
  std::string TypeIdField;
};

struct ReportFeatures {
  std::vector<ReportFeatureCollection> groups;

  // Appends to the group of that collection and type, opened at the end when there is none.
  void Adding(ValueMap feature, std::string_view collection, std::string_view type_id);
};

// "kr 5000.00", "kr 400.00 pr time" and so on by the collection's name and the measure's price
// model; "Se oppdragsdetaljer" where no rule fits.
std::string renderEstimatedTotalPrice(const model::Collection& col, const pb::PBValues& values);

// For a measure of a collection whose name ends in "PPlantingGeom": "is_supplementary_planting"
// and "plantingTable" (rows of label and value). Others are left as they are.
void addGeomValuesSetByCodeGeneratedStuff(const model::Collection& col,
                                          const pb::PBSlimFeature& geometry, ValueMap& map);

// A map cut-out stored on the job, and its place (from 1) among the names of the job's cut-outs.
struct StoredCutout {
  size_t position = 0;
  pb::PBGeoJpg image;
};

// The job's cut-outs in the order of their names; with a measure collection, only those tagged
// for it or not tagged at all. What cannot be read is logged and left out.
std::vector<StoredCutout> storedCutouts(const PlannerStatePtr& state, std::string_view global_id,
                                        std::string_view job_collection,
                                        std::string_view geom_collection);

// The job's point registrations, with a measure collection only those that refer to it; none,
// logged, when they cannot be read.
std::optional<syncfeatures::CollectionResult> pointRegistrations(const PlannerStatePtr& state,
                                                                 std::string_view global_id,
                                                                 std::string_view geom_collection);

// The links to the parking places among `points` that lie inside the image, as "lat", "lon" and
// "comment" maps in the order of the points.
ValueList parkingLinks(const pb::PBFeatures* points, const model::Collection* points_col,
                       const pb::PBGeoJpg& image);

// The cut-outs stored on the job, each "b64" with its caption and links. With a measure
// collection, only images tagged for it (or untagged) and links to its parking places.
ValueList geoJpgs(PlannerEnv& env, const PlannerStatePtr& state, std::string_view global_id,
                  std::string_view job_collection, std::string_view geom_collection,
                  const pb::PBFeatures* points, const model::Collection* points_col);

// The whole data map, readied for the template. `job` may be absent; an empty `geom_collection`
// takes the measures of every measure collection of the job.
ValueMap skFeatureDataMap(PlannerEnv& env, const PlannerStatePtr& state, std::string_view global_id,
                          std::string_view job_collection, std::string_view geom_collection,
                          std::string_view watermark, std::string_view language,
                          const pb::PBFeature* job);

// The data map rendered into `template_text`, with HTML escaping.
Result<std::string> _renderSkFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                     std::string_view global_id, std::string_view job_collection,
                                     std::string_view geom_collection,
                                     std::string_view template_text, std::string_view watermark,
                                     std::string_view language, const pb::PBFeature* job);

}  // namespace ovra::planner
