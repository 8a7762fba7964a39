// One parcel's boundary, as a graphic for the host's map. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "model/featurelayer/symbol.h"

namespace ovra::propertyinfo {

// As the farm map describes a parcel. The cadastre gives only the property's number.
struct PropertyBoundaryAttributes {
  int64_t Bnr = 0;
  // Left out of the record when unset, while the plain numbers beside it are written even as 0.
  // The cadastre path sets it only for a number other than 0.
  std::optional<int64_t> Fnr;
  int64_t Gnr = 0;
  double AreaM2 = 0;
  // The cadastre path sets this and IsValid to true for each parcel it converts, without looking
  // at the answer.
  bool IsFarm = false;
  int64_t TeigNr = 0;
  int64_t FarmBnr = 0;
  std::optional<int64_t> FarmFnr;
  int64_t FarmGnr = 0;
  bool IsValid = false;
  std::string Ownership;
  int64_t ParcelID = 0;
  Value ErrorType;
  int64_t GidIDMd5 = 0;
  // A number, although the cadastre gives it as text: "0301" is held as 301, and text that does
  // not parse becomes 0.
  int64_t MunicipalityNr = 0;
  std::string Ownershipproperty;
  double DriftsenterpointX = 0;
  double DriftsenterpointY = 0;
  std::string OtherConnectedProperties;
};
RECORD(PropertyBoundaryAttributes) = {
    FIELD(Bnr, "bnr"),
    FIELD(Fnr, "fnr", kOmitEmpty),
    FIELD(Gnr, "gnr"),
    FIELD(AreaM2, "area_m2"),
    FIELD(IsFarm, "is_farm"),
    FIELD(TeigNr, "teig_nr"),
    FIELD(FarmBnr, "farm_bnr"),
    FIELD(FarmFnr, "farm_fnr"),
    FIELD(FarmGnr, "farm_gnr"),
    FIELD(IsValid, "is_valid"),
    FIELD(Ownership, "ownership"),
    FIELD(ParcelID, "parcel_id"),
    FIELD(ErrorType, "error_type"),
    FIELD(GidIDMd5, "gid_id_md5"),
    FIELD(MunicipalityNr, "municipality_nr"),
    FIELD(Ownershipproperty, "ownershipproperty"),
    FIELD(DriftsenterpointX, "driftsenterpoint_x"),
    FIELD(DriftsenterpointY, "driftsenterpoint_y"),
    FIELD(OtherConnectedProperties, "other_connected_properties"),
};

// One parcel, not one property: a property with three parcels gives three of these, each repeating
// the property's number and carrying its own copy of the symbol.
struct PropertyBoundary {
  geometry::PolygonGeometry Geometry;
  PropertyBoundaryAttributes Attributes;
  featurelayer::Symbol Symbol;
};
RECORD(PropertyBoundary) = {
    FIELD(Geometry, "geometry"),
    FIELD(Attributes, "attributes"),
    FIELD(Symbol, "symbol"),
};

}  // namespace ovra::propertyinfo
