// What the trade system keeps of a supply point's volume delivered to road, one entry per order
// line. The named fields are read; every other key of an entry is kept as it came and written
// back unchanged. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

struct SDVolumeDeliveredToRoadGroup {
  std::string VolumeDeliveredToRoadGroupId;
  std::string OrderLineId;
  int64_t OrderLineNum = 0;
  std::string AssortmentName;
  int64_t AssortmentNum = 0;
  std::string NextBuyerName;
  std::string NextBuyerOrgNum;
  std::string TransportMode;
  double VolumeConnected = 0;
  double VolumeDeliveredToRoad = 0;
  double VolumeOnHold = 0;
  double VolumePostponed = 0;
  double VolumeReadyToShip = 0;
  double VolumeShipped = 0;
  bool EverythingDeliveredToRoad = false;
  ValueMap Rest;  // The keys not named above, with their values.
};
RECORD(SDVolumeDeliveredToRoadGroup) = {
    FIELD(VolumeDeliveredToRoadGroupId),
    FIELD(OrderLineId),
    FIELD(OrderLineNum),
    FIELD(AssortmentName),
    FIELD(AssortmentNum),
    FIELD(NextBuyerName),
    FIELD(NextBuyerOrgNum),
    FIELD(TransportMode),
    FIELD(VolumeConnected),
    FIELD(VolumeDeliveredToRoad),
    FIELD(VolumeOnHold),
    FIELD(VolumePostponed),
    FIELD(VolumeReadyToShip),
    FIELD(VolumeShipped),
    FIELD(EverythingDeliveredToRoad),
};
void MarshalJSON(JsonWriter& writer, const SDVolumeDeliveredToRoadGroup& group);
Status UnmarshalJSON(const JsonNode& node, SDVolumeDeliveredToRoadGroup& group);

using SDVolumeDeliveredToRoadGroups = std::vector<SDVolumeDeliveredToRoadGroup>;

}  // namespace ovra::rireroro
