// The key figures of a contractor order: per assortment, what was contracted, produced, shipped to
// the road and delivered. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

struct SDKeyFiguresLine {
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  bool EverythingProduced = false;
  bool EverythingDeliveredToRoad = false;
  bool UnmeasuredStock = false;
  bool TransportationComplete = false;
  int64_t ContractedVolume = 0;
  int64_t ProducedVolume = 0;
  int64_t ShippedToRoadVolume = 0;
  int64_t DeliveredVolume = 0;
  double MeasuredVolume = 0;
  double MeasuredExWreckVolume = 0;
};
RECORD(SDKeyFiguresLine) = {
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(EverythingProduced, "everythingProduced"),
    FIELD(EverythingDeliveredToRoad, "everythingDeliveredToRoad"),
    FIELD(UnmeasuredStock, "unmeasuredStock"),
    FIELD(TransportationComplete, "transportationComplete"),
    FIELD(ContractedVolume, "contractedVolume"),
    FIELD(ProducedVolume, "producedVolume"),
    FIELD(ShippedToRoadVolume, "shippedToRoadVolume"),
    FIELD(DeliveredVolume, "deliveredVolume"),
    FIELD(MeasuredVolume, "measuredVolume"),
    FIELD(MeasuredExWreckVolume, "measuredExWreckVolume"),
};

struct SDKeyFiguresResponse {
  std::string ForestOwnerName;
  std::string OwnershipMark;
  std::string OrderID;  // Of the purchase head that the contractor order belongs to.
  int64_t OrderNum = 0;
  std::vector<SDKeyFiguresLine> Lines;
};
RECORD(SDKeyFiguresResponse) = {
    FIELD(ForestOwnerName, "forestOwnerName"),
    FIELD(OwnershipMark, "ownershipMark"),
    FIELD(OrderID, "orderId"),
    FIELD(OrderNum, "orderNum"),
    FIELD(Lines, "lines"),
};

}  // namespace ovra::rireroro
