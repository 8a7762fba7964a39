// The form in which earlier versions stored a purchase order: the head split into a head part, a
// products part with the lines, and settlement, transport and environment parts, beside the resale
// connections, whose presence marks the form. It is only read, and converted into the current
// form by ToNew(). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "model/records/gbnr.h"
#include "rireroro/purchaseorder/purchase_order.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/records/resale.h"

namespace ovra::purchaseorder {

using rireroro::SDDeliveryCoordinates;
using rireroro::SDExtEUWoodTypeList;

// One period of an old line's delivery schedule.
struct SDDeliverySchedule {
  // Both this id and PurchaseLineID are carried over unchanged, and neither is checked or
  // generated during the conversion.
  std::string PurchaseDeliveryScheduleID;
  std::string PurchaseLineID;
  // Not carried over: a converted entry refers to its line through PurchaseLineID alone.
  std::optional<std::string> LineID;
  int64_t DeliveryScheduleNum = 0;
  // AllPeriodStarts() collects this value, not the PeriodStart of the line that owns the schedule.
  int64_t PeriodStart = 0;
  // May be absent or 0, and the conversion treats the two alike, so code that reads the old form
  // directly has to handle both.
  std::optional<int64_t> PeriodStop;
  std::optional<int64_t> VolConnected;
  int64_t Vol = 0;
  // Read from the old form but not carried over by ToNew().
  bool Add = false;
  // Carried over as it is. An inactive schedule is still converted, and AllPeriodStarts() still
  // counts its start.
  bool Inactive = false;
};
// Members ending in ID are stored under keys ending in "Id", so those entries name their key
// explicitly. Changing such a string would break the match with orders that are already stored.
RECORD(SDDeliverySchedule) = {
    FIELD(PurchaseDeliveryScheduleID, "PurchaseDeliveryScheduleId"),
    FIELD(PurchaseLineID, "PurchaseLineId"),
    FIELD(LineID, "LineId", kOmitEmpty),
    FIELD(DeliveryScheduleNum),
    FIELD(PeriodStart),
    FIELD(PeriodStop, "PeriodStop", kOmitEmpty),
    FIELD(VolConnected),
    FIELD(Vol),
    FIELD(Add),
    FIELD(Inactive),
};

using SDDeliverySchedules = std::vector<SDDeliverySchedule>;

// A line of the old products part.
struct SDPurchaseLine {
  bool AllDeliveryComplete = false;
  std::string AssortmentName;
  // Copied even when it is 0, unlike UnitNum below, whose 0 is held back.
  int64_t AssortmentNum = 0;
  std::optional<SDDeliveryCoordinates> DeliveryCoordinates;
  std::optional<std::string> DeliveryLocationGeoposID;
  std::optional<std::string> DeliveryLocationID;
  std::string DeliveryLocationName;
  std::optional<int64_t> DeliveryLocationNum;
  // Held by value inside the line. ToExt() converts the list entry by entry in its stored order,
  // and an empty list stays empty.
  SDDeliverySchedules DeliveryScheduleList;
  // The elements already have the type used by the current form, so the list is copied whole,
  // without a conversion of its own.
  std::vector<SDExtEUWoodTypeList> EUWoodTypeList;
  std::string HeadID;
  std::optional<std::string> IssuingInstructionDescription;
  std::optional<int64_t> IssuingInstructionNum;
  // A line without an id stays without one after the conversion, which makes up neither ids nor
  // line numbers.
  std::optional<std::string> LineID;
  std::optional<int64_t> LineNum;
  std::optional<std::string> MMethodDescription;
  std::optional<int64_t> MMethodNum;
  std::optional<std::string> MPartyName;
  std::optional<int64_t> MPartyNum;
  std::optional<std::string> MPartyOrgNum;
  std::optional<int64_t> MPointNum;
  // Goes to MPointDescription in the current line. The names differ, so a search for this one does
  // not find the target field.
  std::optional<std::string> MPointNumDescription;
  // The line's own start, copied separately from the starts in DeliveryScheduleList. The
  // conversion does not compare them.
  int64_t PeriodStart = 0;
  std::optional<SDDeliveryCoordinates> PickUpCoordinates;
  std::optional<std::string> PickUpLocationGeoposID;
  std::optional<std::string> PickUpLocationID;
  std::optional<std::string> PickUpLocationName;
  std::optional<int64_t> PickUpLocationNum;
  // Plain values, like the price list number below, so a line stored without them cannot be told
  // from one with an empty description and number 0.
  std::string PriceListDescription;
  int64_t PriceListNum = 0;
  std::optional<int64_t> SettlementMMetNum;
  // Becomes SettlementMMetDescription in the current line, whose name follows the shorter form
  // that SettlementMMetNum already has here.
  std::optional<std::string> SettlementMMethodDescription;
  std::optional<std::string> TrAdmName;
  std::optional<int64_t> TrAdmNum;
  std::optional<std::string> TrAdmOrgNum;
  std::optional<std::string> TransportAccountableName;
  std::optional<int64_t> TransportAccountableNum;
  std::optional<std::string> TransportAccountableOrgNum;
  std::string UnitName;
  int64_t UnitNum = 0;  // 0 for none chosen.
  int64_t Vol = 0;
  // Stays behind in the conversion. The spelling matters, because its FIELD entry gives no other
  // key: renaming the member would change the key it is read from.
  int64_t VolDevided = 0;
  std::optional<int64_t> VolPeriod;
  std::optional<int64_t> VolReadyToShip;
  // Has three states: absent, false and true. IsDeleteSet() folds the first two together, while
  // ToExtLine() keeps them apart.
  std::optional<bool> Delete;
};
// Describes how a line is stored, and it must be kept in step with the struct: a member without an
// entry here would keep its default after reading. The order of the entries follows the struct,
// which makes a gap easier to spot.
RECORD(SDPurchaseLine) = {
    FIELD(AllDeliveryComplete),
    FIELD(AssortmentName),
    FIELD(AssortmentNum),
    FIELD(DeliveryCoordinates),
    FIELD(DeliveryLocationGeoposID, "DeliveryLocationGeoposId", kOmitEmpty),
    FIELD(DeliveryLocationID, "DeliveryLocationId", kOmitEmpty),
    FIELD(DeliveryLocationName),
    FIELD(DeliveryLocationNum, "DeliveryLocationNum", kOmitEmpty),
    FIELD(DeliveryScheduleList),
    FIELD(EUWoodTypeList),
    FIELD(HeadID, "HeadId"),
    FIELD(IssuingInstructionDescription, "IssuingInstructionDescription", kOmitEmpty),
    FIELD(IssuingInstructionNum, "IssuingInstructionNum", kOmitEmpty),
    FIELD(LineID, "LineId", kOmitEmpty),
    FIELD(LineNum, "LineNum", kOmitEmpty),
    FIELD(MMethodDescription, "MMethodDescription", kOmitEmpty),
    FIELD(MMethodNum, "MMethodNum", kOmitEmpty),
    FIELD(MPartyName, "MPartyName", kOmitEmpty),
    FIELD(MPartyNum, "MPartyNum", kOmitEmpty),
    FIELD(MPartyOrgNum, "MPartyOrgNum", kOmitEmpty),
    FIELD(MPointNum, "MPointNum", kOmitEmpty),
    FIELD(MPointNumDescription, "MPointNumDescription", kOmitEmpty),
    FIELD(PeriodStart),
    FIELD(PickUpCoordinates),
    FIELD(PickUpLocationGeoposID, "PickUpLocationGeoposId", kOmitEmpty),
    FIELD(PickUpLocationID, "PickUpLocationId", kOmitEmpty),
    FIELD(PickUpLocationName),
    FIELD(PickUpLocationNum, "PickUpLocationNum", kOmitEmpty),
    FIELD(PriceListDescription),
    FIELD(PriceListNum),
    FIELD(SettlementMMetNum, "SettlementMMetNum", kOmitEmpty),
    FIELD(SettlementMMethodDescription, "SettlementMMethodDescription", kOmitEmpty),
    FIELD(TrAdmName, "TrAdmName", kOmitEmpty),
    FIELD(TrAdmNum, "TrAdmNum", kOmitEmpty),
    FIELD(TrAdmOrgNum, "TrAdmOrgNum", kOmitEmpty),
    FIELD(TransportAccountableName, "TransportAccountableName", kOmitEmpty),
    FIELD(TransportAccountableNum, "TransportAccountableNum", kOmitEmpty),
    FIELD(TransportAccountableOrgNum, "TransportAccountableOrgNum", kOmitEmpty),
    FIELD(UnitName),
    FIELD(UnitNum),
    FIELD(Vol),
    FIELD(VolDevided),
    FIELD(VolPeriod, "VolPeriod", kOmitEmpty),
    FIELD(VolReadyToShip, "VolReadyToShip", kOmitEmpty),
    FIELD(Delete, "Delete", kOmitEmpty),
};

// The old products part: the lines, with a copy of head fields that the head part also has.
struct SDPurchaseProducts {
  // None of the buyer, seller, delivery or status fields in this part reach the current order.
  // ToNew() takes the buyer, the seller and the status from SDPurchaseHead, so where the two
  // copies disagree the head part's value wins.
  std::string BuyerName;
  std::string BuyerOrgNum;
  int64_t BuyerPartyVSYSNum = 0;
  std::optional<std::string> DeliveryLocationGeoposID;
  std::optional<int64_t> DeliveryTypeNum;
  int64_t HeadStatusNum = 0;
  // The only member that the conversion and AllPeriodStarts() read. ToExtLines() keeps its order
  // and its length.
  std::vector<SDPurchaseLine> LineList;
  std::optional<std::string> PickUpLocationGeoposID;
  std::string SellerOrgNum;
  int64_t SellerPartyVSYSNum = 0;
};
// Both geopos ids are stored under keys ending in "Id", but only the pick-up one is marked
// kOmitEmpty.
RECORD(SDPurchaseProducts) = {
    FIELD(BuyerName),         FIELD(BuyerOrgNum),
    FIELD(BuyerPartyVSYSNum), FIELD(DeliveryLocationGeoposID, "DeliveryLocationGeoposId"),
    FIELD(DeliveryTypeNum),   FIELD(HeadStatusNum),
    FIELD(LineList),          FIELD(PickUpLocationGeoposID, "PickUpLocationGeoposId", kOmitEmpty),
    FIELD(SellerOrgNum),      FIELD(SellerPartyVSYSNum),
};

// The old head part: the order, the seller and the buyer.
struct SDPurchaseHead {
  // A plain string, so a head without an id has an empty one here, and that empty string is copied
  // to the new order. The parts below repeat the id, but only this one is used.
  std::string PurchaseHeadID;
  std::optional<bool> ForestOwnersAgreement;
  // Together with GridNum and HoldingNum this forms the property number that Gbnr() reads and
  // SetGbnr() writes. Each of the three can be absent on its own, which is why Gbnr() returns an
  // optional.
  std::optional<int64_t> MuniNum;
  // Fills both MuniName and Municipality in the current head.
  std::optional<std::string> MuniName;
  std::optional<int64_t> GridNum;
  std::optional<int64_t> HoldingNum;
  std::optional<int64_t> LeaseNum;
  std::optional<int64_t> HeadStatusNum;
  std::optional<std::string> HeadStatusName;
  // Not carried over by ToNew().
  std::optional<std::string> PropertyName;
  // Has no effect on the converted order, whose flag is true even where this one is false.
  bool DiligenceReview = false;
  // A separate field from HeadStatusNum. The conversion carries HeadStatusNum and HeadStatusName
  // and leaves this one behind.
  std::optional<int64_t> HeadStatus;
  // Kept as text and copied without being parsed, so a malformed date passes through the
  // conversion unchanged.
  std::optional<std::string> OrderDate;
  std::optional<int64_t> OrderNum;
  std::optional<std::string> OrderNumExternal;
  // The number that HasNumericSellerOrgNum() checks. The copy in the products part is not
  // consulted.
  std::optional<std::string> SellerOrgNum;
  std::optional<std::string> SellerName;
  std::optional<std::string> SellerAddress;
  // The only optional in this part that loses its absent state: ToNew() turns a missing zip code
  // into an empty string.
  std::optional<std::string> SellerZipCode;
  std::optional<std::string> SellerCity;
  std::optional<std::string> SellerCountryCode;
  std::optional<std::string> SellerCountryName;
  std::optional<std::string> SellerEMail;
  std::optional<std::string> SellerContactPhone;
  std::optional<std::string> SellerContactName;
  std::optional<std::string> SellerContactEMail;
  std::optional<std::string> SellerContactEMailCopyMeasuringReceipt;
  std::optional<int64_t> SellerDepartmentNum;
  std::optional<std::string> SellerDepartmentName;
  std::optional<int64_t> SellerPartyVSYSNum;
  std::optional<int64_t> SellerPartyVSYSIntNum;
  std::optional<std::string> SellerPartyVSYSName;
  std::optional<int64_t> SalesCodeNum;
  std::optional<std::string> SalesCodeDescription;
  std::optional<int64_t> OriginNum;
  std::optional<int64_t> DeliveryPointTypeNum;
  std::optional<std::string> BuyerOrgNum;
  std::optional<std::string> BuyerName;
  // Spelled with one d in the stored key and in the current form as well, so correcting it means
  // changing all of them together.
  std::optional<std::string> BuyerAdress;
  std::optional<std::string> BuyerZipCode;
  std::optional<std::string> BuyerCity;
  std::optional<std::string> BuyerCountryCode;
  std::optional<std::string> BuyerCountryName;
  std::optional<std::string> BuyerEMail;
  std::optional<std::string> BuyerContactPhone;
  std::optional<std::string> BuyerContactName;
  std::optional<std::string> BuyerContactEMail;
  std::optional<std::string> BuyerContactEMailCopyMeasuringReceipt;
  std::optional<int64_t> BuyerDepartmentNum;
  std::optional<std::string> BuyerDepartmentName;
  std::optional<int64_t> BuyerPartyVSYSNum;
  std::optional<int64_t> BuyerPartyVSYSIntNum;
  std::optional<std::string> BuyerPartyVSYSName;
  // Not used by the conversion, which takes the logging type from the environment part. An order
  // that has the type only here ends up without it.
  int64_t LoggingTypeNum = 0;
  std::optional<std::string> CurrencyCode;
  // A plain bool, so a head that was stored without it reads as false.
  bool AutosendEDoc = false;
  std::optional<std::string> OwnershipMark;
  std::optional<int64_t> DeliveryTypeNum;
  std::optional<std::string> DeliveryTypeDescription;
  // This and the two location fields after it stay behind. The delivery locations that reach the
  // current order are those of the individual lines.
  std::optional<int64_t> DeliveryLocationNum;
  std::optional<std::string> DeliveryLocationName;
  std::optional<std::string> DeliveryLocationGeoposID;
  std::optional<std::string> Message;
  std::optional<int64_t> BorderTrade;
  std::optional<bool> IsMaster;
  std::optional<bool> NeedsAction;
  std::optional<int64_t> TransactionHistoryNum;
  // Neither this nor MunicipalityNum is carried over. The current head gets its municipality from
  // MuniName and MuniNum.
  std::optional<std::string> MunicipalityName;
  std::optional<std::string> MunicipalityNum;
};
// Every entry is marked kOmitEmpty, so keys may be missing from a stored head. The optional
// members then stay absent, and the plain ones keep the defaults given in the struct.
RECORD(SDPurchaseHead) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId", kOmitEmpty),
    FIELD(ForestOwnersAgreement, "ForestOwnersAgreement", kOmitEmpty),
    FIELD(MuniNum, "MuniNum", kOmitEmpty),
    FIELD(MuniName, "MuniName", kOmitEmpty),
    FIELD(GridNum, "GridNum", kOmitEmpty),
    FIELD(HoldingNum, "HoldingNum", kOmitEmpty),
    FIELD(LeaseNum, "LeaseNum", kOmitEmpty),
    FIELD(HeadStatusNum, "HeadStatusNum", kOmitEmpty),
    FIELD(HeadStatusName, "HeadStatusName", kOmitEmpty),
    FIELD(PropertyName, "PropertyName", kOmitEmpty),
    FIELD(DiligenceReview, "DiligenceReview", kOmitEmpty),
    FIELD(HeadStatus, "HeadStatus", kOmitEmpty),
    FIELD(OrderDate, "OrderDate", kOmitEmpty),
    FIELD(OrderNum, "OrderNum", kOmitEmpty),
    FIELD(OrderNumExternal, "OrderNumExternal", kOmitEmpty),
    FIELD(SellerOrgNum, "SellerOrgNum", kOmitEmpty),
    FIELD(SellerName, "SellerName", kOmitEmpty),
    FIELD(SellerAddress, "SellerAddress", kOmitEmpty),
    FIELD(SellerZipCode, "SellerZipCode", kOmitEmpty),
    FIELD(SellerCity, "SellerCity", kOmitEmpty),
    FIELD(SellerCountryCode, "SellerCountryCode", kOmitEmpty),
    FIELD(SellerCountryName, "SellerCountryName", kOmitEmpty),
    FIELD(SellerEMail, "SellerEMail", kOmitEmpty),
    FIELD(SellerContactPhone, "SellerContactPhone", kOmitEmpty),
    FIELD(SellerContactName, "SellerContactName", kOmitEmpty),
    FIELD(SellerContactEMail, "SellerContactEMail", kOmitEmpty),
    FIELD(SellerContactEMailCopyMeasuringReceipt, "SellerContactEMailCopyMeasuringReceipt",
          kOmitEmpty),
    FIELD(SellerDepartmentNum, "SellerDepartmentNum", kOmitEmpty),
    FIELD(SellerDepartmentName, "SellerDepartmentName", kOmitEmpty),
    FIELD(SellerPartyVSYSNum, "SellerPartyVSYSNum", kOmitEmpty),
    FIELD(SellerPartyVSYSIntNum, "SellerPartyVSYSIntNum", kOmitEmpty),
    FIELD(SellerPartyVSYSName, "SellerPartyVSYSName", kOmitEmpty),
    FIELD(SalesCodeNum, "SalesCodeNum", kOmitEmpty),
    FIELD(SalesCodeDescription, "SalesCodeDescription", kOmitEmpty),
    FIELD(OriginNum, "OriginNum", kOmitEmpty),
    FIELD(DeliveryPointTypeNum, "DeliveryPointTypeNum", kOmitEmpty),
    FIELD(BuyerOrgNum, "BuyerOrgNum", kOmitEmpty),
    FIELD(BuyerName, "BuyerName", kOmitEmpty),
    FIELD(BuyerAdress, "BuyerAdress", kOmitEmpty),
    FIELD(BuyerZipCode, "BuyerZipCode", kOmitEmpty),
    FIELD(BuyerCity, "BuyerCity", kOmitEmpty),
    FIELD(BuyerCountryCode, "BuyerCountryCode", kOmitEmpty),
    FIELD(BuyerCountryName, "BuyerCountryName", kOmitEmpty),
    FIELD(BuyerEMail, "BuyerEMail", kOmitEmpty),
    FIELD(BuyerContactPhone, "BuyerContactPhone", kOmitEmpty),
    FIELD(BuyerContactName, "BuyerContactName", kOmitEmpty),
    FIELD(BuyerContactEMail, "BuyerContactEMail", kOmitEmpty),
    FIELD(BuyerContactEMailCopyMeasuringReceipt, "BuyerContactEMailCopyMeasuringReceipt",
          kOmitEmpty),
    FIELD(BuyerDepartmentNum, "BuyerDepartmentNum", kOmitEmpty),
    FIELD(BuyerDepartmentName, "BuyerDepartmentName", kOmitEmpty),
    FIELD(BuyerPartyVSYSNum, "BuyerPartyVSYSNum", kOmitEmpty),
    FIELD(BuyerPartyVSYSIntNum, "BuyerPartyVSYSIntNum", kOmitEmpty),
    FIELD(BuyerPartyVSYSName, "BuyerPartyVSYSName", kOmitEmpty),
    FIELD(LoggingTypeNum, "LoggingTypeNum", kOmitEmpty),
    FIELD(CurrencyCode, "CurrencyCode", kOmitEmpty),
    FIELD(AutosendEDoc, "AutosendEDoc", kOmitEmpty),
    FIELD(OwnershipMark, "OwnershipMark", kOmitEmpty),
    FIELD(DeliveryTypeNum, "DeliveryTypeNum", kOmitEmpty),
    FIELD(DeliveryTypeDescription, "DeliveryTypeDescription", kOmitEmpty),
    FIELD(DeliveryLocationNum, "DeliveryLocationNum", kOmitEmpty),
    FIELD(DeliveryLocationName, "DeliveryLocationName", kOmitEmpty),
    FIELD(DeliveryLocationGeoposID, "DeliveryLocationGeoposId", kOmitEmpty),
    FIELD(Message, "Message", kOmitEmpty),
    FIELD(BorderTrade, "BorderTrade", kOmitEmpty),
    FIELD(IsMaster, "IsMaster", kOmitEmpty),
    FIELD(NeedsAction, "NeedsAction", kOmitEmpty),
    FIELD(TransactionHistoryNum, "TransactionHistoryNum", kOmitEmpty),
    FIELD(MunicipalityName, "MunicipalityName", kOmitEmpty),
    FIELD(MunicipalityNum, "MunicipalityNum", kOmitEmpty),
};

