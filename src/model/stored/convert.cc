/*
 * Converts stored rows to protobuf messages and back, and on to the Ags features and geometries.
 * DbFeaturesToPBFeatures() does the most: it settles a row's two global ids, drops repeats, fills
 * in missing fields, and only then moves the row into a message and titles it. The conversions
 * between rows and messages take their argument by value and move its contents out, so whatever is
 * needed from the source must be read first. For Ags features the geometry's type picks the
 * feature type.
 */
#include "model/stored/convert.h"

#include <unordered_map>
#include <utility>

#include "base/log/log.h"
#include "base/value/json_util.h"
#include "geo/geometry/encoding.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/messages/geometries.h"
#include "model/presentation/titles.h"

namespace ovra::model {
namespace {

// The store finds a row by its geometry's global id, so that one is right. `attribute_id` is the
// one that the values had, if any.
bool GiveRowItsGlobalId(const Collection& col, DBFeature& row, std::string_view attribute_id) {
  const std::string& row_id = row.Geometry.GlobalId;
  // An empty id is refused. It would overwrite the one in the values, and a second such row would
  // then pass for a repeat of the first.
  const Status set = row_id.empty()
                         ? Errorf("the geometry has no global id")
                         : SetValueForAttrName(col, row.Values, col.GlobalIdField, row_id);
  if (!set) {
    log::Warnf("Unable to set geometry globalId to attributes globalId: %v", set.error());
    return false;
  }
  log::Infof("Sat geometry's globalId %v to attributes globalId %v", attribute_id, row_id);
  return true;
}

// Whether the row's two global ids agree, at once or after a repair. A row whose values lack their
// global id is still its geometry's feature: sync counts a row that it leaves out as pushed.
bool ReconcileGlobalIds(const Collection& col, DBFeature& row) {
  const Result<std::string> attribute_id = GlobalIdFromValues(col, row.Values);
  if (!attribute_id) {
    log::Warnf("Unable to get globalId from values for feature %v in %v: %v", row, col.Name,
               attribute_id.error());
    // The empty text only goes into the log line, as there was no earlier id to show.
    return GiveRowItsGlobalId(col, row, "");
  }
  if (*attribute_id == row.Geometry.GlobalId) return true;
  log::Warnf("This feature´s attr globalid not equal to geom globalid '%v' != '%v'", *attribute_id,
             row.Geometry.GlobalId);
  JSONDump(row, "Feature");
  return GiveRowItsGlobalId(col, row, *attribute_id);
}

// The earlier feature is copied and turned back into a row, so that both dumps have the same form
// and the feature already in the result is untouched.
void LogRepeat(const DBFeature& row, const pb::PBSlimFeature& earlier) {
  log::Warnf("Object with globalId %v seen before, skipping this", row.Geometry.GlobalId);
  JSONDump(row, "This feature");
  JSONDump(ToDbFeature(earlier), "Prev feature");
}

// A null geometry is no error but gives a feature with attributes alone. Polygon and MultiPolygon
// both become a PolygonFeature. Other types, a single LineString among them, end in the error.
Result<Feature> NewAgsFeature(featurelayer::FeatureAttributes attributes,
                              const geometry::Geometry* geom) {
  if (geom == nullptr) return AttributeFeature{std::move(attributes)};
  if (const auto* point = geom->As<geometry::Point>()) {
    return PointFeature{std::move(attributes), geometry::NewAgsPointFromGeom(*point)};
  }
  if (const auto* lines = geom->As<geometry::MultiLineString>()) {
    return PolylineFeature{std::move(attributes),
                           geometry::NewAgsPolylineFromGeomMultiLineString(*lines)};
  }
  if (const auto* polygon = geom->As<geometry::Polygon>()) {
    return PolygonFeature{std::move(attributes), geometry::NewAgsPolygonFromGeomPolygon(*polygon)};
  }
  if (const auto* polygons = geom->As<geometry::MultiPolygon>()) {
    return PolygonFeature{std::move(attributes),
                          geometry::NewAgsPolygonGeometryFromMultiGeom(*polygons)};
  }
  return Errorf("unknown geometry type for feature");
}

}  // namespace

// The row's client id and decoded geometry are not carried over; the message gets the geometry as
// bytes.
pb::PBGeometry ToPBGeometry(DBGeometry row) {
  pb::PBGeometry message;
  message.set_geometryid(row.GeometryId);
  message.set_globalid(std::move(row.GlobalId));
  message.set_geom(std::move(row.GeomBytes));
  message.set_styleid(row.StyleId);
  return message;
}

pb::PBSlimFeature ToPbSlim(DBFeature row) {
  pb::PBSlimFeature feature;
  *feature.mutable_geometry() = ToPBGeometry(std::move(row.Geometry));
  *feature.mutable_values() = std::move(row.Values);
  return feature;
}

PBSlimFeatures ToSlim(DBFeatures rows) {
  PBSlimFeatures features;
  features.reserve(rows.size());
  for (DBFeature& row : rows) features.push_back(ToPbSlim(std::move(row)));
  return features;
}

pb::PBSlimFeature ToPbSlimAgs(DBFeature row, bool to_4326) {
  // The row becomes a message first, because ToAGS() changes the message in place.
  pb::PBSlimFeature feature = ToPbSlim(std::move(row));
  ToAGS(feature, to_4326);
  return feature;
}

PBSlimFeatures DbFeaturesToPBFeatures(const Collection& col, DBFeatures rows) {
  const FeatureTitles titles(col, /*language=*/"");
  PBSlimFeatures features;
  features.reserve(rows.size());
  // Holds where in `features` the first feature with an id stands, so that a repeat can be logged
  // next to it.
  std::unordered_map<std::string, size_t> position_by_global_id(rows.size());

  for (DBFeature& row : rows) {
    // Must come before the search for repeats, which relies on the geometry's id. A row whose ids
    // can't be made to agree is left out.
    if (!ReconcileGlobalIds(col, row)) continue;
    // The first row with an id wins. For the ids a, b, a the positions are 0 and 1, and the third
    // row finds 0 and is skipped. The size is the right position only because a new row is
    // appended below in the same round.
    const auto [seen, is_new] =
        position_by_global_id.try_emplace(row.Geometry.GlobalId, features.size());
    if (!is_new) {
      LogRepeat(row, features[seen->second]);
      continue;
    }
    // Has to happen before the move on the next line, which empties the row. For the same reason
    // the titles are made from the feature's values.
    AddingMissingFields(col, row.Values);
    pb::PBSlimFeature& feature = features.emplace_back(ToPbSlim(std::move(row)));
    feature.set_title(titles.Title(feature.values()));
    feature.set_subtitle(titles.Subtitle(feature.values()));
  }
  return features;
}

DBGeometry ToDBGeometry(pb::PBGeometry message) {
  return {.GeometryId = message.geometryid(),
          .GlobalId = std::move(*message.mutable_globalid()),
          .GeomBytes = std::move(*message.mutable_geom()),
          .StyleId = message.styleid()};
}

DBFeature ToDbFeature(pb::PBSlimFeature feature) {
  return {.Geometry = ToDBGeometry(std::move(*feature.mutable_geometry())),
          .Values = std::move(*feature.mutable_values())};
}

DBFeature ToDB(pb::PBSlimFeature feature, std::string client_id) {
  // Decoded before ToDbFeature() moves the bytes out of the message. If there is no geometry to be
  // had, the row is still returned, just without a decoded one.
  std::optional<geometry::Geometry> geom = Geometry(feature.geometry());
  DBFeature row = ToDbFeature(std::move(feature));
  row.Geometry.ClientId = std::move(client_id);
  if (geom) row.Geometry.decoded = DecodedGeometry(*std::move(geom));
  return row;
}

std::optional<geometry::AnyGeometry> ToAgsAnyGeometry(const DBFeature& row, bool to_4326) {
  const geometry::Geometry* geom = row.Geometry.Geometry();
  // A row without a geometry gives nothing and is not logged, unlike a type that can't be
  // converted.
  if (geom == nullptr) return std::nullopt;
  return ToAgsAnyGeometry(row, *geom, to_4326);
}

std::optional<geometry::AnyGeometry> ToAgsAnyGeometry(const DBFeature& row,
                                                      const geometry::Geometry& geom,
                                                      bool to_4326) {
  // A LineString is turned away below even if this conversion succeeds, with the same log line and
  // empty answer as a failed one.
  Result<geometry::AnyGeometry> any = geometry::NewAgsAnyFromGeomT(geom, to_4326);
  // Stored lines are always a MultiLineString.
  if (any && !geom.As<geometry::LineString>()) return *std::move(any);
  log::Errorf("Unknown geometry type %T for feature %v", geom, row);
  return std::nullopt;
}

// An empty text means no geometry, an unfit type or failed JSON; the log alone tells the last two
// from the first.
std::string ToAgsAnyGeometryString(const DBFeature& row, bool to_4326) {
  const std::optional<geometry::AnyGeometry> any = ToAgsAnyGeometry(row, to_4326);
  if (!any) return "";
  Result<std::string> json = ToJson(*any);
  if (!json) log::Errorf("Unable to marshal any geometry: %v", json.error());
  return std::move(json).value_or("");
}

Result<Feature> ToAgsFeature(const DBFeature& row, const AttributeIdMaps& maps) {
  return NewAgsFeature(ToMap(row.Values, maps), row.Geometry.Geometry());
}

Result<Features> AgsFeaturesFromDbFeatures(const DBFeatures& rows, const AttributeIdMaps& maps) {
  Features converted;
  converted.reserve(rows.size());
  for (const DBFeature& row : rows) {
    // The first row that fails ends the call with its error, and the features converted so far are
    // dropped.
    ASSIGN_OR_RETURN(converted.emplace_back(), ToAgsFeature(row, maps));
  }
  return converted;
}

Result<Features> AgsFeaturesFromFeatures(std::span<const pb::PBSlimFeature> features,
                                         const AttributeIdMaps& maps) {
  Features converted;
  converted.reserve(features.size());
  for (const pb::PBSlimFeature& feature : features) {
    // Kept in a local, since the pointer passed below refers into it. Without a decoded geometry
    // the pointer is null and the result is an AttributeFeature.
    const auto geom = DecodeStoredGeometry(feature.geometry().geom());
    ASSIGN_OR_RETURN(converted.emplace_back(),
                     NewAgsFeature(ToMap(feature.values(), maps), geom ? &*geom : nullptr));
  }
  return converted;
}

}  // namespace ovra::model
