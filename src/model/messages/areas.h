// The ground that features cover: measuring it, selecting by it, and joining it into one shape.
#pragma once

#include <cstdint>

#include "base/error/error.h"
#include "geo/geometry/geojson.h"
#include "geo/geometry/geometry.h"
#include "geo/geometry/records.h"
#include "model/messages/features.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Square metres; 0 for anything but a polygon in WKB.
double Area(const pb::PBSlimFeature& feature);

// Copies of the features whose centre lies in the area and not in one of its holes. Bytes that do
// not parse fail the whole call; features without a centre are left out.
Result<PBSlimFeatures> Filter(const pb::PBFeatures& features,
                              const geometry::PolygonGeometry& area);

// The polygons of every feature that is a MultiPolygon in WKB. The others are logged and left out.
geometry::MultiPolygon JoinPolygonGeometries(const pb::PBFeatures& features);

// One GeoJSON feature in WGS 84: a MultiPolygon of the first ring of every polygon, reversed. When
// those have more than `max_total_points` points (0 for no limit), each gets an equal share.
Result<geometry::GeoJsonFeatureCollection> ToHoleLessFeatureCollection(
    const pb::PBFeatures& features, int64_t max_total_points);

}  // namespace ovra::model
