// What a contractor order has produced and shipped to the road, as totals per order line and as
// the messages that reported it, and the pickup locations it ships from. Produced volumes are
// decimal, shipped volumes whole. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// The identifier is spelt GeopositionID here but GeoPositionID in the shipped-to-road records
// below, so code that joins the two must use a different member name on each side.
struct SDPickupLocation {
  std::string GeopositionID;
  std::string Name;
};
// The keys differ in the same way as the members: "geopositionId" here, "geoPositionId" on
// shipped-to-road messages. JSON keys are case-sensitive, so the two cannot be swapped.
RECORD(SDPickupLocation) = {
    FIELD(GeopositionID, "geopositionId"),
    FIELD(Name, "name"),
};

using SDPickupLocations = std::vector<SDPickupLocation>;

struct SDReportedProducedMessage {
  std::string TradeOrderLineID;
  // Decimal, so a report of 12.5 keeps its half.
  double Volume = 0;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  // The time stays as the text that was received. Nothing in this record parses it, so a malformed
  // time is not noticed here.
  std::string Created;
  std::string CreatedBy;
  std::string CreatedByName;
};
RECORD(SDReportedProducedMessage) = {
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(Volume, "volume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(Created, "created"),
    FIELD(CreatedBy, "createdBy"),
    FIELD(CreatedByName, "createdByName"),
};

// The produced total of one order line.
struct SDTotalProducedMessage {
  std::string ContractorOrderID;
  std::string TradeOrderLineID;
  // A double beside the whole-number ContractedVolume. Comparing the two converts the contracted
  // volume to double, so 99.5 produced still counts as less than 100 contracted.
  double TotalVolume = 0;
  int64_t ContractedVolume = 0;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  int64_t PriceListNum = 0;
  // This flag and the next start as false, so a record built in code says that reporting is
  // allowed and that the order line does not exist until someone sets them.
  bool DisableReporting = false;
  bool OrderLineExists = false;
  // The single reports under this total. TotalVolume is a field of its own and is not summed from
  // this list, so changing the list leaves the total as it was.
  std::vector<SDReportedProducedMessage> ProducedMessages;
};
RECORD(SDTotalProducedMessage) = {
    FIELD(ContractorOrderID, "contractorOrderId"),
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(TotalVolume, "totalVolume"),
    FIELD(ContractedVolume, "contractedVolume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(PriceListNum, "priceListNum"),
    FIELD(DisableReporting, "disableReporting"),
    FIELD(OrderLineExists, "orderLineExists"),
    FIELD(ProducedMessages, "producedMessages"),
};

using SDTotalProducedMessages = std::vector<SDTotalProducedMessage>;

// Names the order, the line and the volume. Unlike the shipped-to-road counterpart it carries no
// assortment number, so the line id alone tells which assortment was produced.
struct SDPostProducedMessage {
  // Spelt with a small d, unlike ContractorOrderID in the neighbouring records. The JSON key is
  // the same for both.
  std::string ContractorOrderId;
  std::string TradeOrderLineID;
  double Volume = 0;
};
RECORD(SDPostProducedMessage) = {
    FIELD(ContractorOrderId, "contractorOrderId"),
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(Volume, "volume"),
};

// The trade system's answer to a posted produced message.
struct SDProducedResponse {
  std::string TradeOrderLineID;
  double Volume = 0;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  std::string Created;
  std::string CreatedBy;
  // A Value, while SDReportedProducedMessage holds the same key as a string. Code that turns a
  // response into a reported message has to convert it and decide what a non-text value becomes.
  Value CreatedByName;
};
RECORD(SDProducedResponse) = {
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(Volume, "volume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(Created, "created"),
    FIELD(CreatedBy, "createdBy"),
    FIELD(CreatedByName, "createdByName"),
};

// The shipped-to-road total of one order line at one pickup location.
struct SDTotalShippedToRoadMessage {
  std::string ContractorOrderID;
  std::string GeoPositionID;
  std::string TradeOrderLineID;
  std::string ConnectedTradeOrderID;
  // The total is a double although a posted shipment carries a whole volume, so going from a total
  // to a post needs an explicit choice of rounding.
  double TotalVolume = 0;
  int64_t AssortmentNum = 0;
  int64_t ContractedVolume = 0;
  int64_t PriceListNum = 0;
  std::string AssortmentName;
  std::string NextBuyerOrgNum;
  std::string NextBuyerName;
  int64_t NextBuyerVsysNum = 0;
  std::string NextBuyerVsysName;  // Filled locally; never in JSON.
  std::string VolumeDeliveredToRoadGroupID;
};
// NextBuyerVsysName is the one entry marked kNoJson. A message that goes through JSON and back
// loses that name, so it has to be filled in again after reading.
RECORD(SDTotalShippedToRoadMessage) = {
    FIELD(ContractorOrderID, "contractorOrderId"),
    FIELD(GeoPositionID, "geoPositionId"),
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(ConnectedTradeOrderID, "connectedTradeOrderId"),
    FIELD(TotalVolume, "totalVolume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(ContractedVolume, "contractedVolume"),
    FIELD(PriceListNum, "priceListNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(NextBuyerOrgNum, "nextBuyerOrgNum"),
    FIELD(NextBuyerName, "nextBuyerName"),
    FIELD(NextBuyerVsysNum, "nextBuyerVsysNum"),
    FIELD(NextBuyerVsysName, "NextBuyerVsysName", kNoJson),
    FIELD(VolumeDeliveredToRoadGroupID, "volumeDeliveredToRoadGroupId"),
};

using SDTotalShippedToRoadMessages = std::vector<SDTotalShippedToRoadMessage>;

// Unlike a reported produced message, this one has an id of its own, so two reports with the same
// line, volume and time can still be told apart.
struct SDReportedShippedToRoadMessage {
  std::string ShippedToRoadMessageID;
  std::string TradeOrderLineID;
  double Volume = 0;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  std::string Created;
  std::string CreatedBy;
  std::string CreatedByName;
};
RECORD(SDReportedShippedToRoadMessage) = {
    FIELD(ShippedToRoadMessageID, "shippedToRoadMessageId"),
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(Volume, "volume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(AssortmentName, "assortmentName"),
    FIELD(Created, "created"),
    FIELD(CreatedBy, "createdBy"),
    FIELD(CreatedByName, "createdByName"),
};

using SDReportedShippedToRoadMessages = std::vector<SDReportedShippedToRoadMessage>;

struct SDPostShippedToRoadMessage {
  std::string ContractorOrderID;
  std::string TradeOrderLineID;
  std::string GeoPositionID;
  std::string ConnectedTradeOrderID;
  // Whole units. Assigning a double drops the fraction, so 12.7 would be posted as 12; round
  // before assigning if that matters.
  int64_t Volume = 0;
  int64_t AssortmentNum = 0;
  std::string VolumeDeliveredToRoadGroupID;
};
// No entry is marked kOmitEmpty, so unset text and zero numbers are not singled out to be left out
// of the posted message.
RECORD(SDPostShippedToRoadMessage) = {
    FIELD(ContractorOrderID, "contractorOrderId"),
    FIELD(TradeOrderLineID, "tradeOrderLineId"),
    FIELD(GeoPositionID, "geoPositionId"),
    FIELD(ConnectedTradeOrderID, "connectedTradeOrderId"),
    FIELD(Volume, "volume"),
    FIELD(AssortmentNum, "assortmentNum"),
    FIELD(VolumeDeliveredToRoadGroupID, "volumeDeliveredToRoadGroupId"),
};

}  // namespace ovra::rireroro
