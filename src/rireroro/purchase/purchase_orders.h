// External purchase orders of the trade system's older interface: a purchase head is created
// without its lines, which are then persisted one by one under the new head id; the order can be
// updated, activated, read back and deleted, and single lines deleted.
//
// Free functions over a Client; any thread may call them. Create, update and persist change the
// record they are handed (organisation numbers, periods), so a caller must not share it with
// another thread during the call.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"
#include "rireroro/client/client.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/tradeclient/answers.h"

namespace ovra::rireroro {

using tradeclient::WithRaw;

// The only read; with the caller's parameters.
Result<WithRaw<SDExtPurchaseOrder>> GetExtPurchaseOrder(const Client& client,
                                                        std::string_view head_id,
                                                        const OptParms& parms = {});

// Posts the order without its lines and without its supply points' head id, and answers the
// created order carrying the caller's lines. When the trade system does not create it, the
// caller's order gets its lines and its supply points' head id back, so that nothing is lost.
Result<WithRaw<SDExtPurchaseOrder>> CreateExtPurchaseOrder(const Client& client,
                                                           SDExtPurchaseOrder& order);
// Puts the order with its lines, and answers the updated order carrying the caller's lines.
Result<WithRaw<SDExtPurchaseOrder>> UpdateExtPurchaseOrder(const Client& client,
                                                           SDExtPurchaseOrder& order);
Result<WithRaw<SDExtPurchaseOrder>> ActivateExtPurchaseOrder(const Client& client,
                                                             const SDExtPurchaseOrder* order);
Status DeleteExtPurchaseOrder(const Client& client, std::string_view head_id);
Status DeleteExtOrderLine(const Client& client, std::string_view head_id, std::string_view line_id);

// Updates a line that the trade system has stored (one with a row version); creates any other,
// its periods first brought up to the current month.
Result<WithRaw<SDExtPurchaseLine>> PersistExtPurchaseLine(const Client& client,
                                                          SDExtPurchaseLine& line);
Result<WithRaw<SDExtPurchaseLine>> CreateExtPurchaseLine(const Client& client,
                                                         const SDExtPurchaseLine& line);
Result<WithRaw<SDExtPurchaseLine>> UpdateExtPurchaseLine(const Client& client,
                                                         const SDExtPurchaseLine& line);

}  // namespace ovra::rireroro
