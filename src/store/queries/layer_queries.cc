#include "store/queries/layer_queries.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log/log.h"
#include "geo/geometry/containment.h"
#include "geo/geometry/encoding.h"
#include "geo/geometry/position.h"
#include "model/presentation/styles.h"
#include "store/queries/collection_reads.h"
#include "store/queries/selection.h"

namespace ovra::store {
namespace {

using featurelayer::FeatureAttributes;
using model::DBQuery;

constexpr double kSquareMetresPerDecare = 1000;

// The map view finds, edits and deletes a feature by this attribute.
constexpr std::string_view kObjectIdAttribute = "OBJECTID";

// Each of these gives a stored shape as the query wants it, or none when it does not. JSON has no
// form for a number that is not finite, so one such geometry would fail the answer for all.

std::optional<geometry::PointGeometry> RecordFor(const geometry::Point& shape,
                                                 const DBQuery& query) {
  const auto point = geometry::NewAgsPointFromGeom(shape, query.Out4326);
  if (!std::isfinite(point.X) || !std::isfinite(point.Y)) return std::nullopt;
  if (const auto& box = query.InExtent; box && !(box->Xmin <= point.X && point.X <= box->Xmax &&
                                                 box->Ymin <= point.Y && point.Y <= box->Ymax)) {
    return std::nullopt;
  }
  return point;
}

std::optional<geometry::PolylineGeometry> RecordFor(const geometry::MultiLineString& shape,
                                                    const DBQuery& query) {
  auto line = geometry::NewAgsPolylineFromGeomMultiLineString(shape, query.Out4326);
  if (query.InExtent && !ExtentContainsPolyline(*query.InExtent, line)) return std::nullopt;
  if (!geometry::AllFinite(line.Paths)) return std::nullopt;
  if (query.AreaAndLength) line.Length = geometry::Length(shape);
  return line;
}

std::optional<geometry::PolygonGeometry> RecordFor(const geometry::MultiPolygon& shape,
                                                   const DBQuery& query) {
  auto polygon = geometry::NewAgsPolygonGeometryFromMultiGeom(shape, query.Out4326);
  if (query.InExtent && !PolygonIntersectsWithExtent(polygon, *query.InExtent)) return std::nullopt;
  if (!geometry::AllFinite(polygon.Rings)) return std::nullopt;
  if (query.AreaAndLength) polygon.Area = std::abs(geometry::Area(shape)) / kSquareMetresPerDecare;
  return polygon;
}

// What a map needs to draw a feature, all of which the geometry row holds.
FeatureAttributes RowAttributes(const model::Collection& col, const model::DBGeometry& row) {
  FeatureAttributes attributes;
  if (auto style = model::AttributeKeyValueForStyleId(col, row.StyleId)) {
    attributes.emplace(std::move(style->name), std::move(style->value));
  } else if (col.GeometryType == pb::POINT && row.StyleId >= 0) {
    log::Errorf("Unable to fetch style from styleId %v: %v", row.StyleId, style.error());
  }
  attributes.insert_or_assign(col.GlobalIdField, row.GlobalId);
  attributes.insert_or_assign(std::string(kObjectIdAttribute), row.GeometryId);
  return attributes;
}

Error AttributesUnreadable(Error cause) {
  log::Error("Unable to fetch attributes for geometry");
  return cause;
}

// Lays the stored attributes of each row over those of the feature at the same position, all but
// the object id. A layer may store one of its own under that name, as the map's source has it or as
// an edit sent it back before the save that gave the row a new one: that id finds no row here.
template <class Feature>
Status AddStoredAttributes(const Reader& db, const DBQuery& query, DBGeometries rows,
                           std::vector<Feature>& features) {
  const Result<model::DBFeatures> stored = db.getFeaturesForGeometries({}, std::move(rows));
  if (!stored) return AttributesUnreadable(stored.error());
  for (size_t i = 0; i < features.size(); ++i) {
    FeatureAttributes all = model::ToMap(stored->at(i).Values, query.GetAttributeIdMap());
    FeatureAttributes& own = features[i].Attributes;
    all.merge(own);
    // What is left of the feature's own entries are those that a stored attribute has replaced.
    if (const auto id = own.find(kObjectIdAttribute); id != own.end()) {
      all.insert_or_assign(id->first, std::move(id->second));
    }
    own = std::move(all);
  }
  return {};
}

Status EnsureCollection(const Reader& db, DBQuery& query) {
  if (query.Collection) return {};
  ASSIGN_OR_RETURN(query.Collection, RequireCollection(db));
  return {};
}

template <class Feature, class Shape>
Result<std::vector<Feature>> ReadFeatures(const Reader& db, const DBQuery& query) {
  ASSIGN_OR_RETURN(DBGeometries candidates, DbGeometriesForQuery(db, query));
  std::vector<Feature> features;
  DBGeometries rows;
  for (model::DBGeometry& row : candidates) {
    const geometry::Geometry* geom = row.Geometry();
    const Shape* shape = geom ? geom->As<Shape>() : nullptr;
    auto record = shape ? RecordFor(*shape, query) : std::nullopt;
    if (!record) continue;
    features.push_back({RowAttributes(*query.Collection, row), *std::move(record)});
    if (query.AllAttributes) rows.push_back(std::move(row));
  }
  if (!rows.empty()) RETURN_IF_ERROR(AddStoredAttributes(db, query, std::move(rows), features));
  return features;
}

template <class Feature, class Shape>
Result<std::vector<Feature>> QueryFeatures(const Reader& db, DBQuery query,
                                           pb::PBGeometryType type) {
  RETURN_IF_ERROR(EnsureCollection(db, query));
  if (query.Collection->GeometryType != type) return Errorf("bad geometry type");
  // A save replaces the row, so one that came between the reads would leave it without attributes.
  return db.Snapshot("GetFeaturesForDbQuery",
                     [&](const Reader& view) { return ReadFeatures<Feature, Shape>(view, query); });
}

Result<model::AttributeFeatures> ReadAttributeFeatures(const Reader& db, const DBQuery& query) {
  ASSIGN_OR_RETURN(DBGeometries rows, DbGeometriesForQuery(db, query));
  model::AttributeFeatures features;
  features.reserve(rows.size());
  for (const model::DBGeometry& row : rows) {
    features.emplace_back().Attributes.emplace(query.Collection->GlobalIdField, row.GlobalId);
  }
  RETURN_IF_ERROR(AddStoredAttributes(db, query, std::move(rows), features));
  return features;
}

template <class Feature>
Result<model::Features> Wrapped(Result<std::vector<Feature>> features) {
  RETURN_IF_ERROR(features);
  return model::ToFeatures(*std::move(features));
}

}  // namespace

Result<model::PointFeatures> GetPointFeaturesForDbQuery(const Reader& db, DBQuery query) {
  return QueryFeatures<model::PointFeature, geometry::Point>(db, std::move(query), pb::POINT);
}

Result<model::PolylineFeatures> GetPolylineFeaturesForDbQuery(const Reader& db, DBQuery query) {
  return QueryFeatures<model::PolylineFeature, geometry::MultiLineString>(db, std::move(query),
                                                                          pb::POLYLINE);
}

Result<model::PolygonFeatures> GetPolygonFeaturesForDbQuery(const Reader& db, DBQuery query) {
  return QueryFeatures<model::PolygonFeature, geometry::MultiPolygon>(db, std::move(query),
                                                                      pb::POLYGON);
}

Result<model::AttributeFeatures> GetAttributeFeaturesForDbQuery(const Reader& db, DBQuery query) {
  RETURN_IF_ERROR(EnsureCollection(db, query));
  return db.Snapshot("GetAttributeFeaturesForDbQuery",
                     [&](const Reader& view) { return ReadAttributeFeatures(view, query); });
}

Result<model::Features> GetFeaturesForDbQuery(const Reader& db, DBQuery query) {
  ASSIGN_OR_RETURN(const model::CollectionPtr col, RequireCollection(db));
  switch (col->GeometryType) {
    case pb::UNKNOWN:
      return Wrapped(GetAttributeFeaturesForDbQuery(db, std::move(query)));
    case pb::POINT:
      return Wrapped(GetPointFeaturesForDbQuery(db, std::move(query)));
    case pb::POLYLINE:
      return Wrapped(GetPolylineFeaturesForDbQuery(db, std::move(query)));
    case pb::POLYGON:
      return Wrapped(GetPolygonFeaturesForDbQuery(db, std::move(query)));
    default:
      return model::Features();
  }
}

Result<FeatureAttributes> AttributeMapForGeometryId(const Reader& db, int64_t geometry_id,
                                                    const model::AttributeIdMaps& maps) {
  const auto values = db.GetValues(geometry_id);
  if (!values) return AttributesUnreadable(values.error());
  return *values ? model::ToMap(**values, maps) : FeatureAttributes();
}

}  // namespace ovra::store
