// ArcGIS features as the GeoJSON that the conversion service reads.
#pragma once

#include <vector>

#include "base/error/error.h"
#include "geo/geometry/geojson.h"
#include "model/agsfeature/feature.h"

namespace ovra::gdalclient {

// In the same order, with the attributes as properties and the coordinates as they are. The id is
// the text "_globalId", else a new UUID. One feature that cannot be converted fails them all.
Result<std::vector<geometry::GeoJsonFeature>> NewGeoJsonFromEsriFeatures(
    const model::Features& features);

}  // namespace ovra::gdalclient
