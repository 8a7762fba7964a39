// The trade system's contractor orders: the work (harvesting or forwarding) that a contractor
// does for a service order, which in turn serves a purchase. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// The values of `ServiceItemNum`. A combined order has another number and counts as both.
inline constexpr int64_t kServiceItemHarvesting = 1;  // HOGST.
inline constexpr int64_t kServiceItemForwarding = 2;  // LASS.

// A party as an order head embeds it.
struct SDContractorOrderParty {
  std::string OrgNum;
  std::string Name;
  std::optional<std::string> Address;
  std::optional<std::string> ZipCode;
  std::optional<std::string> City;
  std::optional<std::string> CountryCode;
  std::optional<std::string> CountryName;
  std::optional<std::string> Email;
  std::optional<std::string> ContactPhone;
  std::optional<std::string> ContactName;
  std::optional<std::string> ContactEmail;
  std::optional<std::string> ContactEmailCopyMeasuringReceipt;
  std::optional<int64_t> DepartmentNum;
  std::optional<std::string> DepartmentName;
  int64_t VsysNum = 0;
  std::optional<int64_t> VsysIntNum;
  std::string VsysName;
  bool Inactive = false;
};
RECORD(SDContractorOrderParty) = {
    FIELD(OrgNum, "orgNum"),
    FIELD(Name, "name"),
    FIELD(Address, "address", kOmitEmpty),
    FIELD(ZipCode, "zipCode", kOmitEmpty),
    FIELD(City, "city", kOmitEmpty),
    FIELD(CountryCode, "countryCode", kOmitEmpty),
    FIELD(CountryName, "countryName", kOmitEmpty),
    FIELD(Email, "email", kOmitEmpty),
    FIELD(ContactPhone, "contactPhone", kOmitEmpty),
    FIELD(ContactName, "contactName", kOmitEmpty),
    FIELD(ContactEmail, "contactEmail", kOmitEmpty),
    FIELD(ContactEmailCopyMeasuringReceipt, "contactEmailCopyMeasuringReceipt", kOmitEmpty),
    FIELD(DepartmentNum, "departmentNum", kOmitEmpty),
    FIELD(DepartmentName, "departmentName", kOmitEmpty),
    FIELD(VsysNum, "vsysNum"),
    FIELD(VsysIntNum, "vsysIntNum", kOmitEmpty),
    FIELD(VsysName, "vsysName"),
    FIELD(Inactive, "inactive"),
};

// The head part of an order.
struct SDOrderHead {
  std::string OrderID;
  std::optional<std::string> ServiceOrderID;
  int64_t OrderNum = 0;
  std::optional<std::string> OrderNumReference;
  std::optional<std::string> OrderNumExternal;
  int64_t OrderTypeNum = 0;
  std::optional<std::string> OrderTypeName;
  int64_t OrderStatusNum = 0;
  std::optional<std::string> OrderStatusName;
  std::optional<std::string> OrderDate;
  bool IsMaster = false;
  bool IsTemplate = false;
  std::string SellerPartyID;
  std::string BuyerPartyID;
  std::string Message;
  std::optional<bool> NeedsAction;
  bool Inactive = false;
  SDContractorOrderParty BuyerParty;
  SDContractorOrderParty SellerParty;  // The work team.
};
RECORD(SDOrderHead) = {
    FIELD(OrderID, "orderId"),
    FIELD(ServiceOrderID, "serviceOrderId", kOmitEmpty),
    FIELD(OrderNum, "orderNum"),
    FIELD(OrderNumReference, "orderNumReference", kOmitEmpty),
    FIELD(OrderNumExternal, "orderNumExternal", kOmitEmpty),
    FIELD(OrderTypeNum, "orderTypeNum"),
    FIELD(OrderTypeName, "orderTypeName"),
    FIELD(OrderStatusNum, "orderStatusNum"),
    FIELD(OrderStatusName, "orderStatusName", kOmitEmpty),
    FIELD(OrderDate, "orderDate", kOmitEmpty),
    FIELD(IsMaster, "isMaster"),
    FIELD(IsTemplate, "isTemplate"),
    FIELD(SellerPartyID, "sellerPartyId"),
    FIELD(BuyerPartyID, "buyerPartyId"),
    FIELD(Message, "message"),
    FIELD(NeedsAction, "needsAction", kOmitEmpty),
    FIELD(Inactive, "inactive"),
    FIELD(BuyerParty, "buyerParty"),
    FIELD(SellerParty, "sellerParty"),
};

