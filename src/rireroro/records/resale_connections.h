// Resale connections of the trade system's older interface: the sales orders that a purchase can
// be sold on to, the connections that exist, the requests that make and save them, and one sales
// order with its lines and delivery schedules. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/oqtime/time.h"
#include "base/value/record.h"
#include "base/value/value.h"

namespace ovra::rireroro {

// A row can carry the sales side alone: the sales ids are plain texts, while the shipment, the
// purchase head and the purchase schedule are optional. SDExtResaleConnection has the same members
// and JSON keys in the same order but holds them all in plain types, so compare the two whenever a
// key changes in either.
struct SDFindSaleOrdersForPurchaseResaleShipment {
  std::optional<std::string> ShipmentID;
  std::string SaleHeadID;
  std::optional<std::string> PurchaseHeadID;
  std::optional<std::string> PurchaseDeliveryScheduleID;
  std::string SaleDeliveryScheduleID;
  std::string PartyOrgNum;
  std::string PartyName;
  // Spelled with an e here and in SDExtResaleConnection, while SDExtSalesOrderDeliverySchedule has
  // PeriodStart. The JSON key is taken from the member name, so making the spellings alike would
  // change a key.
  int64_t PeriodeStart = 0;
  int64_t OrderNum = 0;
  int64_t OrderLineNum = 0;
  int64_t CertificationNum = 0;
  std::optional<std::string> CertificationName;
  // Kept as a Value because the form varies in this list; SDExtOrderLineForResale and
  // SDExtResaleConnection read the same key as a plain number. Code that needs a number from here
  // has to check the form first.
  Value MuniNum;  // Any JSON value, as it came.
  Value MuniName;
  int64_t AssortmentNum = 0;
  int64_t PricelistNum = 0;
  int64_t Vol = 0;
  // Absent and 0 are different answers here: no value came, or a connected volume of zero did.
  std::optional<int64_t> VolConnected;
  bool IsDeliverySourceOwner = false;
  bool IsOrderConnectionFilterRow = false;
  std::string Message;
};
// A FIELD with one argument uses the member name as the JSON key. Members ending in ID name their
// key, because the trade system spells it Id. kOmitEmpty marks exactly the members that are
// optional or a Value, so a new member of either kind needs the mark to follow the same rule.
RECORD(SDFindSaleOrdersForPurchaseResaleShipment) = {
    FIELD(ShipmentID, "ShipmentId", kOmitEmpty),
    FIELD(SaleHeadID, "SaleHeadId"),
    FIELD(PurchaseHeadID, "PurchaseHeadId", kOmitEmpty),
    FIELD(PurchaseDeliveryScheduleID, "PurchaseDeliveryScheduleId", kOmitEmpty),
    FIELD(SaleDeliveryScheduleID, "SaleDeliveryScheduleId"),
    FIELD(PartyOrgNum),
    FIELD(PartyName),
    FIELD(PeriodeStart),
    FIELD(OrderNum),
    FIELD(OrderLineNum),
    FIELD(CertificationNum),
    FIELD(CertificationName, "CertificationName", kOmitEmpty),
    FIELD(MuniNum, "MuniNum", kOmitEmpty),
    FIELD(MuniName, "MuniName", kOmitEmpty),
    FIELD(AssortmentNum),
    FIELD(PricelistNum),
    FIELD(Vol),
    FIELD(VolConnected, "VolConnected", kOmitEmpty),
    FIELD(IsDeliverySourceOwner),
    FIELD(IsOrderConnectionFilterRow),
    FIELD(Message),
};

// Holds the rows with the count and time that came with them. HitCount is a received number and is
// not derived from ShipmentList, so the two need not be equal.
struct SDFFindSaleOrdersForPurchaseResaleResponse {
  int64_t HitCount = 0;
  Time Timestamp;  // RFC 3339, unlike the other lists' text.
  std::vector<SDFindSaleOrdersForPurchaseResaleShipment> ShipmentList;
};
RECORD(SDFFindSaleOrdersForPurchaseResaleResponse) = {
    FIELD(HitCount),
    FIELD(Timestamp),
    FIELD(ShipmentList),
};

// Describes a whole sales order line, where the shipment rows above describe one delivery schedule
// each. It therefore has a line id and a schedule count in place of schedule ids and a period.
struct SDExtOrderLineForResale {
  std::string OrderHeadID;
  std::string OrderLineID;
  std::string PartyOrgNum;
  std::string PartyName;
  int64_t OrderNum = 0;
  int64_t OrderLineNum = 0;
  int64_t MuniNum = 0;
  std::string MuniName;
  int64_t AssortmentNum = 0;
  int64_t Vol = 0;
  // Optional as in the shipment row, but its FIELD has no kOmitEmpty, so the two types differ in
  // how an absent volume is written.
  std::optional<int64_t> VolConnected;
  // A received count; the schedules themselves are not in this row. SDExtSalesOrderLine is the
  // type that lists them.
  int64_t ScheduleCount = 0;
  int64_t PriceListNum = 0;
  bool IsOrderConnectionFilterRow = false;
  std::string Message;
};
// PriceListNum needs its own key here because this list spells it PricelistNum, with a small l.
// The search request and the sales order line use the same member name with the key PriceListNum,
// so the three tables can't share one spelling.
RECORD(SDExtOrderLineForResale) = {
    FIELD(OrderHeadID, "OrderHeadId"),
    FIELD(OrderLineID, "OrderLineId"),
    FIELD(PartyOrgNum),
    FIELD(PartyName),
    FIELD(OrderNum),
    FIELD(OrderLineNum),
    FIELD(MuniNum),
    FIELD(MuniName),
    FIELD(AssortmentNum),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(ScheduleCount),
    FIELD(PriceListNum, "PricelistNum"),
    FIELD(IsOrderConnectionFilterRow),
    FIELD(Message),
};

// The rows are under OrderLinesList, while the other two list answers in this header use
// ShipmentList. Timestamp stays a text and is not parsed, so a form that is not RFC 3339 is kept
// as it came.
struct SDExtOrderLinesForResaleResponse {
  int64_t HitCount = 0;
  std::string Timestamp;
  std::vector<SDExtOrderLineForResale> OrderLinesList;
};
RECORD(SDExtOrderLinesForResaleResponse) = {
    FIELD(HitCount),
    FIELD(Timestamp),
    FIELD(OrderLinesList),
};

// A connection that exists, with both its purchase side and its sales side. Since no member is
// optional, a key that did not come can't be told from an empty text, a 0 or a false.
struct SDExtResaleConnection {
  std::string ShipmentID;
  std::string SaleHeadID;
  std::string PurchaseHeadID;
  std::string PurchaseDeliveryScheduleID;
  std::string SaleDeliveryScheduleID;
  std::string PartyOrgNum;
  std::string PartyName;
  int64_t PeriodeStart = 0;
  int64_t OrderNum = 0;
  int64_t OrderLineNum = 0;
  int64_t CertificationNum = 0;
  std::string CertificationName;
  int64_t MuniNum = 0;
  std::string MuniName;
  int64_t AssortmentNum = 0;
  int64_t PricelistNum = 0;
  int64_t Vol = 0;
  // A plain number, unlike in SDFindSaleOrdersForPurchaseResaleShipment, so 0 stands both for a
  // zero volume and for one that was not given.
  int64_t VolConnected = 0;
  bool IsDeliverySourceOwner = false;
  bool IsOrderConnectionFilterRow = false;
  std::string Message;
};
RECORD(SDExtResaleConnection) = {
    FIELD(ShipmentID, "ShipmentId"),
    FIELD(SaleHeadID, "SaleHeadId"),
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(PurchaseDeliveryScheduleID, "PurchaseDeliveryScheduleId"),
    FIELD(SaleDeliveryScheduleID, "SaleDeliveryScheduleId"),
    FIELD(PartyOrgNum),
    FIELD(PartyName),
    FIELD(PeriodeStart),
    FIELD(OrderNum),
    FIELD(OrderLineNum),
    FIELD(CertificationNum),
    FIELD(CertificationName),
    FIELD(MuniNum),
    FIELD(MuniName),
    FIELD(AssortmentNum),
    FIELD(PricelistNum),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(IsDeliverySourceOwner),
    FIELD(IsOrderConnectionFilterRow),
    FIELD(Message),
};

// Has the same shape as SDFFindSaleOrdersForPurchaseResaleResponse except for the Timestamp, which
// is a text here and a Time there. Code that handles both can't compare the two directly.
struct SDExtResaleConnectionsResponse {
  int64_t HitCount = 0;
  std::string Timestamp;
  std::vector<SDExtResaleConnection> ShipmentList;
};
RECORD(SDExtResaleConnectionsResponse) = {
    FIELD(HitCount),
    FIELD(Timestamp),
    FIELD(ShipmentList),
};

// Connects a purchase-order line to a sales-order line.
struct SDExtResaleCreateConnection {
  // The sales order that SaleOrderLineID belongs to. The purchase side is given by its line id
  // alone, without a head.
  std::string SaleHeadID;
  std::string SaleOrderLineID;
  std::string PurchaseOrderLineID;
};
RECORD(SDExtResaleCreateConnection) = {
    FIELD(SaleHeadID, "SaleHeadId"),
    FIELD(SaleOrderLineID, "SaleOrderLineId"),
    FIELD(PurchaseOrderLineID, "PurchaseOrderLineId"),
};

using SDExtResaleCreateConnectionResponse = std::vector<std::string>;

// Connects one purchase delivery schedule to one sales delivery schedule within a shipment.
struct SDExtResaleCreatePeriodConnection {
  // The shipment that the two schedules are connected within. SDExtResaleCreateConnection has no
  // such member, because it works on whole order lines and not on schedules.
  std::string ShipmentID;
  std::string SaleHeadID;
  // PuO marks the purchase side and SO the sales side. Both ids are plain texts, so the compiler
  // does not notice if they are swapped.
  std::string PuODeliveryScheduleID;
  std::string SODeliveryScheduleID;
  // A number here, while SDSaveShipmentConnection has the same key as a text. A value copied from
  // one request to the other has to be converted.
  int64_t VolConnected = 0;
};
RECORD(SDExtResaleCreatePeriodConnection) = {
    FIELD(ShipmentID, "ShipmentId"),
    FIELD(SaleHeadID, "SaleHeadId"),
    FIELD(PuODeliveryScheduleID, "PuODeliveryScheduleId"),
    FIELD(SODeliveryScheduleID, "SODeliveryScheduleId"),
    FIELD(VolConnected),
};

// `Take` is the page size and `Page` the page number.
struct SDFindSaleOrderLinesForPurchaseResaleRequest {
  // The status is given by number in this search, while SDExtSalesOrder gives its HeadStatus as a
  // text.
  int64_t HeadStatusNum = 0;
  std::string SearchSellerOrgNum;
  // No criterion of this request is optional or marked kOmitEmpty, so one that the caller leaves
  // alone is sent as 0, or as an empty text for the seller, and not left out.
  int64_t SearchAssortmentNum = 0;
  int64_t SearchPeriode = 0;
  int64_t SearchMunicipality = 0;
  int64_t PriceListNum = 0;
  // Starts at 0, as Page does. There is no default page size in this type, so the caller has to
  // set one.
  int64_t Take = 0;
  int64_t Page = 0;
};
RECORD(SDFindSaleOrderLinesForPurchaseResaleRequest) = {
    FIELD(HeadStatusNum),
    FIELD(SearchSellerOrgNum),
    FIELD(SearchAssortmentNum),
    FIELD(SearchPeriode),
    FIELD(SearchMunicipality),
    FIELD(PriceListNum),
    FIELD(Take),
    FIELD(Page),
};

// `VolConnected` is sent as a text.
struct SDSaveShipmentConnection {
  // The members are those of SDExtResaleCreatePeriodConnection with IsDeliverySourceOwner added,
  // but in another order. Set them by name: positional values written for one type would compile
  // for the other in part and land in the wrong ids.
  std::string SaleHeadID;
  std::string SODeliveryScheduleID;
  std::string PuODeliveryScheduleID;
  // The caller turns the number into text, so that a volume of 120 is sent as "120" in quotes.
  // Changing the member to a number would change the JSON form of the request.
  std::string VolConnected;
  bool IsDeliverySourceOwner = false;
  std::string ShipmentID;
};
RECORD(SDSaveShipmentConnection) = {
    FIELD(SaleHeadID, "SaleHeadId"),
    FIELD(SODeliveryScheduleID, "SODeliveryScheduleId"),
    FIELD(PuODeliveryScheduleID, "PuODeliveryScheduleId"),
    FIELD(VolConnected),
    FIELD(IsDeliverySourceOwner),
    FIELD(ShipmentID, "ShipmentId"),
};

// The innermost level of a sales order: SDExtSalesOrder holds lines, and each line holds these by
// value. A schedule has no id of its line or order, so keep the parent at hand when a schedule is
// passed on alone.
struct SDExtSalesOrderDeliverySchedule {
  std::string DeliveryScheduleID;
  int64_t DeliveryScheduleNum = 0;
  int64_t PeriodStart = 0;
  int64_t Vol = 0;
  // The connected part is given beside Vol and not subtracted from it. With a Vol of 100 and a
  // VolConnected of 40, the 60 that remain have to be worked out by the reader.
  int64_t VolConnected = 0;
  std::string LastModified;
  // Kept as the text that came, with no meaning read into it here. The line and the order each
  // have a RowVersion of their own, so take it from the level that is meant.
  std::string RowVersion;
};
RECORD(SDExtSalesOrderDeliverySchedule) = {
    FIELD(DeliveryScheduleID, "DeliveryScheduleId"),
    FIELD(DeliveryScheduleNum),
    FIELD(PeriodStart),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(LastModified),
    FIELD(RowVersion),
};

// Most references come as a number with a name or description beside it, and both are stored as
// received. Nothing here keeps such a pair in step, so code that changes the number must also
// change the text.
struct SDExtSalesOrderLine {
  std::string LineID;
  int64_t LineNum = 0;
  int64_t AssortmentNum = 0;
  std::string AssortmentName;
  bool AllDeliveryComplete = false;
  int64_t Vol = 0;
  // The line has its own volumes besides those of its schedules. They are received values and are
  // not recomputed when DeliverySchedules changes.
  int64_t VolConnected = 0;
  int64_t PriceListNum = 0;
  std::string PriceListDescription;
  int64_t UnitNum = 0;
  std::string UnitName;
  int64_t IssuingInstructionNum = 0;
  std::string IssuingInstructionDescription;
  std::string TransportAccountableOrgNum;
  int64_t TransportAccountableNum = 0;
  std::string TransportAccountableName;
  std::string TrAdmOrgNum;
  int64_t TrAdmNum = 0;
  std::string TrAdmName;
  int64_t MPointNum = 0;
  std::string MPointDescription;
  int64_t MMethodNum = 0;
  std::string MMethodDescription;
  int64_t SettlementMMetNum = 0;
  std::string SettlementMMetDescription;
  int64_t MPartyNum = 0;
  std::string MPartyOrgNum;
  std::string MPartyName;
  int64_t PickUpLocationNum = 0;
  std::string PickUpLocationName;
  int64_t DeliveryLocationNum = 0;
  std::string DeliveryLocationName;
  std::string LastModified;
  std::string RowVersion;
  // Owned by the line, so copying a line copies its schedules too. An empty list is a valid value.
  std::vector<SDExtSalesOrderDeliverySchedule> DeliverySchedules;
};
// Only LineID needs a key of its own; the other keys are the member names. Renaming one of those
// members therefore changes the JSON unless the old name is given as the key.
RECORD(SDExtSalesOrderLine) = {
    FIELD(LineID, "LineId"),
    FIELD(LineNum),
    FIELD(AssortmentNum),
    FIELD(AssortmentName),
    FIELD(AllDeliveryComplete),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(PriceListNum),
    FIELD(PriceListDescription),
    FIELD(UnitNum),
    FIELD(UnitName),
    FIELD(IssuingInstructionNum),
    FIELD(IssuingInstructionDescription),
    FIELD(TransportAccountableOrgNum),
    FIELD(TransportAccountableNum),
    FIELD(TransportAccountableName),
    FIELD(TrAdmOrgNum),
    FIELD(TrAdmNum),
    FIELD(TrAdmName),
    FIELD(MPointNum),
    FIELD(MPointDescription),
    FIELD(MMethodNum),
    FIELD(MMethodDescription),
    FIELD(SettlementMMetNum),
    FIELD(SettlementMMetDescription),
    FIELD(MPartyNum),
    FIELD(MPartyOrgNum),
    FIELD(MPartyName),
    FIELD(PickUpLocationNum),
    FIELD(PickUpLocationName),
    FIELD(DeliveryLocationNum),
    FIELD(DeliveryLocationName),
    FIELD(LastModified),
    FIELD(RowVersion),
    FIELD(DeliverySchedules),
};

// A sales order of the trade system.
struct SDExtSalesOrder {
  std::string OrderID;
  std::string HeadStatus;
  // A number, while OrderNumExternal and PurchaseOrderNum further down are texts. Comparing them
  // needs a conversion, and those texts need not be numeric.
  int64_t OrderNum = 0;
  std::string SellerOrgNum;
  std::string SellerName;
  std::string SellerAddress;
  std::string SellerZipCode;
  std::string SellerCity;
  std::string SellerCountryCode;
  std::string SellerCountryName;
  std::string SellerEMail;
  std::string SellerContactPhone;
  std::string SellerContactName;
  std::string SellerContactEMail;
  std::string SellerContactEMailCopyMeasuringReceipt;
  int64_t SellerDepartmentNum = 0;
  std::string SellerDepartmentName;
  int64_t SellerPartyVSYSNum = 0;
  std::string SellerPartyVSYSName;
  int64_t SellerPartyVSYSIntNum = 0;
  int64_t SalesCodeNum = 0;
  std::string SalesCodeDescription;
  int64_t OriginNum = 0;
  int64_t DeliveryPointTypeNum = 0;
  std::string BuyerOrgNum;
  std::string BuyerName;
  // Spelled with one d, unlike SellerAddress. The key comes from the member name, so correcting
  // the spelling here alone would make the record look for another key.
  std::string BuyerAdress;
  std::string BuyerZipCode;
  std::string BuyerCity;
  std::string BuyerCountryCode;
  std::string BuyerCountryName;
  std::string BuyerEMail;
  std::string BuyerContactPhone;
  std::string BuyerContactName;
  std::string BuyerContactEMail;
  std::string BuyerContactEMailCopyMeasuringReceipt;
  int64_t BuyerDepartmentNum = 0;
  std::string BuyerDepartmentName;
  int64_t BuyerPartyVSYSNum = 0;
  std::string BuyerPartyVSYSName;
  int64_t BuyerPartyVSYSIntNum = 0;
  std::string CurrencyCode;
  int64_t DeliveryTypeNum = 0;
  std::string DeliveryTypeDescription;
  std::string Message;
  // A number among flags: IsMaster and NeedsAction beside it are bool, so don't test this one as
  // if it could only be true or false.
  int64_t BorderTrade = 0;
  bool IsMaster = false;
  bool NeedsAction = false;
  int64_t TransactionHistoryNum = 0;
  // The dates of the order are texts as they came. Parse them before comparing, since nothing here
  // promises a form that sorts by time.
  std::string ContractDate;
  std::string ValidToDate;
  int64_t MeasuringPurposesNum = 0;
  std::string MeasuringPurposesDescription;
  int64_t SettlementPlanTypeNum = 0;
  std::string SettlementPlanTypeDescription;
  int64_t MeasuringReceiptNum = 0;
  std::string MeasuringReceiptDescription;
  bool LogsDetailInvoice = false;
  int64_t TreatmentOfTransportAssignmentNum = 0;
  std::string TreatmentOfTransportAssignmentDescription;
  int64_t CertificationNum = 0;
  std::string CertificationDescription;
  std::string COCCertification;
  std::string OrderNumExternal;
  std::string PurchaseOrderNum;
  // The two line totals come with the order and are not summed from Lines, so a change to the
  // lines leaves them as they were.
  int64_t VolumLineTotal = 0;
  int64_t VolumConnectedLineTotal = 0;
  std::string LastModified;
  std::string RowVersion;
  // Lines and their schedules are held by value, so a copy of the order is a copy of the whole
  // tree. Pass it by reference where a copy isn't needed.
  std::vector<SDExtSalesOrderLine> Lines;
};
RECORD(SDExtSalesOrder) = {
    FIELD(OrderID, "OrderId"),
    FIELD(HeadStatus),
    FIELD(OrderNum),
    FIELD(SellerOrgNum),
    FIELD(SellerName),
    FIELD(SellerAddress),
    FIELD(SellerZipCode),
    FIELD(SellerCity),
    FIELD(SellerCountryCode),
    FIELD(SellerCountryName),
    FIELD(SellerEMail),
    FIELD(SellerContactPhone),
    FIELD(SellerContactName),
    FIELD(SellerContactEMail),
    FIELD(SellerContactEMailCopyMeasuringReceipt),
    FIELD(SellerDepartmentNum),
    FIELD(SellerDepartmentName),
    FIELD(SellerPartyVSYSNum),
    FIELD(SellerPartyVSYSName),
    FIELD(SellerPartyVSYSIntNum),
    FIELD(SalesCodeNum),
    FIELD(SalesCodeDescription),
    FIELD(OriginNum),
    FIELD(DeliveryPointTypeNum),
    FIELD(BuyerOrgNum),
    FIELD(BuyerName),
    FIELD(BuyerAdress),
    FIELD(BuyerZipCode),
    FIELD(BuyerCity),
    FIELD(BuyerCountryCode),
    FIELD(BuyerCountryName),
    FIELD(BuyerEMail),
    FIELD(BuyerContactPhone),
    FIELD(BuyerContactName),
    FIELD(BuyerContactEMail),
    FIELD(BuyerContactEMailCopyMeasuringReceipt),
    FIELD(BuyerDepartmentNum),
    FIELD(BuyerDepartmentName),
    FIELD(BuyerPartyVSYSNum),
    FIELD(BuyerPartyVSYSName),
    FIELD(BuyerPartyVSYSIntNum),
    FIELD(CurrencyCode),
    FIELD(DeliveryTypeNum),
    FIELD(DeliveryTypeDescription),
    FIELD(Message),
    FIELD(BorderTrade),
    FIELD(IsMaster),
    FIELD(NeedsAction),
    FIELD(TransactionHistoryNum),
    FIELD(ContractDate),
    FIELD(ValidToDate),
    FIELD(MeasuringPurposesNum),
    FIELD(MeasuringPurposesDescription),
    FIELD(SettlementPlanTypeNum),
    FIELD(SettlementPlanTypeDescription),
    FIELD(MeasuringReceiptNum),
    FIELD(MeasuringReceiptDescription),
    FIELD(LogsDetailInvoice),
    FIELD(TreatmentOfTransportAssignmentNum),
    FIELD(TreatmentOfTransportAssignmentDescription),
    FIELD(CertificationNum),
    FIELD(CertificationDescription),
    FIELD(COCCertification),
    FIELD(OrderNumExternal),
    FIELD(PurchaseOrderNum),
    FIELD(VolumLineTotal),
    FIELD(VolumConnectedLineTotal),
    FIELD(LastModified),
    FIELD(RowVersion),
    FIELD(Lines),
};

}  // namespace ovra::rireroro
