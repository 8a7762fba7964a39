// Answers map-layer queries with ArcGIS features. Each query sees one state of the database.
//
// A query without a collection uses the database's. Its `InExtent` is in the coordinates of the
// answer: degrees with `Out4326`, else EPSG:25833.
#pragma once

#include <cstdint>

#include "base/error/error.h"
#include "model/agsfeature/feature.h"
#include "model/collection/attribute_map.h"
#include "model/stored/db_query.h"
#include "store/features/reader.h"

namespace ovra::store {

// The features carry the styling attribute, the global id and "OBJECTID", which is the geometry id;
// with `AllAttributes` the stored attributes are laid over the first two. "_area" is in units of
// 1,000 m².
// A row without a usable geometry of the kind is left out; a collection of another kind is an
// error.
Result<model::PointFeatures> GetPointFeaturesForDbQuery(const Reader& db, model::DBQuery query);
Result<model::PolylineFeatures> GetPolylineFeaturesForDbQuery(const Reader& db,
                                                              model::DBQuery query);
Result<model::PolygonFeatures> GetPolygonFeaturesForDbQuery(const Reader& db, model::DBQuery query);

// For a collection of any kind: the global id and every stored attribute.
Result<model::AttributeFeatures> GetAttributeFeaturesForDbQuery(const Reader& db,
                                                                model::DBQuery query);

// Whichever of the four suits the database's collection.
Result<model::Features> GetFeaturesForDbQuery(const Reader& db, model::DBQuery query);

// One row's stored attributes by name.
Result<featurelayer::FeatureAttributes> AttributeMapForGeometryId(
    const Reader& db, int64_t geometry_id, const model::AttributeIdMaps& maps);

}  // namespace ovra::store
