// One order of the trade system as its order read gives it, with its parties and its contractor
// order. Fields marked "any" keep whatever JSON form the trade system sends. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

struct SDContractResultBuyerParty {
  std::string OrgNum;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  std::string Email;
  std::string ContactPhone;
  std::string ContactName;
  std::string ContactEmail;
  std::string ContactEmailCopyMeasuringReceipt;
  int64_t DepartmentNum = 0;
  std::string DepartmentName;
  int64_t VsysNum = 0;
  int64_t VsysIntNum = 0;
  std::string VsysName;
  bool Inactive = false;
};
RECORD(SDContractResultBuyerParty) = {
    FIELD(OrgNum, "orgNum"),
    FIELD(Name, "name"),
    FIELD(Address, "address"),
    FIELD(ZipCode, "zipCode"),
    FIELD(City, "city"),
    FIELD(CountryCode, "countryCode"),
    FIELD(CountryName, "countryName"),
    FIELD(Email, "email"),
    FIELD(ContactPhone, "contactPhone"),
    FIELD(ContactName, "contactName"),
    FIELD(ContactEmail, "contactEmail"),
    FIELD(ContactEmailCopyMeasuringReceipt, "contactEmailCopyMeasuringReceipt"),
    FIELD(DepartmentNum, "departmentNum"),
    FIELD(DepartmentName, "departmentName"),
    FIELD(VsysNum, "vsysNum"),
    FIELD(VsysIntNum, "vsysIntNum"),
    FIELD(VsysName, "vsysName"),
    FIELD(Inactive, "inactive"),
};

// The seller's contact fields come in varying forms.
struct SDContractResultSellerParty {
  std::string OrgNum;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  Value Email;
  Value ContactPhone;
  Value ContactName;
  Value ContactEmail;
  Value ContactEmailCopyMeasuringReceipt;
  Value DepartmentNum;
  Value DepartmentName;
  int64_t VsysNum = 0;
  Value VsysIntNum;
  std::string VsysName;
  bool Inactive = false;
};
RECORD(SDContractResultSellerParty) = {
    FIELD(OrgNum, "orgNum"),
    FIELD(Name, "name"),
    FIELD(Address, "address"),
    FIELD(ZipCode, "zipCode"),
    FIELD(City, "city"),
    FIELD(CountryCode, "countryCode"),
    FIELD(CountryName, "countryName"),
    FIELD(Email, "email"),
    FIELD(ContactPhone, "contactPhone"),
    FIELD(ContactName, "contactName"),
    FIELD(ContactEmail, "contactEmail"),
    FIELD(ContactEmailCopyMeasuringReceipt, "contactEmailCopyMeasuringReceipt"),
    FIELD(DepartmentNum, "departmentNum"),
    FIELD(DepartmentName, "departmentName"),
    FIELD(VsysNum, "vsysNum"),
    FIELD(VsysIntNum, "vsysIntNum"),
    FIELD(VsysName, "vsysName"),
    FIELD(Inactive, "inactive"),
};

struct SDContractResultContractorOrder {
  std::string OrderID;
  std::string ServiceOrderID;
  int64_t ServiceItemNum = 0;
  int64_t Volum = 0;
  int64_t OperationCost = 0;
  std::optional<int64_t> EstimatedDailyProduction;
  std::optional<std::string> OwnershipMark;
  bool Inactive = false;
};
RECORD(SDContractResultContractorOrder) = {
    FIELD(OrderID, "orderId"),
    FIELD(ServiceOrderID, "serviceOrderId"),
    FIELD(ServiceItemNum, "serviceItemNum"),
    FIELD(Volum, "volum"),
    FIELD(OperationCost, "operationCost"),
    FIELD(EstimatedDailyProduction, "estimatedDailyProduction"),
    FIELD(OwnershipMark, "ownershipMark"),
    FIELD(Inactive, "inactive"),
};

struct SDContractResultServiceOrder {
  std::string OrderId;
  std::string TradeOrderId;
};
RECORD(SDContractResultServiceOrder) = {
    FIELD(OrderId, "orderId"),
    FIELD(TradeOrderId, "tradeOrderId"),
};

struct SDContractResult {
  std::string OrderID;
  Value ServiceOrderID;
  int64_t OrderNum = 0;
  std::string OrderNumReference;
  std::string OrderNumExternal;
  int64_t OrderTypeNum = 0;
  std::string OrderTypeName;
  int64_t OrderStatusNum = 0;
  std::string OrderStatusName;
  Value OrderDate;
  bool IsMaster = false;
  bool IsTemplate = false;
  std::string SellerPartyId;
  std::string BuyerPartyId;
  Value Message;
  Value NeedsAction;
  bool Inactive = false;
  Value MuniNum;
  Value MuniName;
  SDContractResultBuyerParty BuyerParty;
  SDContractResultSellerParty SellerParty;
  SDContractResultContractorOrder ContractorOrder;
  SDContractResultServiceOrder ServiceOrder;
  Value TradeOrder;
};
RECORD(SDContractResult) = {
    FIELD(OrderID, "orderId"),
    FIELD(ServiceOrderID, "serviceOrderId"),
    FIELD(OrderNum, "orderNum"),
    FIELD(OrderNumReference, "orderNumReference"),
    FIELD(OrderNumExternal, "orderNumExternal"),
    FIELD(OrderTypeNum, "orderTypeNum"),
    FIELD(OrderTypeName, "orderTypeName"),
    FIELD(OrderStatusNum, "orderStatusNum"),
    FIELD(OrderStatusName, "orderStatusName"),
    FIELD(OrderDate, "orderDate"),
    FIELD(IsMaster, "isMaster"),
    FIELD(IsTemplate, "isTemplate"),
    FIELD(SellerPartyId, "sellerPartyId"),
    FIELD(BuyerPartyId, "buyerPartyId"),
    FIELD(Message, "message"),
    FIELD(NeedsAction, "needsAction"),
    FIELD(Inactive, "inactive"),
    FIELD(MuniNum, "muniNum"),
    FIELD(MuniName, "muniName"),
    FIELD(BuyerParty, "buyerParty"),
    FIELD(SellerParty, "sellerParty"),
    FIELD(ContractorOrder, "contractorOrder"),
    FIELD(ServiceOrder, "serviceOrder"),
    FIELD(TradeOrder, "tradeOrder"),
};

}  // namespace ovra::rireroro
