// What the cadastre's map service answers, and the search hits that are made of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "geo/geometry/records.h"
#include "services/matrikkel/attributes.h"

namespace ovra::matrikkel {

// One owner of one parcel.
struct GeoFeature {
  matrikkel::Attributes Attributes;
  std::optional<geometry::PolygonGeometry> Geometry;
};
RECORD(GeoFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry", kOmitEmpty)};

struct ArcGISError {
  int64_t Code = 0;
  std::string Message;
};
RECORD(ArcGISError) = {FIELD(Code, "code"), FIELD(Message, "message")};

struct CadastreAnswer {
  geometry::SpatialReference SpatialReference;
  std::vector<GeoFeature> Features;
  std::optional<ArcGISError> Error;  // It comes with status 200.

  // That of the features. EPSG:25833 where the answer does not say.
  geometry::SpatialReference GeometrySpatialReference() const;
};
RECORD(CadastreAnswer) = {
    FIELD(SpatialReference, "spatialReference"),
    FIELD(Features, "features"),
    FIELD(Error, "error", kOmitEmpty),
};

// One owner with all their parcels, under the number of the main holding if there is one.
struct MatrikkelQueryResult {
  std::string Knr;
  double Gnr = 0;
  double Bnr = 0;
  double Fnr = 0;
  std::string Title;
  std::string Geometry;  // An ArcGIS polygon as JSON; empty when there is none.
  std::vector<KeyValueString> Attributes;
};
RECORD(MatrikkelQueryResult) = {
    FIELD(Knr, "knr"),
    FIELD(Gnr, "gnr"),
    FIELD(Bnr, "bnr"),
    FIELD(Fnr, "fnr"),
    FIELD(Title, "title"),
    FIELD(Geometry, "geometry", kOmitEmpty),
    FIELD(Attributes, "attributes"),
};

// One feature for each owner, by name and postal address. It has the rings of each parcel once, and
// the attributes of the main holding's main parcel, else of the first.
std::map<std::string, GeoFeature> FilterDups(std::vector<GeoFeature> features);

// One for each owner, sorted by title.
std::vector<MatrikkelQueryResult> ToHits(CadastreAnswer answer);

}  // namespace ovra::matrikkel