// One contractor order, as read and as sent on create and update.
struct SDContractorOrder {
  std::optional<std::string> OrderID;  // Absent until the trade system has created it.
  SDOrderHead Order;
  std::string ServiceOrderID;
  int64_t ServiceItemNum = 0;  // See kServiceItemHarvesting.
  int64_t Volum = 0;
  int64_t OperationCost = 0;
  std::optional<int64_t> EstimatedDailyProduction;
  std::string OwnershipMark;
  bool EverythingDeliveredToRoad = false;
  bool EverythingProduced = false;
  bool DisableContractorChange = false;
  bool DisableReporting = false;
  bool Inactive = false;
  bool DataProcessorAgreement = false;
  bool HasStanForDData = false;
  std::optional<bool> Deleted;  // Set locally to ask for the order's deletion.
};
RECORD(SDContractorOrder) = {
    FIELD(OrderID, "orderId"),
    FIELD(Order, "order"),
    FIELD(ServiceOrderID, "serviceOrderId"),
    FIELD(ServiceItemNum, "serviceItemNum"),
    FIELD(Volum, "volum"),
    FIELD(OperationCost, "operationCost"),
    FIELD(EstimatedDailyProduction, "estimatedDailyProduction"),
    FIELD(OwnershipMark, "ownershipMark"),
    FIELD(EverythingDeliveredToRoad, "everythingDeliveredToRoad"),
    FIELD(EverythingProduced, "everythingProduced"),
    FIELD(DisableContractorChange, "disableContractorChange"),
    FIELD(DisableReporting, "disableReporting"),
    FIELD(Inactive, "inactive"),
    FIELD(DataProcessorAgreement, "dataProcessorAgreement"),
    FIELD(HasStanForDData, "hasStanForDData"),
    FIELD(Deleted, "deleted", kOmitEmpty),
};

using SDContractorOrders = std::vector<SDContractorOrder>;

// One hit of an order search; also what the local contractor-order cache keeps.
struct SDContractorOrderSearchResultRow {
  std::string OrderID;
  std::string ServiceOrderID;
  std::string HeadID;
  int64_t OrderNum = 0;
  std::string OrderNumReference;
  std::string OrderNumExternal;
  int64_t OrderTypeNum = 0;
  int64_t OrderStatusNum = 0;
  std::string OrderDate;
  bool IsMaster = false;
  bool IsTemplate = false;
  bool ForestOwnersAgreement = false;
  std::string SellerPartyId;
  std::string BuyerPartyId;
  std::string Message;
  bool NeedsAction = false;
  bool Inactive = false;
  Value MuniNum;  // A number or a text, kept as it came.
  std::string MuniName;
  int64_t ServiceItemNum = 0;  // See kServiceItemHarvesting.
  int64_t Volume = 0;
  std::string BuyerPartyName;
  std::string BuyerPartyDepartmentName;
  int64_t BuyerPartyDepartmentNum = 0;
  std::string SellerPartyName;
  std::string SellerPartyDepartmentName;
  int64_t SellerPartyDepartmentNum = 0;
  std::string OriginalSupplierName;
  int64_t OrderPeriod = 0;
  std::string ConnectedTradeOrderNum;
  bool EverythingDeliveredToRoad = false;
  bool EverythingProduced = false;
  bool AllAttachmentsSubmitted = false;
};
RECORD(SDContractorOrderSearchResultRow) = {
    FIELD(OrderID, "orderId"),
    FIELD(ServiceOrderID, "serviceOrderId"),
    FIELD(HeadID, "headId"),
    FIELD(OrderNum, "orderNum", kOmitEmpty),
    FIELD(OrderNumReference, "orderNumReference"),
    FIELD(OrderNumExternal, "orderNumExternal"),
    FIELD(OrderTypeNum, "orderTypeNum"),
    FIELD(OrderStatusNum, "orderStatusNum"),
    FIELD(OrderDate, "orderDate"),
    FIELD(IsMaster, "isMaster"),
    FIELD(IsTemplate, "isTemplate"),
    FIELD(ForestOwnersAgreement, "forestOwnersAgreement"),
    FIELD(SellerPartyId, "sellerPartyId"),
    FIELD(BuyerPartyId, "buyerPartyId"),
    FIELD(Message, "message"),
    FIELD(NeedsAction, "needsAction"),
    FIELD(Inactive, "inactive"),
    FIELD(MuniNum, "muniNum"),
    FIELD(MuniName, "muniName"),
    FIELD(ServiceItemNum, "serviceItemNum"),
    FIELD(Volume, "volume"),
    FIELD(BuyerPartyName, "buyerPartyName"),
    FIELD(BuyerPartyDepartmentName, "buyerPartyDepartmentName"),
    FIELD(BuyerPartyDepartmentNum, "buyerPartyDepartmentNum"),
    FIELD(SellerPartyName, "sellerPartyName"),
    FIELD(SellerPartyDepartmentName, "sellerPartyDepartmentName"),
    FIELD(SellerPartyDepartmentNum, "sellerPartyDepartmentNum"),
    FIELD(OriginalSupplierName, "originalSupplierName"),
    FIELD(OrderPeriod, "orderPeriod"),
    FIELD(ConnectedTradeOrderNum, "connectedTradeOrderNum"),
    FIELD(EverythingDeliveredToRoad, "everythingDeliveredToRoad"),
    FIELD(EverythingProduced, "everythingProduced"),
    FIELD(AllAttachmentsSubmitted, "allAttachmentsSubmitted"),
};

using SDContractorOrderSearchResults = std::vector<SDContractorOrderSearchResultRow>;

}  // namespace ovra::rireroro
