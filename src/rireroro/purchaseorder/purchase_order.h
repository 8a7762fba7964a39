// A timber purchase order as the planner edits it before it is saved to the trade system: the
// trade system's purchase head with its lines and supply points, the contractor orders that work
// it, and free additional fields. It is stored as one JSON document (see stored.h). A plain value
// with the small rules that order editing relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/record.h"
#include "model/records/gbnr.h"
#include "rireroro/records/additional_fields.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/records/resale.h"

namespace ovra::purchaseorder {

using rireroro::SDExtPurchaseLine;
using rireroro::SDExtPurchaseLines;
using rireroro::SDExtPurchaseOrder;

struct SDPurchaseOrder {
  SDExtPurchaseOrder Head;
  rireroro::SDContractorOrders ContractorOrders;
  rireroro::AdditionalFields AdditionalFields;

  // Sets the head id on the head, its lines, its supply points and the contractor orders.
  void SetHeadId(std::string_view id);
  // Sets the buyer on the head and the contractor orders.
  void SetBuyerOrgNum(std::string_view org_num);
  // The trade system has numbered it.
  bool HasOrderNum() const;
  // Its status is at least 2.
  bool IsActivated() const;
  // The id of the harvesting contractor order: the first that is not forwarding.
  std::optional<std::string> GetContractorOrderId() const;
  // `id` is the head id or the order number.
  bool HasHeadIdOrOrderNum(std::string_view id) const;
  // Takes the fresh head from the trade system with its lines, keeping the local lines that are
  // newer, their delete flags, and those the server lacks (appended with new numbers). Lines
  // without an id pair one to one, in order, with the fresh ones without. Without a fresh order
  // nothing changes. Answers whether a local line changed the result.
  bool UpdateWithFreshServerHead(const SDPurchaseOrder* fresh);
};
RECORD(SDPurchaseOrder) = {
    FIELD(Head, "head", kOmitEmpty),
    FIELD(ContractorOrders, "contractorOrders"),
    FIELD(AdditionalFields, "additionalFields"),
};

// Lines.
bool HasDeletes(const SDExtPurchaseLines& lines);
// Every delivery schedule's start period, inactive ones too, once each and ascending.
std::vector<int64_t> AllPeriodStarts(const SDExtPurchaseLines& lines);
// One above the highest line number; 1 when no line has one. None when the highest is the largest
// number there is, so that no line would be given a number that another has.
std::optional<int64_t> NextValidLineNum(const SDExtPurchaseLines& lines);

// One line, which may be absent. A line that the trade system has never stored (no row version)
// counts as changed locally.
bool IsDeleteSet(const SDExtPurchaseLine* line);
bool HasRowVersion(const SDExtPurchaseLine* line);
bool IsModifiedLocally(const SDExtPurchaseLine* line);
bool IsInactiveSet(const SDExtPurchaseLine* line);

// Whether the digits of the seller's organisation number make a number above 0. Absent, or digits
// that make no number, is false.
bool HasNumericSellerOrgNum(const SDExtPurchaseOrder& head);
// The property number, when the municipality, farm and holding numbers are all given. A
// three-digit municipality gets a leading 0.
std::optional<model::GBNR> Gbnr(const SDExtPurchaseOrder& head);

// Resale. A shipment titled "Ukoblet" holds volume not yet connected to a sales order.
const rireroro::SDPurchaseOrderShipment* ShipmentForNewConnection(
    const rireroro::SDPurchaseOrderDeliveryScheduleElement& element);
const rireroro::SDPurchaseOrderDeliveryScheduleElement* ElementForNewConnection(
    const rireroro::SDPurchaseResaleElement& element);
// Some shipment is connected to no sales order.
bool CanCreateNewConnections(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element);
int64_t VolumeReadyForTransport(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element);
// "volume (source volume)".
std::string AllocatedVolume(const rireroro::SDPurchaseOrderDeliveryScheduleElement& element);
std::string AllocatedVolume(const rireroro::SDPurchaseResaleElement& element);
// The assortment's number and name.
std::string Title(const rireroro::SDPurchaseResaleElement& element);

namespace internal {
// Shared with the old form, whose head has the same two rules.
bool HasNumericOrgNum(const std::optional<std::string>& org_num, std::string_view log_prefix);
std::optional<model::GBNR> GbnrOf(const std::optional<int64_t>& muni,
                                  const std::optional<int64_t>& grid,
                                  const std::optional<int64_t>& holding);
}  // namespace internal

}  // namespace ovra::purchaseorder
