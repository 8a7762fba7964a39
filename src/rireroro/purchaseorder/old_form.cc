/*
 * Converts a purchase order stored in the old, split form into the current one, in which a single
 * flat head holds everything the parts held separately. ToNew() is the entry point: it fills the
 * new head part by part through the From helpers, and its lines through ToExtLines(), ToExtLine()
 * and ToExt(), which nest in that order. The helpers write separate sets of fields, so their order
 * does not matter. Nothing here changes the old order. The remaining functions answer small
 * questions about an old head, line or products part without converting it, apart from SetGbnr(),
 * which writes to the head it is given.
 */
#include "rireroro/purchaseorder/old_form.h"

#include <set>

namespace ovra::purchaseorder {
namespace {

// Copies each value as it stands, so an optional that is absent here is absent in the new head
// too. SellerZipCode is the exception: ToNew() sets it itself, because it needs a default. A field
// added to both forms is carried over only once it gets a line here.
void FromHead(const SDPurchaseHead& head, SDExtPurchaseOrder& to) {
  to.PurchaseHeadID = head.PurchaseHeadID;
  to.ForestOwnersAgreement = head.ForestOwnersAgreement;
  to.MuniNum = head.MuniNum;
  to.MuniName = head.MuniName;
  // The current head has two fields for the municipality's name, and the old MuniName feeds both
  // of them.
  to.Municipality = head.MuniName;
  to.GridNum = head.GridNum;
  to.HoldingNum = head.HoldingNum;
  to.LeaseNum = head.LeaseNum;
  to.HeadStatusNum = head.HeadStatusNum;
  to.HeadStatusName = head.HeadStatusName;
  to.OrderDate = head.OrderDate;
  to.OrderNum = head.OrderNum;
  to.OrderNumExternal = head.OrderNumExternal;
  to.SellerOrgNum = head.SellerOrgNum;
  to.SellerName = head.SellerName;
  to.SellerAddress = head.SellerAddress;
  to.SellerCity = head.SellerCity;
  to.SellerCountryCode = head.SellerCountryCode;
  to.SellerCountryName = head.SellerCountryName;
  to.SellerEMail = head.SellerEMail;
  to.SellerContactPhone = head.SellerContactPhone;
  to.SellerContactName = head.SellerContactName;
  to.SellerContactEMail = head.SellerContactEMail;
  to.SellerContactEMailCopyMeasuringReceipt = head.SellerContactEMailCopyMeasuringReceipt;
  to.SellerDepartmentNum = head.SellerDepartmentNum;
  to.SellerDepartmentName = head.SellerDepartmentName;
  to.SellerPartyVSYSNum = head.SellerPartyVSYSNum;
  to.SellerPartyVSYSIntNum = head.SellerPartyVSYSIntNum;
  to.SellerPartyVSYSName = head.SellerPartyVSYSName;
  to.SalesCodeNum = head.SalesCodeNum;
  to.SalesCodeDescription = head.SalesCodeDescription;
  to.OriginNum = head.OriginNum;
  to.DeliveryPointTypeNum = head.DeliveryPointTypeNum;
  to.BuyerOrgNum = head.BuyerOrgNum;
  to.BuyerName = head.BuyerName;
  to.BuyerAdress = head.BuyerAdress;
  to.BuyerZipCode = head.BuyerZipCode;
  to.BuyerCity = head.BuyerCity;
  to.BuyerCountryCode = head.BuyerCountryCode;
  to.BuyerCountryName = head.BuyerCountryName;
  to.BuyerEMail = head.BuyerEMail;
  to.BuyerContactPhone = head.BuyerContactPhone;
  to.BuyerContactName = head.BuyerContactName;
  to.BuyerContactEMail = head.BuyerContactEMail;
  to.BuyerContactEMailCopyMeasuringReceipt = head.BuyerContactEMailCopyMeasuringReceipt;
  to.BuyerDepartmentNum = head.BuyerDepartmentNum;
  to.BuyerDepartmentName = head.BuyerDepartmentName;
  to.BuyerPartyVSYSNum = head.BuyerPartyVSYSNum;
  to.BuyerPartyVSYSName = head.BuyerPartyVSYSName;
  to.CurrencyCode = head.CurrencyCode;
  to.AutosendEDoc = head.AutosendEDoc;
  to.OwnershipMark = head.OwnershipMark;
  to.DeliveryTypeNum = head.DeliveryTypeNum;
  to.DeliveryTypeDescription = head.DeliveryTypeDescription;
  to.Message = head.Message;
  to.BorderTrade = head.BorderTrade;
  to.IsMaster = head.IsMaster;
  to.NeedsAction = head.NeedsAction;
  to.TransactionHistoryNum = head.TransactionHistoryNum;
}

// The settlement part's own PurchaseHeadID, HeadStatusNum and CurrencyCode are left out, since
// FromHead() already fills those fields from the head part and a copy here would overwrite them.
void FromSettlement(const SDPurchaseSettlement& settlement, SDExtPurchaseOrder& to) {
  to.ForestryFundPercentage = settlement.ForestryFundPercentage;
  to.SettlementDetail = settlement.SettlementDetail;
  to.SplitSettlement = settlement.SplitSettlement;
  to.OperationAgreement = settlement.OperationAgreement;
  to.OperationCost = settlement.OperationCost;
  to.ContractDate = settlement.ContractDate;
  to.ValidToDate = settlement.ValidToDate;
  to.SettlementTypeNum = settlement.SettlementTypeNum;
  to.SettlementTypeDescription = settlement.SettlementTypeDescription;
  to.MeasuringPurposesNum = settlement.MeasuringPurposesNum;
  to.MeasuringPurposesDescription = settlement.MeasuringPurposesDescription;
  to.SettlementPlanTypeNum = settlement.SettlementPlanTypeNum;
  to.SettlementPlanTypeDescription = settlement.SettlementPlanTypeDescription;
  to.MeasuringReceiptNum = settlement.MeasuringReceiptNum;
  to.MeasuringReceiptDescription = settlement.MeasuringReceiptDescription;
  to.LogsDetailInvoice = settlement.LogsDetailInvoice;
}

void FromTransport(const SDPurchaseTransport& transport, SDExtPurchaseOrder& to) {
  to.RoadContactDay = transport.RoadContactDay;
  to.RoadContactNight = transport.RoadContactNight;
  to.MessageToTransport = transport.MessageToTransport;
  to.TreatmentOfTransportAssignmentNum = transport.TreatmentOfTransportAssignmentNum;
  to.TreatmentOfTransportAssignmentDescription =
      transport.TreatmentOfTransportAssignmentDescription;
}

// Takes the logging type from this part and not from the field of the same name in the old head.
// The part's DiligenceReview is not read, as ToNew() sets that flag itself.
void FromEnvironment(const SDPurchaseEnvironment& environment, SDExtPurchaseOrder& to) {
  to.CertificationNum = environment.CertificationNum;
  to.CertificationDescription = environment.CertificationDescription;
  to.COCCertification = environment.COCCertification;
  // No logging type is 0: the old part kept it for one never chosen.
  if (environment.LoggingTypeNum != 0) to.LoggingTypeNum = environment.LoggingTypeNum;
}

rireroro::SDExtDeliveryScheduleList ToExtSchedule(const SDDeliverySchedule& old) {
  rireroro::SDExtDeliveryScheduleList to;
  to.PurchaseDeliveryScheduleID = old.PurchaseDeliveryScheduleID;
  to.PurchaseLineID = old.PurchaseLineID;
  to.DeliveryScheduleNum = old.DeliveryScheduleNum;
  to.PeriodStart = old.PeriodStart;
  to.VolConnected = old.VolConnected;
  to.Vol = old.Vol;
  to.Inactive = old.Inactive;
  // An absent stop and a stored 0 are treated alike: both leave the new entry's PeriodStop at its
  // default, while any other number is copied.
  if (old.PeriodStop.value_or(0) != 0) to.PeriodStop = old.PeriodStop;
  return to;
}

// Most fields keep their names, but three change: EUWoodTypeList becomes ExtEUWoodTypeList,
// MPointNumDescription becomes MPointDescription, and SettlementMMethodDescription becomes
// SettlementMMetDescription. The old line has no modification time or row version, so those stay
// at the new line's defaults.
SDExtPurchaseLine ToExtLine(const SDPurchaseLine& old) {
  SDExtPurchaseLine to;
  to.DeliveryScheduleList = ToExt(old.DeliveryScheduleList);
  to.AllDeliveryComplete = old.AllDeliveryComplete;
  to.AssortmentName = old.AssortmentName;
  to.AssortmentNum = old.AssortmentNum;
  to.DeliveryCoordinates = old.DeliveryCoordinates;
  to.DeliveryLocationGeoposID = old.DeliveryLocationGeoposID;
  to.DeliveryLocationID = old.DeliveryLocationID;
  to.DeliveryLocationName = old.DeliveryLocationName;
  to.DeliveryLocationNum = old.DeliveryLocationNum;
  to.ExtEUWoodTypeList = old.EUWoodTypeList;
  to.HeadID = old.HeadID;
  to.IssuingInstructionDescription = old.IssuingInstructionDescription;
  to.IssuingInstructionNum = old.IssuingInstructionNum;
  to.LineID = old.LineID;
  to.LineNum = old.LineNum;
  to.MMethodDescription = old.MMethodDescription;
  to.MMethodNum = old.MMethodNum;
  to.MPartyName = old.MPartyName;
  to.MPartyNum = old.MPartyNum;
  to.MPartyOrgNum = old.MPartyOrgNum;
  to.MPointNum = old.MPointNum;
  to.MPointDescription = old.MPointNumDescription;
  to.PeriodStart = old.PeriodStart;
  to.PickUpCoordinates = old.PickUpCoordinates;
  to.PickUpLocationGeoposID = old.PickUpLocationGeoposID;
  to.PickUpLocationID = old.PickUpLocationID;
  to.PickUpLocationName = old.PickUpLocationName;
  to.PickUpLocationNum = old.PickUpLocationNum;
  to.PriceListDescription = old.PriceListDescription;
  to.PriceListNum = old.PriceListNum;
  to.SettlementMMetNum = old.SettlementMMetNum;
  to.SettlementMMetDescription = old.SettlementMMethodDescription;
  to.TrAdmName = old.TrAdmName;
  to.TrAdmNum = old.TrAdmNum;
  to.TrAdmOrgNum = old.TrAdmOrgNum;
  to.TransportAccountableName = old.TransportAccountableName;
  to.TransportAccountableNum = old.TransportAccountableNum;
  to.TransportAccountableOrgNum = old.TransportAccountableOrgNum;
  to.UnitName = old.UnitName;
  // No unit is 0: the old line kept it for one never chosen.
  if (old.UnitNum != 0) to.UnitNum = old.UnitNum;
  to.Vol = old.Vol;
  to.VolPeriod = old.VolPeriod;
  to.VolReadyToShip = old.VolReadyToShip;
  // Copied as an optional, so a line marked for deletion stays in the list with its mark instead
  // of being dropped.
  to.Delete = old.Delete;
  return to;
}

}  // namespace

// Accepts an order with any of its parts missing. With no head part, for example, PurchaseHeadID
// becomes an empty string and the optional fields copied from that part are absent.
SDPurchaseOrder ToNew(const SDOldPurchaseOrder& old) {
  SDPurchaseOrder order;
  SDExtPurchaseOrder& head = order.Head;
  // A missing part reads as one of empty values.
  const SDPurchaseHead old_head = old.Head.value_or(SDPurchaseHead{});
  // An absent zip code becomes an empty string here, whereas BuyerZipCode passes through
  // FromHead() and stays absent.
  head.SellerZipCode = old_head.SellerZipCode.value_or("");
  // Only the lines are taken from the products part. Its buyer, seller and status fields are
  // ignored in favour of the head part's.
  if (old.Products) head.Products = ToExtLines(*old.Products);
  FromHead(old_head, head);
  FromSettlement(old.Settlement.value_or(SDPurchaseSettlement{}), head);
  FromTransport(old.Transport.value_or(SDPurchaseTransport{}), head);
  FromEnvironment(old.Environment.value_or(SDPurchaseEnvironment{}), head);
  // Set for every converted order, whatever the old head or environment part says.
  head.DiligenceReview = true;
  order.ContractorOrders = old.ContractorOrders;
  order.AdditionalFields = old.AdditionalFields;
  return order;
}

// Gives one new line for each old one, in the same order, including lines marked for deletion. An
// empty list gives an empty result.
SDExtPurchaseLines ToExtLines(const SDPurchaseProducts& products) {
  SDExtPurchaseLines lines;
  lines.reserve(products.LineList.size());
  for (const SDPurchaseLine& line : products.LineList) lines.push_back(ToExtLine(line));
  return lines;
}

std::vector<rireroro::SDExtDeliveryScheduleList> ToExt(const SDDeliverySchedules& schedules) {
  std::vector<rireroro::SDExtDeliveryScheduleList> entries;
  entries.reserve(schedules.size());
  for (const SDDeliverySchedule& schedule : schedules) entries.push_back(ToExtSchedule(schedule));
  return entries;
}

// The set both removes duplicates and sorts: schedules starting at 5, 3 and 5 give {3, 5}.
// Inactive schedules and lines marked for deletion count as well, and a line without schedules
// adds nothing.
std::vector<int64_t> AllPeriodStarts(const SDPurchaseProducts& products) {
  std::set<int64_t> periods;
  for (const auto& line : products.LineList) {
    for (const auto& schedule : line.DeliveryScheduleList) periods.insert(schedule.PeriodStart);
  }
  return {periods.begin(), periods.end()};
}

// Hands the number over as an optional, so the internal helper also decides the answer for a head
// without one.
bool HasNumericSellerOrgNum(const SDPurchaseHead& head) {
  return internal::HasNumericOrgNum(head.SellerOrgNum, "");
}

// Built from the municipality, grid and holding numbers, with the municipality first. LeaseNum
// takes no part in it.
std::optional<model::GBNR> Gbnr(const SDPurchaseHead& head) {
  return internal::GbnrOf(head.MuniNum, head.GridNum, head.HoldingNum);
}

// Leaves all three numbers present, even when one is 0. MuniName and LeaseNum keep their previous
// values, so a caller that moves the order to another municipality has to update them separately.
void SetGbnr(SDPurchaseHead& head, int64_t municipality, int64_t farm, int64_t holding) {
  head.MuniNum = municipality;
  head.GridNum = farm;
  head.HoldingNum = holding;
}

// A missing mark counts as not deleted, the same as a stored false.
bool IsDeleteSet(const SDPurchaseLine& line) { return line.Delete.value_or(false); }

}  // namespace ovra::purchaseorder
