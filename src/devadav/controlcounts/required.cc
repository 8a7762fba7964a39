/*
 * Joins the counting rules and the waivers with the organisation's configuration, which is fetched
 * by the stand collection. A configuration takes part when it has control count rules, and then
 * replaces the built-in ones. The combined question asks for a waiver first and computes a number
 * when there is none.
 */
#include "devadav/controlcounts/required.h"

#include <cmath>

#include "devadav/controlcounts/rules.h"
#include "devadav/jobs/company.h"
#include "model/messages/areas.h"
#include "sync/features/lookup.h"

namespace ovra::controlcounts {
namespace {

// A stand that is wound the other way round has a negative area, and would need no counts.
double ToDecares(double square_metres) { return std::abs(square_metres) / 1000; }

// Null unless it can be read and has rules for control counts.
orgconfig::ConfigPtr ConfigWithRules(const appstate::Snapshot& app, std::string_view collection) {
  // A failed read is folded into the same null as a missing configuration, so callers have one
  // case to handle.
  const orgconfig::ConfigPtr config = jobs::orgConfig(app, collection).value_or(nullptr);
  return config && config->has_controlcountrules() ? config : nullptr;
}

}  // namespace

// Both 15000 and -15000 square metres give 15 decares.
double Decares(const geometry::MultiPolygon& stand) { return ToDecares(geometry::Area(stand)); }
double Decares(const pb::PBSlimFeature& stand) { return ToDecares(model::Area(stand)); }

int64_t numCountsRequired(const appstate::Snapshot& app, std::string_view geom_collection,
                          std::string_view sub_type, double area) {
  const orgconfig::ConfigPtr config = ConfigWithRules(app, geom_collection);
  // Configured rules are used whole: where they give no answer the result is 0, not the built-in
  // number.
  return config ? Calculate(config->controlcountrules(), geom_collection, sub_type, area)
                : NumCountsRequired(geom_collection, sub_type, area);
}

bool controlCountsWaived(const appstate::Snapshot& app, std::string_view geom_collection,
                         std::string_view geom_global_id,
                         const std::optional<CurrentSource>& current) {
  // The databases are asked for inside the lookup, so lacking them is an error of the lookup and
  // not of this function, which has no way to return one.
  const auto lookup = [&](std::string_view global_id,
                          std::string_view collection) -> Result<syncfeatures::FoundFeature> {
    ASSIGN_OR_RETURN(const auto dbs, app.RequireSyncDbs());
    return syncfeatures::PBFeatureForGlobalID(*dbs, global_id, collection);
  };
  const orgconfig::ConfigPtr config = ConfigWithRules(app, geom_collection);
  return config &&
         controlCountsWaivedForConfig(*config, geom_collection, geom_global_id, current, lookup);
}

int64_t numCountsRequiredForGeomWithCurrentSource(
    const appstate::Snapshot& app, std::string_view geom_collection, std::string_view sub_type,
    std::string_view geom_global_id, const std::optional<CurrentSource>& current, double area) {
  if (controlCountsWaived(app, geom_collection, geom_global_id, current)) return 0;
  return numCountsRequired(app, geom_collection, sub_type, area);
}

}  // namespace ovra::controlcounts
