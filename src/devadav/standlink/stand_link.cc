/*
 * Finds the stand of the current job that holds a point and copies its id, type and number into a
 * registration. Both ways in, by the user's position and by a geometry, end in
 * trySetGeomValuesBasedOnGeometry(), where StandAt() picks the stand and Link() writes the values.
 * Link() also changes the current job that all holders of the environment share. Where no stand is
 * found, the collection decides whether that is an error.
 */
#include "devadav/standlink/stand_link.h"

#include <optional>
#include <string>

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "devadav/controlcounts/collections.h"
#include "devadav/jobs/attributes.h"
#include "devadav/location/location.h"
#include "devadav/session/session_records.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/encoding.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"

namespace ovra::standlink {
namespace {

using appstate::Snapshot;
using jobs::kGeomGlobalId;

constexpr std::string_view kStandNumber = "bestand_str";
constexpr std::string_view kGeomSubType = "_geomSubType";

// The outcome when no link can be made.
Status StrictOrNothing(const model::Collection& col) {
  if (controlcounts::RequiresStrictGpsForTelling(col.Name)) return StrictGpsError();
  return {};
}

// False also for a stand whose geometry is missing or no multipolygon, so that one bad row is
// logged and passed over instead of ending the search.
bool Contains(const model::DBGeometry& stand, const geometry::PointGeometry& point) {
  const geometry::Geometry* geom = stand.Geometry();
  const auto* polygons = geom ? geom->As<geometry::MultiPolygon>() : nullptr;
  if (!polygons) {
    log::Errorf("GGID Bad geometry type for %v: %v", stand.GlobalId,
                geom ? geom->TypeName() : "<nil>");
    return false;
  }
  // All polygons go into one set of rings before the test, instead of being tested one by one, so
  // that a hole given as a polygon of its own can exclude the point.
  const auto rings = geometry::NewAgsPolygonGeometryFromMultiGeom(*polygons);
  if (geometry::PolygonContainsPoint(rings, point)) return true;
  log::Debugf("GGID Point %v not in geom with id %v", point, stand.GlobalId);
  return false;
}

// The values of the first stand that contains the point and can be read.
std::optional<pb::PBValues> StandAt(const location::JobGeometries& stands,
                                    const geometry::PointGeometry& point) {
  for (const model::DBGeometry& row : stands.geometries) {
    if (!Contains(row, point)) continue;
    // The geometry row serves only to find the stand; its attributes are read from the database by
    // id. A failed read, or a feature that is not there, lets the search go on to the next row.
    auto stand = stands.database->db().GetFeatureForGlobalId(row.GlobalId);
    if (!stand) {
      log::Errorf("GGID Unable to get feature for %v: %v", row.GlobalId, stand.error());
    } else if (*stand) {
      return std::move((*stand)->Values);
    }
  }
  return std::nullopt;
}

// Fails only when the stand has no readable global id. An attribute that cannot be set is logged
// and the rest still goes on, so success does not prove that each value was written.
Status Link(const Snapshot& app, const model::Collection& stands, const pb::PBValues& stand,
            const model::Collection& col, pb::PBValues& values) {
  const auto copy = [&](std::string_view from, std::string_view to) {
    return model::SetValueForAttrName(col, values, to,
                                      model::StringValueForAttrNameNoErr(stands, stand, from));
  };
  // The number is optional on both sides, so each collection is asked for the field first.
  if (stands.FieldForName(kStandNumber) && col.FieldForName(kStandNumber)) {
    if (const Status set = copy(kStandNumber, kStandNumber); !set) {
      log::Warnf("Unable to set %v: %v", kStandNumber, set.error());
    }
  }

  ASSIGN_OR_RETURN(const std::string stand_id, model::GlobalIdFromValues(stands, stand),
                   "unable to get global id");
  // The current job takes the stand only once the registration has it. The session feature comes
  // after that, because it is given nothing but the snapshot and must find the new id there.
  if (const Status set = model::SetValueForAttrName(col, values, kGeomGlobalId, stand_id); !set) {
    log::Errorf("GGID Unable to set geomGlobalId for %v: %v", stands.Name, set.error());
  } else {
    log::Debugf("GGID Set geomGlobalId for %v to %v", stands.Name, stand_id);
    app.env().currentJob.SetGeomGlobalID(stand_id);
    sessionrecords::CreateAndUploadSessionFeature(app);
  }

  if (col.FieldForName(kGeomSubType)) {
    if (const Status set = copy(jobs::kStandType, kGeomSubType); !set) {
      log::Errorf("GGID Unable to set subType for %v: %v", stands.Name, set.error());
    }
  }
  return {};
}

}  // namespace

Error StrictGpsError() {
  return NewLocalizedError({
      .Norwegian = "Klarte ikke hente ut tiltak for din posisjon. Sikre at appen har tilgang til "
                   "GPS-tjenester og at du står i tiltaksområde når registreringen utføres.",
      .English = "Could not determine the action for your location. Make sure location services "
                 "are enabled in the app and that you are within the action area when performing "
                 "the registration.",
  });
}

Status trySetGeomGlobalIdBasedOnCurrentLocation(const Snapshot& app, const model::Collection& col,
                                                pb::PBFeature& feature) {
  // Tested here although the function called below does so too: that one succeeds without the
  // attribute, while a new feature of a strict collection has to be refused.
  if (!col.FieldForName(kGeomGlobalId)) {
    log::Debugf("GGID geomGlobalIdField not available");
    return StrictOrNothing(col);
  }
  // Comes before the position is asked for, so that a feature with a link succeeds even where
  // there is no position.
  if (!model::StringValueForAttrNameNoErr(col, feature.values(), kGeomGlobalId).empty()) {
    log::Debugf("GGID geomGlobalIdField already set");
    return {};
  }

  const Result<geometry::PointGeometry> position = location::getCurrentLocationAsPointGeometry(app);
  if (!position) {
    log::Errorf("GGID Unable to get current location as point geometry: %v", position.error());
    return StrictOrNothing(col);
  }
  log::Debugf("GGID Setting geomGlobalIdField based on current location %v", *position);
  // Whatever goes wrong in here, be it a missing job, unreadable geometries or no stand, is logged
  // and then replaced by the collection's own outcome. For a collection that is not strict, even a
  // failed read thus ends in success.
  const Status linked =
      trySetGeomValuesBasedOnGeometry(app, col, *position, *feature.mutable_values());
  if (linked) return {};
  log::Errorf("GGID Unable to set geomGlobalIdField based on current location: %v", linked.error());
  return StrictOrNothing(col);
}

Status trySetGeomGlobalIdBasedOnGeometry(const Snapshot& app, const model::Collection& col,
                                         const geometry::Geometry* geom, pb::PBValues& values) {
  // The attribute is looked for before the type of geometry, so an area saved to a collection
  // without the attribute is no error.
  if (!geom || !col.FieldForName(kGeomGlobalId)) return {};
  const auto* point = geom->As<geometry::Point>();
  if (!point) {
    const Error error = Errorf("non-point geometry: %T", *geom);
    log::Errorf("GGID Unable to set geom global id from %v", error);
    return error;
  }
  const Status linked =
      trySetGeomValuesBasedOnGeometry(app, col, geometry::NewAgsPointFromGeom(*point), values);
  if (!linked) log::Errorf("Unable to set geom global id based on geom bytes: %v", linked.error());
  return linked;
}

Status trySetGeomValuesBasedOnGeometry(const Snapshot& app, const model::Collection& col,
                                       const geometry::PointGeometry& point, pb::PBValues& values) {
  if (!col.FieldForName(kGeomGlobalId)) return {};
  // A copy, taken once, so that the geometries and the sub-collection used below belong to the
  // same job even if another thread opens a new one.
  const std::optional<appstate::CurrentJob> job = app.env().currentJob.Get();
  // One coordinate of exactly 0 is enough to count as no point: (0, 5) is refused as (0, 0) is.
  if (!job || point.X == 0 || point.Y == 0) return Errorf("no current job or no point");
  ASSIGN_OR_RETURN(const auto stands, location::GeometriesOfJob(app, *job),
                   "unable to get geometries");

  const std::optional<pb::PBValues> stand = StandAt(stands, point);
  if (!stand) {
    log::Debugf("GGID No intersecting geometries found for %v", job->SubCollection);
    return StrictOrNothing(col);
  }
  // The stand's values can only be read by name through the collection they came from, which is
  // the job's sub-collection.
  ASSIGN_OR_RETURN(const auto stands_col, app.SyncDbs()->CollectionNamed(job->SubCollection));
  return Link(app, *stands_col, *stand, col, values);
}

}  // namespace ovra::standlink
