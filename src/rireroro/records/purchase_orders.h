// The trade system's external purchase order: the head of a timber purchase with its lines, their
// delivery schedules and the order's supply points, as the trade system reads and writes them.
// Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/value/record.h"
#include "rireroro/records/supply_points.h"

namespace ovra::rireroro {

// A position in UTM needs its zone and hemisphere: the same pair of coordinates recurs in other
// zones and on the other side of the equator. Zones run from 1 to 60, so the default zone 0 marks
// a position that was not filled in.
struct SDUtm {
  double XCoord = 0;
  double YCoord = 0;
  int64_t UtmZone = 0;
  bool ZoneIsNorth = false;
  std::string Band;
};
// With one argument the member's own name is the key. Renaming such a member therefore changes the
// JSON, whereas a member with an explicit key can be renamed freely.
RECORD(SDUtm) = {
    FIELD(XCoord), FIELD(YCoord), FIELD(UtmZone), FIELD(ZoneIsNorth), FIELD(Band),
};

// The default 0, 0 is a real point on the globe, so it cannot be told from an unset position by
// its values alone.
struct SDGps {
  double Latitude = 0;
  double Longitude = 0;
};
RECORD(SDGps) = {FIELD(Latitude), FIELD(Longitude)};

// Where a line's timber is picked up or delivered.
struct SDDeliveryCoordinates {
  // This id and the type are optional, but the two positions and the name below are not. A record
  // without an id still carries zeros for its coordinates.
  std::optional<std::string> GeopositionID;
  std::optional<int64_t> GeotypeID;
  // The same place may be given in UTM and in degrees. Nothing in the record keeps the two in
  // step, so code that moves the point has to update both.
  SDUtm Utm;
  SDGps Gps;
  std::string Name;
};
RECORD(SDDeliveryCoordinates) = {
    FIELD(GeopositionID, "GeopositionId"),
    FIELD(GeotypeID, "GeotypeId"),
    FIELD(Utm),
    FIELD(Gps),
    FIELD(Name),
};

// A sales order that a delivery schedule's volume is connected to.
struct SDExtConnectedSalesOrders {
  std::optional<int64_t> BuyerLineNum;
  std::optional<std::string> BuyerName;
  std::optional<int64_t> BuyerOrderNum;
  // White space in this number and in SellerOrgNum is removed by NormalizeOrgNumsForVsys, which
  // gets here through the line's delivery schedules.
  std::optional<std::string> BuyerOrgNum;
  // Text here, while the purchase head holds its BuyerPartyVSYSNum as an integer. The same goes
  // for the seller's number, so comparing a sale with its head needs a conversion.
  std::optional<std::string> BuyerPartyVSYSNum;
  std::optional<int64_t> SellerLineNum;
  std::optional<std::string> SellerName;
  std::optional<int64_t> SellerOrderNum;
  std::optional<std::string> SellerOrgNum;
  std::optional<std::string> SellerPartyVSYSNum;
  // Absent and 0 are different values here; use value_or where no connection should count as no
  // volume.
  std::optional<int64_t> VolConnected;
};
RECORD(SDExtConnectedSalesOrders) = {
    FIELD(BuyerLineNum),       FIELD(BuyerName),         FIELD(BuyerOrderNum),
    FIELD(BuyerOrgNum),        FIELD(BuyerPartyVSYSNum), FIELD(SellerLineNum),
    FIELD(SellerName),         FIELD(SellerOrderNum),    FIELD(SellerOrgNum),
    FIELD(SellerPartyVSYSNum), FIELD(VolConnected),
};

// One period of a purchase line's delivery schedule. Periods are year × 100 + month.
struct SDExtDeliveryScheduleList {
  // The key is "ConnectedSalesorders", with a small o. The order is kept as listed, and an empty
  // vector means no connected sales.
  std::vector<SDExtConnectedSalesOrders> ConnectedSalesOrders;
  int64_t DeliveryScheduleNum = 0;
  bool Inactive = false;
  std::string LastModified;
  std::string ModifiedBy;
  // Year × 100 + month, so 202603 is March 2026. Adding 1 to a December value does not give the
  // next month: 202512 + 1 is 202513, and the next month is 202601.
  int64_t PeriodStart = 0;
  // Absent when no stop is given. MakeSurePeriodsAreCurrent then leaves it absent and does not
  // invent one.
  std::optional<int64_t> PeriodStop;
  // Left out of the JSON when empty, unlike PurchaseLineID below. A new period can therefore be
  // sent with no id of its own.
  std::string PurchaseDeliveryScheduleID;
  std::string PurchaseLineID;
  std::string RowVersion;
  // A plain number, whereas the line's own Vol is optional. Nothing in these records ties the
  // line's volume to the sum over its schedules.
  int64_t Vol = 0;
  std::optional<int64_t> VolConnected;
};
// The list order mirrors the struct. A new member needs an entry here as well, or it is not
// exchanged with the trade system.
RECORD(SDExtDeliveryScheduleList) = {
    FIELD(ConnectedSalesOrders, "ConnectedSalesorders"),
    FIELD(DeliveryScheduleNum),
    FIELD(Inactive),
    FIELD(LastModified),
    FIELD(ModifiedBy),
    FIELD(PeriodStart),
    FIELD(PeriodStop),
    FIELD(PurchaseDeliveryScheduleID, "PurchaseDeliveryScheduleId", kOmitEmpty),
    FIELD(PurchaseLineID, "PurchaseLineId"),
    FIELD(RowVersion),
    FIELD(Vol),
    FIELD(VolConnected),
};

// The EU wood type of a purchase line.
struct SDExtEUWoodTypeList {
  // All members are optional, so a value that was never given stays distinct from an empty text, a
  // 0 or a false.
  std::optional<std::string> Description;
  std::optional<bool> Inactive;
  std::optional<std::string> LastModified;
  std::optional<std::string> ModifiedBy;
  std::optional<std::string> PurchaseEUWoodTypeListID;
  std::optional<std::string> PurchaseLineID;
  std::optional<std::string> RowVersion;
  // The key is "TreespeicesGrp2Num", which is not how the member is spelt. Aligning the key with
  // the member would break the exchange of this value.
  std::optional<int64_t> TreeSpeciesGrp2Num;
};
RECORD(SDExtEUWoodTypeList) = {
    FIELD(Description),
    FIELD(Inactive),
    FIELD(LastModified),
    FIELD(ModifiedBy),
    FIELD(PurchaseEUWoodTypeListID, "PurchaseEUWoodTypeListId"),
    FIELD(PurchaseLineID, "PurchaseLineId"),
    FIELD(RowVersion),
    FIELD(TreeSpeciesGrp2Num, "TreespeicesGrp2Num"),
};

// One assortment of a purchase. `RowVersion` is present exactly on lines that the trade system
// has stored; the all-zero `LineID` counts as none.
struct SDExtPurchaseLine {
  std::optional<SDDeliveryCoordinates> DeliveryCoordinates;
  // The key has an "Ext" prefix that the member lacks. MakeSurePeriodsAreCurrent and
  // NormalizeOrgNumsForVsys both walk this list and edit its entries in place.
  std::vector<SDExtDeliveryScheduleList> DeliveryScheduleList;
  std::vector<SDExtEUWoodTypeList> ExtEUWoodTypeList;
  std::optional<SDDeliveryCoordinates> PickUpCoordinates;
  std::optional<bool> AllDeliveryComplete;
  // The name and number of the assortment are not optional: a line that has not been given one
  // holds an empty name and the number 0.
  std::string AssortmentName;
  int64_t AssortmentNum = 0;
  std::optional<std::string> DeliveryLocationGeoposID;
  std::optional<std::string> DeliveryLocationID;
  std::optional<std::string> DeliveryLocationName;
  std::optional<int64_t> DeliveryLocationNum;
  std::optional<int64_t> DeliveryLocationVsysIntNum;
  std::optional<std::string> HeadID;
  std::optional<bool> Inactive;
  std::optional<std::string> IssuingInstructionDescription;
  std::optional<int64_t> IssuingInstructionNum;
  // Kept as text and parsed when ModifiedAfter compares two lines. That comparison is false if
  // either line lacks it, so such a line never counts as newer or as outdated.
  std::optional<std::string> LastModified;
  // There are two ways of having no id, absent and all zeros. Ask HasLineID; has_value() alone
  // would accept the placeholder.
  std::optional<std::string> LineID;
  // Optional, so it does not identify a line that has not been numbered. The period rules log such
  // a line as 0.
  std::optional<int64_t> LineNum;
  std::optional<std::string> MMethodDescription;
  std::optional<int64_t> MMethodNum;
  std::optional<std::string> MPartyName;
  std::optional<int64_t> MPartyNum;
  // One of three organisation numbers on the line that lose their white space before a save;
  // TrAdmOrgNum and TransportAccountableOrgNum are the others. A further such number must be added
  // to NormalizeOrgNumsForVsys by hand.
  std::optional<std::string> MPartyOrgNum;
  std::optional<std::string> MPointDescription;
  std::optional<int64_t> MPointNum;
  std::optional<std::string> ModifiedBy;
  // Same form as the schedule periods, but optional: an absent start is left alone, while a
  // schedule's start of 0 is raised to the current month.
  std::optional<int64_t> PeriodStart;
  std::optional<std::string> PickUpLocationGeoposID;
  std::optional<std::string> PickUpLocationID;
  std::optional<std::string> PickUpLocationName;
  std::optional<int64_t> PickUpLocationNum;
  std::optional<std::string> PriceListDescription;
  std::optional<int64_t> PickUpLocationVsysIntNum;
  std::optional<int64_t> PriceListNum;
  std::optional<std::string> RoadContactDay;
  std::optional<std::string> RoadContactNight;
  // Tells a stored line from a new one, so a copy meant as a new line has to clear it together
  // with LineID.
  std::optional<std::string> RowVersion;
  std::optional<std::string> SettlementMMetDescription;
  std::optional<int64_t> SettlementMMetNum;
  std::optional<std::string> TrAdmName;
  std::optional<int64_t> TrAdmNum;
  std::optional<std::string> TrAdmOrgNum;
  std::optional<std::string> TransportAccountableName;
  std::optional<int64_t> TransportAccountableNum;
  std::optional<std::string> TransportAccountableOrgNum;
  std::optional<std::string> UnitName;
  std::optional<int64_t> UnitNum;
  // Optional, so read it with a fallback. The volumes that follow are optional too, and an absent
  // one does not say that the volume is 0.
  std::optional<int64_t> Vol;
  std::optional<int64_t> VolConnected;
  std::optional<int64_t> VolPeriod;
  std::optional<int64_t> VolReadyToShip;
  std::optional<int64_t> MeasuringContractHeadIdentifier;
  // A plain bool: a line on which nobody made the choice looks the same as one on which the answer
  // was no.
  bool MeasuringWithoutTransport = false;
  // This and the next flag are marked kOmitEmpty, so an absent answer is left out of the JSON.
  // Both also exist on the head, and nothing here copies one to the other.
  std::optional<bool> RequiresRelaying;
  std::optional<bool> RequiresSignPickupLocation;
  // The key is "Deleted", not the member's name. Leave it absent on lines that should stay, and
  // the JSON does not mention deletion.
  std::optional<bool> Delete;  // Asks the trade system to delete the line.
  // Marked kOmitEmpty and not kNoJson, so a false is left out but a true does go into the JSON.
  // Reset it first where the mark must not travel with the line.
  bool ModifiedLocally = false;
};
// Most entries use the member name as key. Those with a second argument differ from it, mainly in
// ending in "Id" where the member ends in "ID", or exist to carry kOmitEmpty.
RECORD(SDExtPurchaseLine) = {
    FIELD(DeliveryCoordinates),
    FIELD(DeliveryScheduleList, "ExtDeliveryScheduleList"),
    FIELD(ExtEUWoodTypeList),
    FIELD(PickUpCoordinates),
    FIELD(AllDeliveryComplete),
    FIELD(AssortmentName),
    FIELD(AssortmentNum),
    FIELD(DeliveryLocationGeoposID, "DeliveryLocationGeoposId"),
    FIELD(DeliveryLocationID, "DeliveryLocationId"),
    FIELD(DeliveryLocationName),
    FIELD(DeliveryLocationNum),
    FIELD(DeliveryLocationVsysIntNum),
    FIELD(HeadID, "HeadId"),
    FIELD(Inactive),
    FIELD(IssuingInstructionDescription),
    FIELD(IssuingInstructionNum),
    FIELD(LastModified),
    FIELD(LineID, "LineId"),
    FIELD(LineNum),
    FIELD(MMethodDescription),
    FIELD(MMethodNum),
    FIELD(MPartyName),
    FIELD(MPartyNum),
    FIELD(MPartyOrgNum),
    FIELD(MPointDescription),
    FIELD(MPointNum),
    FIELD(ModifiedBy),
    FIELD(PeriodStart),
    FIELD(PickUpLocationGeoposID, "PickUpLocationGeoposId"),
    FIELD(PickUpLocationID, "PickUpLocationId"),
    FIELD(PickUpLocationName),
    FIELD(PickUpLocationNum),
    FIELD(PriceListDescription),
    FIELD(PickUpLocationVsysIntNum),
    FIELD(PriceListNum),
    FIELD(RoadContactDay),
    FIELD(RoadContactNight),
    FIELD(RowVersion),
    FIELD(SettlementMMetDescription),
    FIELD(SettlementMMetNum),
    FIELD(TrAdmName),
    FIELD(TrAdmNum),
    FIELD(TrAdmOrgNum),
    FIELD(TransportAccountableName),
    FIELD(TransportAccountableNum),
    FIELD(TransportAccountableOrgNum),
    FIELD(UnitName),
    FIELD(UnitNum),
    FIELD(Vol),
    FIELD(VolConnected),
    FIELD(VolPeriod),
    FIELD(VolReadyToShip),
    FIELD(MeasuringContractHeadIdentifier),
    FIELD(MeasuringWithoutTransport),
    FIELD(RequiresRelaying, "RequiresRelaying", kOmitEmpty),
    FIELD(RequiresSignPickupLocation, "RequiresSignPickupLocation", kOmitEmpty),
    FIELD(Delete, "Deleted", kOmitEmpty),
    FIELD(ModifiedLocally, "ModifiedLocally", kOmitEmpty),
};

using SDExtPurchaseLines = std::vector<SDExtPurchaseLine>;

// The purchase head. `PurchaseHeadID` is empty until the trade system has created the order.
struct SDExtPurchaseOrder {
  // The key is the singular "SupplyPoint" although it holds a list. Products below is likewise
  // stored under "PurchaseLine".
  std::vector<SDRetroSupplyPoint> SupplyPoints;
  SDExtPurchaseLines Products;
  // A plain bool like DiligenceReview and ReportToEudrTraces, so these three read as false when no
  // value was given, unlike the optional flags around them.
  bool AutosendEDoc = false;
  std::optional<int64_t> BorderTrade;
  // Spelt with one d, while the seller's is SellerAddress. The member name doubles as the key, so
  // correcting the spelling here would change the JSON.
  std::optional<std::string> BuyerAdress;
  std::optional<std::string> BuyerCity;
  std::optional<std::string> BuyerContactEMail;
  std::optional<std::string> BuyerContactEMailCopyMeasuringReceipt;
  std::optional<std::string> BuyerContactName;
  std::optional<std::string> BuyerContactPhone;
  std::optional<std::string> BuyerCountryCode;
  std::optional<std::string> BuyerCountryName;
  std::optional<std::string> BuyerDepartmentName;
  std::optional<int64_t> BuyerDepartmentNum;
  std::optional<std::string> BuyerEMail;
  std::optional<std::string> BuyerName;
  // Absent and empty are both possible: a number of blanks only is still present after
  // NormalizeOrgNumsForVsys, but empty.
  std::optional<std::string> BuyerOrgNum;
  // Separate from BuyerPartyVSYSNum two lines below. Both are optional integers, so the compiler
  // does not notice if one is used for the other.
  std::optional<int64_t> BuyerPartyVSYSIntNum;
  std::optional<std::string> BuyerPartyVSYSName;
  std::optional<int64_t> BuyerPartyVSYSNum;
  std::optional<std::string> BuyerZipCode;
  std::optional<std::string> COCCertification;
  std::optional<std::string> CertificationDescription;
  std::optional<int64_t> CertificationNum;
  std::optional<std::string> ContractDate;
  std::optional<std::string> CurrencyCode;
  // Left out of the JSON when absent. The line's counterpart has the same key but a different
  // member name, Delete.
  std::optional<bool> Deleted;
  std::optional<int64_t> DeliveryPointTypeNum;
  std::optional<std::string> DeliveryTypeDescription;
  std::optional<int64_t> DeliveryTypeNum;
  bool DiligenceReview = false;
  std::optional<bool> ForestOwnersAgreement;
  std::optional<int64_t> ForestryFundPercentage;
  std::optional<int64_t> GridNum;
  std::optional<std::string> HeadStatusName;
  std::optional<int64_t> HeadStatusNum;
  std::optional<int64_t> HoldingNum;
  std::optional<bool> Inactive;
  std::optional<bool> IsMaster;
  // The head's own change time. ModifiedAfter compares lines, so it does not look at this one.
  std::optional<std::string> LastModified;
  std::optional<int64_t> LeaseNum;
  std::optional<int64_t> LoggingTypeNum;
  std::optional<bool> LogsDetailInvoice;
  std::optional<std::string> MeasuringPurposesDescription;
  std::optional<int64_t> MeasuringPurposesNum;
  std::optional<std::string> MeasuringReceiptDescription;
  std::optional<int64_t> MeasuringReceiptNum;
  std::optional<std::string> Message;
  std::optional<std::string> MessageToTransport;
  std::optional<std::string> ModifiedBy;
  std::optional<std::string> MuniName;
  // A number, whereas MunicipalityNum further down is text. A code written 0301 becomes 301 here
  // but keeps its leading zero there, so the two must not be compared as they stand.
  std::optional<int64_t> MuniNum;
  std::optional<std::string> Municipality;
  std::optional<bool> NeedsAction;
  std::optional<int64_t> OperationAgreement;
  std::optional<int64_t> OperationCost;
  // This date and OrderNum are left out of the JSON when absent, which lets a new order be written
  // without naming either.
  std::optional<std::string> OrderDate;
  // Absent on an order without a number; GetOrderNum then gives "uten nr". Test for presence and
  // not for 0.
  std::optional<int64_t> OrderNum;
  std::optional<std::string> OrderNumExternal;
  std::optional<int64_t> OriginNum;
  std::optional<std::string> OwnershipMark;
  // A plain string, so it can be compared without unwrapping. The all-zero id also counts as none,
  // so use HasValidHeadID and not empty() to ask whether the order has been created.
  std::string PurchaseHeadID;
  std::optional<std::string> RoadContactDay;
  std::optional<std::string> RoadContactNight;
  std::optional<std::string> RowVersion;
  std::optional<std::string> SalesCodeDescription;
  std::optional<int64_t> SalesCodeNum;
  // Text, unlike OrderNum, so it may be empty as well as absent.
  std::optional<std::string> SalesOrderNum;
  std::optional<std::string> SellerAddress;
  std::optional<std::string> SellerCity;
  std::optional<std::string> SellerContactEMail;
  std::optional<std::string> SellerContactEMailCopyMeasuringReceipt;
  std::optional<std::string> SellerContactName;
  std::optional<std::string> SellerContactPhone;
  std::optional<std::string> SellerCountryCode;
  std::optional<std::string> SellerCountryName;
  std::optional<std::string> SellerDepartmentName;
  std::optional<int64_t> SellerDepartmentNum;
  std::optional<std::string> SellerEMail;
  // SellerNameForPDFs builds a file name from this. Without a seller name it returns an empty
  // string, so callers need a name of their own for that case.
  std::optional<std::string> SellerName;
  std::optional<std::string> SellerOrgNum;
  std::optional<int64_t> SellerPartyVSYSIntNum;
  std::optional<std::string> SellerPartyVSYSName;
  std::optional<int64_t> SellerPartyVSYSNum;
  // Not optional, unlike BuyerZipCode. A missing seller zip code is an empty string, so code that
  // treats both parties alike has to handle the two types.
  std::string SellerZipCode;
  std::optional<bool> SettlementDetail;
  std::optional<std::string> SettlementPlanTypeDescription;
  std::optional<int64_t> SettlementPlanTypeNum;
  std::optional<std::string> SettlementTypeDescription;
  std::optional<int64_t> SettlementTypeNum;
  std::optional<bool> SplitSettlement;
  // The one decimal number on the head. Its key is spelt "SubstractShareCapital", with an extra s,
  // and must stay so to be matched.
  std::optional<double> SubtractShareCapital;
  std::optional<int64_t> TransactionHistoryNum;
  std::optional<std::string> TreatmentOfTransportAssignmentDescription;
  std::optional<int64_t> TreatmentOfTransportAssignmentNum;
  std::optional<std::string> ValidToDate;
  std::optional<std::string> DeliveryPointTypeDescription;
  std::optional<std::string> LoggingTypeDescription;
  std::optional<std::string> MunicipalityName;
  std::optional<std::string> MunicipalityNum;
  std::optional<std::string> OriginDescription;
  // GeoJSON carried as text inside the JSON, so it needs a parse of its own before use. GeoJSON
  // puts longitude before latitude, the reverse of the member order in SDGps.
  std::optional<std::string> ProductionPlaceAsGeoJSON;
  std::optional<std::string> EUDRDueDiligenceStatementReferenceNumber;
  std::optional<std::string> EUDRDueDiligenceStatementVerificationNumber;
  bool ReportToEudrTraces = false;
  // Absent when no status has been given, which differs from a status of 0.
  std::optional<int64_t> EUDRTracesDdsStatus;
  // Text like the other times of this record. Parse it before comparing; text order matches time
  // order only if the values share one format and offset.
  std::optional<std::string> SubmittedAt;
  std::optional<std::string> DdsTracesLink;
  std::optional<bool> RequiresRelaying;
  std::optional<bool> RequiresSignPickupLocation;
};
// A member with no entry here would compile but would not be read or written, so extend the struct
// and this list together. The entries marked kOmitEmpty are those that may be missing from the
// JSON altogether when they have no value.
RECORD(SDExtPurchaseOrder) = {
    FIELD(SupplyPoints, "SupplyPoint"),
    FIELD(Products, "PurchaseLine"),
    FIELD(AutosendEDoc),
    FIELD(BorderTrade),
    FIELD(BuyerAdress),
    FIELD(BuyerCity),
    FIELD(BuyerContactEMail),
    FIELD(BuyerContactEMailCopyMeasuringReceipt),
    FIELD(BuyerContactName),
    FIELD(BuyerContactPhone),
    FIELD(BuyerCountryCode),
    FIELD(BuyerCountryName),
    FIELD(BuyerDepartmentName),
    FIELD(BuyerDepartmentNum),
    FIELD(BuyerEMail),
    FIELD(BuyerName),
    FIELD(BuyerOrgNum),
    FIELD(BuyerPartyVSYSIntNum),
    FIELD(BuyerPartyVSYSName),
    FIELD(BuyerPartyVSYSNum),
    FIELD(BuyerZipCode),
    FIELD(COCCertification),
    FIELD(CertificationDescription),
    FIELD(CertificationNum),
    FIELD(ContractDate),
    FIELD(CurrencyCode),
    FIELD(Deleted, "Deleted", kOmitEmpty),
    FIELD(DeliveryPointTypeNum),
    FIELD(DeliveryTypeDescription),
    FIELD(DeliveryTypeNum),
    FIELD(DiligenceReview),
    FIELD(ForestOwnersAgreement),
    FIELD(ForestryFundPercentage),
    FIELD(GridNum),
    FIELD(HeadStatusName),
    FIELD(HeadStatusNum),
    FIELD(HoldingNum),
    FIELD(Inactive),
    FIELD(IsMaster),
    FIELD(LastModified),
    FIELD(LeaseNum),
    FIELD(LoggingTypeNum),
    FIELD(LogsDetailInvoice),
    FIELD(MeasuringPurposesDescription),
    FIELD(MeasuringPurposesNum),
    FIELD(MeasuringReceiptDescription),
    FIELD(MeasuringReceiptNum),
    FIELD(Message),
    FIELD(MessageToTransport),
    FIELD(ModifiedBy),
    FIELD(MuniName),
    FIELD(MuniNum),
    FIELD(Municipality),
    FIELD(NeedsAction),
    FIELD(OperationAgreement),
    FIELD(OperationCost),
    FIELD(OrderDate, "OrderDate", kOmitEmpty),
    FIELD(OrderNum, "OrderNum", kOmitEmpty),
    FIELD(OrderNumExternal),
    FIELD(OriginNum),
    FIELD(OwnershipMark),
    FIELD(PurchaseHeadID, "PurchaseHeadId"),
    FIELD(RoadContactDay),
    FIELD(RoadContactNight),
    FIELD(RowVersion),
    FIELD(SalesCodeDescription),
    FIELD(SalesCodeNum),
    FIELD(SalesOrderNum),
    FIELD(SellerAddress),
    FIELD(SellerCity),
    FIELD(SellerContactEMail),
    FIELD(SellerContactEMailCopyMeasuringReceipt),
    FIELD(SellerContactName),
    FIELD(SellerContactPhone),
    FIELD(SellerCountryCode),
    FIELD(SellerCountryName),
    FIELD(SellerDepartmentName),
    FIELD(SellerDepartmentNum),
    FIELD(SellerEMail),
    FIELD(SellerName),
    FIELD(SellerOrgNum),
    FIELD(SellerPartyVSYSIntNum),
    FIELD(SellerPartyVSYSName),
    FIELD(SellerPartyVSYSNum),
    FIELD(SellerZipCode),
    FIELD(SettlementDetail),
    FIELD(SettlementPlanTypeDescription),
    FIELD(SettlementPlanTypeNum),
    FIELD(SettlementTypeDescription),
    FIELD(SettlementTypeNum),
    FIELD(SplitSettlement),
    FIELD(SubtractShareCapital, "SubstractShareCapital"),
    FIELD(TransactionHistoryNum),
    FIELD(TreatmentOfTransportAssignmentDescription),
    FIELD(TreatmentOfTransportAssignmentNum),
    FIELD(ValidToDate),
    FIELD(DeliveryPointTypeDescription),
    FIELD(LoggingTypeDescription),
    FIELD(MunicipalityName),
    FIELD(MunicipalityNum),
    FIELD(OriginDescription),
    FIELD(ProductionPlaceAsGeoJSON),
    FIELD(EUDRDueDiligenceStatementReferenceNumber),
    FIELD(EUDRDueDiligenceStatementVerificationNumber),
    FIELD(ReportToEudrTraces),
    FIELD(EUDRTracesDdsStatus),
    FIELD(SubmittedAt),
    FIELD(DdsTracesLink),
    FIELD(RequiresRelaying, "RequiresRelaying", kOmitEmpty),
    FIELD(RequiresSignPickupLocation, "RequiresSignPickupLocation", kOmitEmpty),
};

}  // namespace ovra::rireroro
