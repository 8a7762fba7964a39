// Links a registration to the stand of the current job that it was made in, by setting its
// "_geomGlobalId" and, where it has them, "_geomSubType" and "bestand_str". That stand also becomes
// the current job's. Storing the registration is up to the caller. Log lines about it begin with
// "GGID". Any thread may call these.
//
// A collection is strict when controlcounts::RequiresStrictGpsForTelling() says so.
#pragma once

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::standlink {

// The LocalizedError that asks the user to turn on GPS and to stand inside the work area.
Error StrictGpsError();

// For a new feature, by where the user is; a link that it has already is kept. When none can be
// made, a strict collection gets StrictGpsError() and any other succeeds.
Status trySetGeomGlobalIdBasedOnCurrentLocation(const appstate::Snapshot& app,
                                                const model::Collection& col,
                                                pb::PBFeature& feature);

// For a feature that is being saved, by its geometry, which must be a point or null. Both succeed
// without a link when the collection has no such attribute, and when the point lies in no stand
// and the collection is not strict. Of overlapping stands the first is taken.
Status trySetGeomGlobalIdBasedOnGeometry(const appstate::Snapshot& app,
                                         const model::Collection& col,
                                         const geometry::Geometry* geom, pb::PBValues& values);
Status trySetGeomValuesBasedOnGeometry(const appstate::Snapshot& app, const model::Collection& col,
                                       const geometry::PointGeometry& point, pb::PBValues& values);

}  // namespace ovra::standlink
