// The answer of the farm map's area statistics: a property's parcels by kind of land cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::propertyinfo {

struct AreaType {
  std::string LegendCode;  // Of the land-cover map AR5.
  double Area = 0;
};
RECORD(AreaType) = {FIELD(LegendCode, "legendCode"), FIELD(Area, "area")};

struct AreaDistribution {
  std::vector<AreaType> AreaTypeList;
  double SumArea = 0;
  std::string LayerName;
};
RECORD(AreaDistribution) = {
    FIELD(AreaTypeList, "areaTypeList"),
    FIELD(SumArea, "sumArea"),
    FIELD(LayerName, "layerName"),
};

struct PropertyParcel {
  AreaDistribution AreaDistributionList;
  std::string Ownership;
  double ParcelArea = 0;
};
RECORD(PropertyParcel) = {
    FIELD(AreaDistributionList, "areaDistributionList"),
    FIELD(Ownership, "ownership"),
    FIELD(ParcelArea, "parcelArea"),
};

struct PropertyID {
  std::string Komm;
  int64_t Gnr = 0;
  int64_t Bnr = 0;
  int64_t Fnr = 0;
};
RECORD(PropertyID) = {FIELD(Komm, "komm"), FIELD(Gnr, "gnr"), FIELD(Bnr, "bnr"), FIELD(Fnr, "fnr")};

struct Property {
  PropertyID ID;
  std::vector<PropertyParcel> PropertyParcelList;
};
RECORD(Property) = {FIELD(ID, "propertyId"), FIELD(PropertyParcelList, "propertyParcelList")};

// A farm is its main property and all others that are worked with it.
struct FarmPropertyConfirmation {
  std::optional<PropertyID> LibMainPropertyId;
  std::vector<Property> PropertyList;
};
RECORD(FarmPropertyConfirmation) = {
    FIELD(LibMainPropertyId, "libMainPropertyId"),
    FIELD(PropertyList, "propertyList"),
};

struct GPIAreaStatResponse {
  propertyinfo::FarmPropertyConfirmation FarmPropertyConfirmation;
  std::optional<Property> NonfarmPropertyConfirmation;

  // Those of the farm if it has any, else the one that belongs to no farm, else none.
  std::vector<Property> Properties() const;
};
RECORD(GPIAreaStatResponse) = {
    FIELD(FarmPropertyConfirmation, "farmPropertyConfirmation"),
    FIELD(NonfarmPropertyConfirmation, "nonfarmPropertyConfirmation", kOmitEmpty),
};

}  // namespace ovra::propertyinfo
