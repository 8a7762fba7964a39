// Stored rows to and from messages and ArcGIS features.
//
// A row or message that is taken by value gives up its content: move it in to spare the copy.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "model/collection/attribute_map.h"
#include "model/collection/collection.h"
#include "model/messages/features.h"
#include "model/stored/db_feature.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// The client id has no place in a message.
pb::PBGeometry ToPBGeometry(DBGeometry row);
pb::PBSlimFeature ToPbSlim(DBFeature row);
PBSlimFeatures ToSlim(DBFeatures rows);
// With the geometry as ArcGIS JSON; see ToAGS().
pb::PBSlimFeature ToPbSlimAgs(DBFeature row, bool to_4326);

// The rows as the host and the sync server get them: with an entry for every field, a title and a
// subtitle. A global-id attribute that differs from its row's id, or cannot be read, is given the
// row's. Rows whose id cannot be repaired, or repeats an earlier one, are logged and left out.
PBSlimFeatures DbFeaturesToPBFeatures(const Collection& col, DBFeatures rows);

// A message without a geometry gives a row with an empty global id.
DBGeometry ToDBGeometry(pb::PBGeometry message);
DBFeature ToDbFeature(pb::PBSlimFeature feature);
// Also decodes the geometry, from WKB or ArcGIS JSON. The row keeps the bytes as they came.
DBFeature ToDB(pb::PBSlimFeature feature, std::string client_id);

// Of a Point, Polygon, MultiLineString or MultiPolygon. Without a geometry they are none and "",
// and so they are, with a log line, for one of another kind.
std::optional<geometry::AnyGeometry> ToAgsAnyGeometry(const DBFeature& row, bool to_4326);
// The same with the row's geometry as the caller has decoded it.
std::optional<geometry::AnyGeometry> ToAgsAnyGeometry(const DBFeature& row,
                                                      const geometry::Geometry& geom, bool to_4326);
std::string ToAgsAnyGeometryString(const DBFeature& row, bool to_4326);

// In EPSG:25833. A row without geometry gives an AttributeFeature; another kind is an error.
Result<Feature> ToAgsFeature(const DBFeature& row, const AttributeIdMaps& maps);
Result<Features> AgsFeaturesFromDbFeatures(const DBFeatures& rows, const AttributeIdMaps& maps);
Result<Features> AgsFeaturesFromFeatures(std::span<const pb::PBSlimFeature> features,
                                         const AttributeIdMaps& maps);

}  // namespace ovra::model