// The old settlement part.
struct SDPurchaseSettlement {
  std::string PurchaseHeadID;
  // Not carried over by ToNew().
  std::optional<double> SubstractShareCapital;
  std::optional<int64_t> ForestryFundPercentage;
  std::optional<bool> SettlementDetail;
  std::optional<bool> SplitSettlement;
  std::optional<int64_t> OperationAgreement;
  std::optional<int64_t> OperationCost;
  // A second copy of the status. The current order uses the head part's, and the same goes for
  // CurrencyCode below.
  std::optional<int64_t> HeadStatusNum;
  // Text, like ValidToDate after it. Both are copied as stored, and nothing checks that the first
  // comes before the second.
  std::optional<std::string> ContractDate;
  std::optional<std::string> ValidToDate;
  std::optional<std::string> CurrencyCode;
  std::optional<int64_t> SettlementTypeNum;
  std::optional<std::string> SettlementTypeDescription;
  std::optional<int64_t> MeasuringPurposesNum;
  std::optional<std::string> MeasuringPurposesDescription;
  std::optional<int64_t> SettlementPlanTypeNum;
  std::optional<std::string> SettlementPlanTypeDescription;
  std::optional<int64_t> MeasuringReceiptNum;
  std::optional<std::string> MeasuringReceiptDescription;
  std::optional<bool> LogsDetailInvoice;
};
// No entry here is marked kOmitEmpty, in contrast to the head part, whose entries all are.
RECORD(SDPurchaseSettlement) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(SubstractShareCapital),
    FIELD(ForestryFundPercentage),
    FIELD(SettlementDetail),
    FIELD(SplitSettlement),
    FIELD(OperationAgreement),
    FIELD(OperationCost),
    FIELD(HeadStatusNum),
    FIELD(ContractDate),
    FIELD(ValidToDate),
    FIELD(CurrencyCode),
    FIELD(SettlementTypeNum),
    FIELD(SettlementTypeDescription),
    FIELD(MeasuringPurposesNum),
    FIELD(MeasuringPurposesDescription),
    FIELD(SettlementPlanTypeNum),
    FIELD(SettlementPlanTypeDescription),
    FIELD(MeasuringReceiptNum),
    FIELD(MeasuringReceiptDescription),
    FIELD(LogsDetailInvoice),
};

