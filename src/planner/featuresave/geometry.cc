/*
 * Turns the geometry a host sends into a shape with WKB bytes, and keeps a measure from being
 * moved onto another one of the same job. handleGeometryStuff comes first, since the shape it
 * returns is what the duplicate check compares with the stored feature and its siblings. The first
 * edits the message it is given; the second only reads. The check takes no lock itself, so its
 * caller must keep other saves of the job out until the write is done.
 */
#include "planner/featuresave/geometry.h"

#include <cmath>

#include "base/error/kinds.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/wkb.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"
#include "planner/jobrules/job_rules.h"
#include "planner/jobrules/silviculture.h"
#include "sync/features/indexed.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

// Tenths of the area are hundredths of a decare: 1234 becomes 123.4, rounds to 123 and gives 1.23.
// The sign is dropped because a ring's direction can make an area negative.
double DecaresOf(double square_metres) { return std::round(std::abs(square_metres) / 10) / 100; }

Result<std::optional<geometry::Geometry>> handleGeometryStuff(const PlannerState& state,
                                                              pb::PBSlimFeature& feature,
                                                              const model::Collection& col) {
  // Leaves the area values in the message as they came.
  if (!feature.has_geometry() || feature.geometry().geom().empty()) return std::nullopt;
  pb::PBGeometry& message = *feature.mutable_geometry();
  std::optional<geometry::Geometry> geom;
  double area = 0;
  // The message does not say which format it holds, so WKB is tried first and anything that fails
  // to parse is read as ArcGIS JSON.
  if (Result<geometry::Geometry> wkb = geometry::UnmarshalWkb(message.geom()); wkb) {
    area = geometry::AreaFromGeomT(*wkb);
    geom = *std::move(wkb);
  } else {
    Result<geometry::EncodedGeometry> ags = geometry::AgsJsonToGeomBytes(message.geom());
    // Has to be tested before the general failure, because an empty point also arrives as an
    // error.
    if (!ags && ags.error().As<EmptyResult>() != nullptr) {
      // An empty point, as the map client writes one, is saved as no shape.
      message.clear_geom();
      return std::nullopt;
    }
    if (!ags) {
      return Errorf("unable to convert from ags to geom for %s: %v", message.globalid(),
                    ags.error().text());
    }
    area = ags->area;
    message.set_geom(std::move(ags->wkb));
    geom = std::move(ags->geom);
  }
  // Runs for both formats: a 50 by 15 metre polygon has 750 square metres and is stamped as 0.75.
  if (col.GeometryType == pb::POLYGON) {
    setSkogkulturGeoStuff(state, col, *feature.mutable_values(), DecaresOf(area));
  }
  return geom;
}

// Goes from the feature's own data to its stored copy and only then to the siblings, so a save
// that keeps its shape never loads the other measures.
Status rejectDuplicateSkogkulturSiblingGeometry(const PlannerState& state, const store::Reader& db,
                                                const model::Collection& col,
                                                const pb::PBValues& values,
                                                const geometry::Geometry* geom) {
  if (geom == nullptr) return {};
  if (!PlannerCollectionHasFeature(state, col.Name, kSkogkulturGeomFeature)) return {};
  const std::string parent = SkogkulturParentCollection(state);
  if (parent.empty()) return {};
  const auto* child = SkogkulturChildEntry(state, parent, col.Name);
  if (child == nullptr) return {};
  // Names the field that holds the parent's id. Siblings are the features of this same collection
  // with an equal value there.
  const std::string& field = child->referencefield();
  ASSIGN_OR_RETURN(const std::optional<std::string> reference,
                   model::StringValueForAttrName(col, values, field),
                   "unable to get %v from feature in %v", field, col.Name);
  if (!reference || reference->empty()) return {};
  ASSIGN_OR_RETURN(const std::string global_id, model::GlobalIdFromValues(col, values),
                   "unable to get globalId from feature in %v", col.Name);
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored,
                   db.GetFeatureForGlobalId(global_id), "unable to get existing feature %v from %v",
                   global_id, col.Name);
  // Only a move of a shape already stored is checked, so a new measure and one stored without a
  // shape both pass.
  if (!stored || stored->Geometry.Geometry() == nullptr) return {};
  // Lets measures that already share a shape still have their other values saved.
  if (geometry::Equals(stored->Geometry.Geometry(), geom)) return {};
  if (state.syncDbs == nullptr) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(const syncfeatures::CollectionResult siblings,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(*state.syncDbs, field,
                                                                          *reference, col.Name),
                   "unable to get siblings for %v=%v in %v", field, *reference, col.Name);
  for (const pb::PBSlimFeature& sibling : siblings.Features.features()) {
    const std::string sibling_id = model::GlobalIdFromValuesNoErr(col, sibling.values());
    // The lookup can also return the measure itself, as its stored copy may have the same parent.
    if (sibling_id.empty() || sibling_id == global_id) continue;
    const std::optional<geometry::Geometry> sibling_geom = model::Geometry(sibling.geometry());
    if (!sibling_geom) continue;
    // Compares exactly, without tolerance: a corner moved by 1e-6 makes another geometry.
    if (geometry::Equals(&*sibling_geom, geom)) {
      return Errorf(
          "geometrien er lik et annet tiltak på samme ordre. Lagring stoppet for %v i %v fordi "
          "geometrien er identisk med søskentiltak %v under parent %v",
          global_id, col.Name, sibling_id, *reference);
    }
  }
  return {};
}

}  // namespace ovra::planner
