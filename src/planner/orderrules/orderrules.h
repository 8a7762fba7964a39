// The rules that every purchase order passes before it is stored on the device: they fill in what
// the trade system requires and the planner app does not ask for (buyer, logging type and origin,
// ownership mark, contract dates, the signed-in user's contact details, line and certification
// defaults, the head id among the additional fields) and normalise addresses, phone numbers and
// the message. Nothing here rejects an order for its values: only bytes that are no order, and an
// order that cannot be written again, fail. A rule that needs another service and cannot have it
// is logged and skipped.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/records/gbnr.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::orderrules {

using planner::PlannerEnv;
using planner::PlannerStatePtr;
using purchaseorder::SDPurchaseOrder;

// The order stored on the device under a head id that the list of local orders has; none when it
// has no row or the order cannot be read. The local order store supplies it.
using StoredOrderLookup = std::function<std::optional<SDPurchaseOrder>(std::string_view head_id)>;

struct VerifiedOrder {
  SDPurchaseOrder order;
  std::string json;  // The order's JSON after the rules.
};

// Decodes the order ("ugyldige ordredata: CAUSE" when it is none), then applies the rules.
Result<VerifiedOrder> verifyPurchaseOrderWhenPersistingLocally(PlannerEnv& env,
                                                               const PlannerStatePtr& state,
                                                               std::string_view bytes,
                                                               const StoredOrderLookup& stored);
Result<VerifiedOrder> verifyPurchaseOrderWhenPersistingLocallyPO(PlannerEnv& env,
                                                                 const PlannerStatePtr& state,
                                                                 SDPurchaseOrder order,
                                                                 const StoredOrderLookup& stored);

// A signature recorded for an e-signing envelope survives a save from a copy older than it: when
// both name the same envelope and only the stored one is signed, the incoming one becomes signed.
void preserveVerifiedSignedState(const SDPurchaseOrder* stored, SDPurchaseOrder* incoming);

struct TotalAndProductiveForestArea {
  int64_t totalArea = 0;  // Decares.
  int64_t productiveArea = 0;
};
RECORD(TotalAndProductiveForestArea) = {FIELD(totalArea), FIELD(productiveArea)};

// The forest areas of a property from the farm-map service, as JSON of the record above.
planner::ByteResult TotalAndProductiveForestAreas(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const model::GBNR& property);

}  // namespace ovra::orderrules
