// The documents in which a feature service answers a layer query.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "model/featurelayer/field.h"

namespace ovra::model {

// What the three documents have in common.
struct QueryResultHead {
  std::string DisplayFieldName;
  // Unset is written as null, which differs from an empty map.
  std::optional<std::map<std::string, std::string>> FieldAliases;  // By field name.
  std::string GeometryType;
  geometry::SpatialReference SpatialReference;
  std::vector<featurelayer::Field> Fields;
};
// The order here is the order of the keys in the JSON.
RECORD(QueryResultHead) = {
    FIELD(DisplayFieldName, "displayFieldName"),
    FIELD(FieldAliases, "fieldAliases"),
    FIELD(GeometryType, "geometryType"),
    FIELD(SpatialReference, "spatialReference"),
    FIELD(Fields, "fields"),
};

struct PointQueryResult : QueryResultHead {
  // Inside this struct the member hides the namespace's alias Features, so this is a list of plain
  // PointFeature records, not of variants.
  PointFeatures Features;
};
// Embedding the base puts its keys in the same JSON object, ahead of "features", instead of
// nesting them.
RECORD(PointQueryResult) = {EMBED_BASE(QueryResultHead), FIELD(Features, "features")};

struct PolylineQueryResult : QueryResultHead {
  PolylineFeatures Features;
};
RECORD(PolylineQueryResult) = {EMBED_BASE(QueryResultHead), FIELD(Features, "features")};

struct PolygonQueryResult : QueryResultHead {
  // The geometry kind is fixed by the struct; nothing here ties the GeometryType text to it, so
  // whoever fills the result must keep them in agreement.
  PolygonFeatures Features;
};
RECORD(PolygonQueryResult) = {EMBED_BASE(QueryResultHead), FIELD(Features, "features")};

}  // namespace ovra::model
