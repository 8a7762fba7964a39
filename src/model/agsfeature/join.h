// Joins polyline pieces whose ends meet, so that a track log is drawn as a few long lines.
#pragma once

#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"

namespace ovra::model {

// Joins in up to `max_passes` passes; with none the list stays as it is. A joined line keeps the
// attributes of its piece that came first in the list. Pieces without a first point are dropped.
PolylineFeatures Joined(PolylineFeatures features, int max_passes = 0);

// Adds the piece to the first feature whose first path it continues, if there is one. The piece's
// other paths are added to that feature's paths.
bool ConsecutiveJoin(PolylineFeatures& features, const geometry::PolylineGeometry& piece);

}  // namespace ovra::model
