/*
 * Looks up the features of one order in a synced collection and derives a logging type from them.
 * featuresForCollection finds the database, its collection and the rows indexed under the head id,
 * and passes failures back as errors. loggingTypeFromActions calls it for the collection named by
 * the organisation's config, picks the feature with the largest area and maps two of its
 * attributes to a number.
 */
#include "planner/featurereads/featurereads.h"

#include <cmath>

#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

Result<OrderFeatures> featuresForCollection(PlannerEnv&, const PlannerStatePtr& state,
                                            std::string_view collection, std::string_view head_id) {
  if (state->syncDbs == nullptr) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(const auto db, state->syncDbs->GetSyncDb(collection));
  ASSIGN_OR_RETURN(model::CollectionPtr col, db->db().GetTheCollection());
  // Keeps the promise that Coll is never null, on which loggingTypeFromActions relies when it
  // dereferences it unchecked.
  if (col == nullptr) return Errorf("unable to get collection for %v", collection);
  // Rows of no order may carry an empty id, and an order without one has none of them.
  if (head_id.empty()) return OrderFeatures{std::move(col), {}};
  ASSIGN_OR_RETURN(model::DBFeatures features,
                   db->db().GetFeaturesByIndexedAttribute(Context(), "_headId", Value(head_id)));
  return OrderFeatures{std::move(col), std::move(features)};
}

int64_t loggingTypeFromActions(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view head_id) {
  const std::string collection = orgconfig::CollectionNameTommerdrift(state->orgConfig.get());
  const Result<OrderFeatures> order = featuresForCollection(env, state, collection, head_id);
  if (!order) {
    // A failed read is logged and then gives the same 0 as an order without features, so callers
    // cannot tell the two apart.
    log::Warnf("Unable to get features for %v: %v", collection, order.error());
    return 0;
  }
  if (order->Features.empty()) return 0;
  // Strictly larger wins, from 0, so the first of equal areas stays and empty areas never count.
  double largest = 0;
  const model::DBFeature* chosen = nullptr;
  for (const model::DBFeature& feature : order->Features) {
    const geometry::Geometry* geom = feature.Geometry.Geometry();
    if (geom == nullptr) continue;
    // The absolute value keeps a negative area from losing to the starting 0.
    const double area = std::abs(geometry::AreaFromGeomT(*geom));
    if (area > largest) {
      largest = area;
      // Points into order->Features, so that list must not change while chosen is in use.
      chosen = &feature;
    }
  }
  // Both stay empty when no feature has an area, and the result is then 1, not 0.
  std::string hogstform;
  std::string foryngelsesmetode;
  if (chosen != nullptr) {
    hogstform = model::StringValueForAttrNameNoErr(*order->Coll, chosen->Values, "hogstform");
    foryngelsesmetode =
        model::StringValueForAttrNameNoErr(*order->Coll, chosen->Values, "foryngelsesmetode");
  }
  // Tested first, so a feature that has both "Tynning" and "Omdisponering" gives 2.
  if (hogstform == "Tynning") {
    log::Debugf("Logging type is '2' (tynning)");
    return 2;
  }
  if (foryngelsesmetode == "Omdisponering") {
    log::Debugf("Logging type is '4' (omdisponering)");
    return 4;
  }
  log::Debugf("Logging type is '1' (foryngelseshogst)");
  return 1;
}

}  // namespace ovra::planner
