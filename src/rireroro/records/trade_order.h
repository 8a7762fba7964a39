// One order of the trade system as its order read gives it, with its parties and its contractor
// order. Fields marked "any" keep whatever JSON form the trade system sends. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// The buyer's and the seller's party of an order read have the same fields and keys; the seller's
// contacts, department and internal number come in varying forms, which `Loose` and `LooseNumber`
// keep (Value), where the buyer's are a text and a number.
template <class Loose, class LooseNumber>
struct SDContractResultParty {
  std::string OrgNum;
  std::string Name;
  std::string Address;
  std::string ZipCode;
  std::string City;
  std::string CountryCode;
  std::string CountryName;
  // The braces matter: for the buyer's party LooseNumber is int64_t, which would be left without a
  // defined value if it had no initializer. With them, numbers start at 0, texts empty and a Value
  // in its default state.
  Loose Email{};
  Loose ContactPhone{};
  Loose ContactName{};
  Loose ContactEmail{};
  Loose ContactEmailCopyMeasuringReceipt{};
  LooseNumber DepartmentNum{};
  Loose DepartmentName{};
  // A plain number for both parties, while VsysIntNum below varies for the seller. Code written
  // for either party can read this one without checking its form.
  int64_t VsysNum = 0;
  LooseNumber VsysIntNum{};
  std::string VsysName;
  bool Inactive = false;
};
using SDContractResultBuyerParty = SDContractResultParty<std::string, int64_t>;
using SDContractResultSellerParty = SDContractResultParty<Value, Value>;

// The one key table of both.
// clang-format off
#define OVRA_CONTRACT_RESULT_PARTY_FIELDS                                          \
  FIELD(OrgNum, "orgNum"),                                                         \
  FIELD(Name, "name"),                                                             \
  FIELD(Address, "address"),                                                       \
  FIELD(ZipCode, "zipCode"),                                                       \
  FIELD(City, "city"),                                                             \
  FIELD(CountryCode, "countryCode"),                                               \
  FIELD(CountryName, "countryName"),                                               \
  FIELD(Email, "email"),                                                           \
  FIELD(ContactPhone, "contactPhone"),                                             \
  FIELD(ContactName, "contactName"),                                               \
  FIELD(ContactEmail, "contactEmail"),                                             \
  FIELD(ContactEmailCopyMeasuringReceipt, "contactEmailCopyMeasuringReceipt"),     \
  FIELD(DepartmentNum, "departmentNum"),                                           \
  FIELD(DepartmentName, "departmentName"),                                         \
  FIELD(VsysNum, "vsysNum"),                                                       \
  FIELD(VsysIntNum, "vsysIntNum"),                                                 \
  FIELD(VsysName, "vsysName"),                                                     \
  FIELD(Inactive, "inactive")
// clang-format on
RECORD(SDContractResultBuyerParty) = {OVRA_CONTRACT_RESULT_PARTY_FIELDS};
// Both tables expand the same macro, so a new member of the template needs one line there and
// reaches buyer and seller alike. The macro is undefined right after this, which keeps its name
// out of the files that include this header.
RECORD(SDContractResultSellerParty) = {OVRA_CONTRACT_RESULT_PARTY_FIELDS};
#undef OVRA_CONTRACT_RESULT_PARTY_FIELDS

// The contractor order as it is embedded in an order read. It refers to its service order by id
// only.
struct SDContractResultContractorOrder {
  std::string OrderID;
  std::string ServiceOrderID;
  int64_t ServiceItemNum = 0;
  int64_t Volum = 0;
  int64_t OperationCost = 0;
  // Optional, as OwnershipMark is, so that a missing estimate is not taken for an estimate of 0.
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

// Links a service order to its trade order by their ids. The members end in Id here and in ID in
// the types around it, but the JSON keys follow the same pattern.
struct SDContractResultServiceOrder {
  std::string OrderId;
  std::string TradeOrderId;
};
RECORD(SDContractResultServiceOrder) = {
    FIELD(OrderId, "orderId"),
    FIELD(TradeOrderId, "tradeOrderId"),
};

// The top of the order read. The parties and the two embedded orders are held by value and not as
// optionals, so the members are there even when the answer had no such object.
struct SDContractResult {
  std::string OrderID;
  // A Value, while the embedded contractor order has its ServiceOrderID as a text. Check that this
  // one is a text before comparing the two.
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
  // The party ids stand only here; SDContractResultParty has an organization number but no party
  // id.
  std::string SellerPartyId;
  std::string BuyerPartyId;
  Value Message;
  Value NeedsAction;
  bool Inactive = false;
  Value MuniNum;
  Value MuniName;
  SDContractResultBuyerParty BuyerParty;
  SDContractResultSellerParty SellerParty;
  // To tell whether the order has a contractor order, look at the ids inside: a default one has an
  // empty OrderID.
  SDContractResultContractorOrder ContractorOrder;
  SDContractResultServiceOrder ServiceOrder;
  // Kept whole and undecoded, so its content has to be looked up by key and not through typed
  // members.
  Value TradeOrder;
};
// Each key is written out because the trade system starts them with a small letter here, unlike in
// the older interface's sales order. A FIELD without a key would use the capitalized member name.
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
