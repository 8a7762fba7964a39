// Resale: how the volume of a purchase's delivery schedules is connected to sales orders, as the
// trade system answers a purchase's resale order lines. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "base/value/type_info.h"

namespace ovra::rireroro {

// The title of the trade system's placeholder for volume not yet connected to a sales order.
inline constexpr std::string_view kUnconnectedShipmentTitle = "Ukoblet";

// Ties a part of a purchase's delivery schedule to a sales order's schedule, holding an ID for
// each side. Both are optional, so check them before use.
struct SDPurchaseOrderShipment {
  std::string ShipmentID;
  std::optional<std::string> PuODeliveryScheduleID;
  std::optional<std::string> SODeliveryScheduleID;  // The sales order's, when connected.
  // Absent means that no figure was given, which is not the same as zero connected. The two
  // volumes below cannot make that difference.
  std::optional<int64_t> VolConnected;
  int64_t VolPeriod = 0;
  int64_t VolReadyToShip = 0;
  // Compare with kUnconnectedShipmentTitle to recognize the placeholder. The match is exact, and
  // an absent title compares unequal to it.
  std::optional<std::string> Title;
  // Code that needs the sources has to parse this text itself.
  RawJson ShipmentDeliverySourceList;  // With their trading chains, carried as they came.
};
RECORD(SDPurchaseOrderShipment) = {
    FIELD(ShipmentID, "ShipmentId"),
    FIELD(PuODeliveryScheduleID, "PuODeliveryScheduleId"),
    FIELD(SODeliveryScheduleID, "SODeliveryScheduleId"),
    FIELD(VolConnected),
    FIELD(VolPeriod),
    FIELD(VolReadyToShip),
    FIELD(Title),
    FIELD(ShipmentDeliverySourceList),
};

struct SDPurchaseOrderDeliveryScheduleElement {
  std::optional<std::string> PurchaseDeliveryScheduleID;
  // Year and month in one number, 202401 being January 2024. Periods sort correctly as integers
  // but cannot be stepped by adding one: 202412 plus one is 202413, not 202501.
  int64_t Period = 0;
  int64_t Vol = 0;
  std::optional<int64_t> VolConnected;
  int64_t VolSource = 0;
  std::vector<SDPurchaseOrderShipment> Shipments;
};
RECORD(SDPurchaseOrderDeliveryScheduleElement) = {
    FIELD(PurchaseDeliveryScheduleID, "PurchaseDeliveryScheduleId"),
    FIELD(Period),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(VolSource),
    FIELD(Shipments),
};

// One order line together with data of its purchase head. Volumes appear at three levels, here, in
// the delivery schedules and in their shipments, and nothing in these records keeps the levels in
// agreement, so a change at one level must be carried to the others by hand.
struct SDPurchaseResaleElement {
  std::string PurchaseHeadID;
  std::optional<int64_t> HeadStatusNum;
  std::optional<std::string> SellerOrgNum;
  std::optional<std::string> BuyerOrgNum;
  std::optional<int64_t> MunicipalityNum;
  std::optional<std::string> PurchaseOrderLineID;
  int64_t PurchaseLineNum = 0;
  int64_t AssortmentNum = 0;
  std::optional<std::string> AssortmentName;
  std::optional<int64_t> IssuingInstructionNum;
  std::optional<int64_t> Vol;
  std::optional<int64_t> VolConnected;
  std::optional<int64_t> VolSource;
  std::optional<int64_t> VolReadyToShip;
  std::optional<std::string> OrderLineMessage;
  // Starts as false, so resale counts as not allowed until something sets it.
  bool ResaleAllowed = false;
  bool IsDeliverySourceOwner = false;
  bool AllDeliveryComplete = false;
  std::optional<int64_t> PriceListNum;
  std::vector<SDPurchaseOrderDeliveryScheduleElement> PurchaseOrderDeliveryScheduleList;
};
// IssuingInstructionNum is the only key left out when empty. Other absent optionals, such as
// PriceListNum, are written as null.
RECORD(SDPurchaseResaleElement) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(HeadStatusNum),
    FIELD(SellerOrgNum),
    FIELD(BuyerOrgNum),
    FIELD(MunicipalityNum),
    FIELD(PurchaseOrderLineID, "PurchaseOrderLineId"),
    FIELD(PurchaseLineNum),
    FIELD(AssortmentNum),
    FIELD(AssortmentName),
    FIELD(IssuingInstructionNum, "IssuingInstructionNum", kOmitEmpty),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(VolSource),
    FIELD(VolReadyToShip),
    FIELD(OrderLineMessage),
    FIELD(ResaleAllowed),
    FIELD(IsDeliverySourceOwner),
    FIELD(AllDeliveryComplete),
    FIELD(PriceListNum),
    FIELD(PurchaseOrderDeliveryScheduleList),
};

using SDPurchaseResale = std::vector<SDPurchaseResaleElement>;

}  // namespace ovra::rireroro