// The old transport part.
struct SDPurchaseTransport {
  std::string PurchaseHeadID;
  std::optional<std::string> RoadContactDay;
  std::optional<std::string> RoadContactNight;
  std::optional<std::string> MessageToTransport;
  // Not optional here, unlike in the head, settlement and environment parts, so a missing status
  // reads as 0. It does not reach the current order.
  int64_t HeadStatusNum = 0;
  // The number and its description are copied independently, so either can be present without the
  // other.
  std::optional<int64_t> TreatmentOfTransportAssignmentNum;
  std::optional<std::string> TreatmentOfTransportAssignmentDescription;
};
RECORD(SDPurchaseTransport) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(RoadContactDay, "RoadContactDay", kOmitEmpty),
    FIELD(RoadContactNight, "RoadContactNight", kOmitEmpty),
    FIELD(MessageToTransport, "MessageToTransport", kOmitEmpty),
    FIELD(HeadStatusNum),
    FIELD(TreatmentOfTransportAssignmentNum, "TreatmentOfTransportAssignmentNum", kOmitEmpty),
    FIELD(TreatmentOfTransportAssignmentDescription, "TreatmentOfTransportAssignmentDescription",
          kOmitEmpty),
};

// The old environment part: certification and logging type (0 for none chosen).
struct SDPurchaseEnvironment {
  std::string PurchaseHeadID;
  // Ignored by the conversion, just like the flag of the same name in the head part.
  std::optional<bool> DiligenceReview;
  std::optional<int64_t> HeadStatusNum;
  std::optional<int64_t> CertificationNum;
  std::optional<std::string> CertificationDescription;
  std::optional<std::string> COCCertification;
  // The only source of the logging type in the converted order. A 0 is not copied, which leaves
  // the new head's field at its default.
  int64_t LoggingTypeNum = 0;
};
RECORD(SDPurchaseEnvironment) = {
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(DiligenceReview),
    FIELD(HeadStatusNum, "HeadStatusNum", kOmitEmpty),
    FIELD(CertificationNum, "CertificationNum", kOmitEmpty),
    FIELD(CertificationDescription, "CertificationDescription", kOmitEmpty),
    FIELD(COCCertification, "COCCertification", kOmitEmpty),
    FIELD(LoggingTypeNum),
};

