// The located points of the trade system's older interface: an order's supply points, each a
// pickup point with its turning point. Latitudes and longitudes are WGS 84 degrees. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

struct SDRetroLocalLocation {
  std::optional<std::string> GeoPositionID;
  std::string GeoRelType;
  std::optional<std::string> GeoRelationID;  // The order it belongs to, by `GeoRelType`.
  bool Inactive = false;
  std::string LastModified;
  double Latitude = 0;
  double Longitude = 0;
  std::string ModifiedBy;
  std::string Name;
  std::string RowVersion;
};
RECORD(SDRetroLocalLocation) = {
    FIELD(GeoPositionID, "GeopositionId"),
    FIELD(GeoRelType),
    FIELD(GeoRelationID, "GeoRelationId"),
    FIELD(Inactive),
    FIELD(LastModified),
    FIELD(Latitude),
    FIELD(Longitude),
    FIELD(ModifiedBy),
    FIELD(Name),
    FIELD(RowVersion),
};

using SDRetroLocalLocations = std::vector<SDRetroLocalLocation>;

// `GroupID` pairs the pickup point with its turning point within the head.
struct SDRetroSupplyPoint {
  std::string HeadID;
  std::string GroupID;
  std::string Name;
  SDRetroLocalLocation PickupPoint;
  SDRetroLocalLocation TurningPoint;
};
RECORD(SDRetroSupplyPoint) = {
    FIELD(HeadID, "HeadId"), FIELD(GroupID, "GroupId"), FIELD(Name),
    FIELD(PickupPoint),      FIELD(TurningPoint),
};

using SDRetroSupplyPoints = std::vector<SDRetroSupplyPoint>;

}  // namespace ovra::rireroro