// A part that the document lacks reads as a part of empty values.
struct SDOldPurchaseOrder {
  // An optional, like the four parts after it, so an absent part can be told from an empty one
  // when reading this struct. ToNew() gives the same result for both.
  std::optional<SDPurchaseHead> Head;
  std::optional<SDPurchaseProducts> Products;
  std::optional<SDPurchaseSettlement> Settlement;
  std::optional<SDPurchaseTransport> Transport;
  std::optional<SDPurchaseEnvironment> Environment;
  // Held by value and not as an optional, so once the order has been read this member cannot show
  // whether the document contained the connections. A check for the old form has to look at the
  // document itself.
  rireroro::SDPurchaseResale Resale;
  // Already of the type that the current order uses, as is AdditionalFields, so ToNew() copies
  // both whole.
  rireroro::SDContractorOrders ContractorOrders;
  rireroro::AdditionalFields AdditionalFields;
};
// The parts are stored under keys that begin with a small letter, so each entry names its key. The
// members inside the parts mostly use their own names.
RECORD(SDOldPurchaseOrder) = {
    FIELD(Head, "head", kOmitEmpty),
    FIELD(Products, "products", kOmitEmpty),
    FIELD(Settlement, "settlement", kOmitEmpty),
    FIELD(Transport, "transport", kOmitEmpty),
    FIELD(Environment, "environment", kOmitEmpty),
    FIELD(Resale, "resale"),
    FIELD(ContractorOrders, "contractorOrders"),
    FIELD(AdditionalFields, "additionalFields"),
};

// The current form of the order. The resale connections are not carried over.
SDPurchaseOrder ToNew(const SDOldPurchaseOrder& old);
// Can be used without ToNew() when only the lines are needed. The result holds copies and does not
// depend on the products part afterwards.
SDExtPurchaseLines ToExtLines(const SDPurchaseProducts& products);
// ToExtLines() uses this for each line's schedules. Entries keep their order, and none is filtered
// out.
std::vector<rireroro::SDExtDeliveryScheduleList> ToExt(const SDDeliverySchedules& schedules);
// Every delivery schedule's start period, once each and ascending.
std::vector<int64_t> AllPeriodStarts(const SDPurchaseProducts& products);

// As for the current head.
bool HasNumericSellerOrgNum(const SDPurchaseHead& head);
// Returns an optional because an old head may lack any of the numbers it needs.
std::optional<model::GBNR> Gbnr(const SDPurchaseHead& head);
// Changes the old head in place. An order already converted from that head is a separate copy and
// does not see the change.
void SetGbnr(SDPurchaseHead& head, int64_t municipality, int64_t farm, int64_t holding);

// Reads only the mark on the line itself and is not affected by the state of its schedules.
bool IsDeleteSet(const SDPurchaseLine& line);

}  // namespace ovra::purchaseorder
