// The rules of an external purchase order that the trade system's older interface needs before a
// save: organisation numbers without white space, periods not in the past, a real head id. They
// change the record in place; callers must not share it with another thread meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/oqtime/clock.h"
#include "model/records/job_records.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/purchase_orders.h"
#include "rireroro/records/resale_connections.h"

namespace ovra::rireroro {

// Removes every white-space character from the head's buyer and seller numbers, then from those of
// each line (see below).
void NormalizeOrgNumsForVsys(SDExtPurchaseOrder& order);
// Removes every white-space character from the measuring party's, transport administrator's and
// transport accountable's numbers, and from the buyer and seller numbers of each delivery
// schedule's connected sales orders.
void NormalizeOrgNumsForVsys(SDExtPurchaseLine& line);

// Moves the line's start period and its delivery schedules' start and stop periods (yyyymm) that
// lie before the current month, in the device's time zone, up to the current month.
void MakeSurePeriodsAreCurrent(SDExtPurchaseLine& line, const Clock& clock = SystemClock());

// Whether an id is one that the trade system gave: not empty, and not its all-zero placeholder
// (zeros and dashes only). A real id may well hold a run of zeros.
bool IsRealID(std::string_view id);
// Whether the head has an id that the trade system gave.
bool HasValidHeadID(const SDExtPurchaseOrder& order);
// Whether the line has an id that the trade system gave.
bool HasLineID(const SDExtPurchaseLine& line);

// Whether this line was changed after `other`, by their "2006-01-02T15:04:05" LastModified times
// (fractions and offsets ignored); false when either has none. A time that cannot be read is
// logged and counts as the zero time.
bool ModifiedAfter(const SDExtPurchaseLine& line, const SDExtPurchaseLine& other);

// The order number in decimal, or "uten nr".
std::string GetOrderNum(const SDExtPurchaseOrder& order);
// The seller's name in file-name form, made safe; empty without a name.
std::string SellerNameForPDFs(const SDExtPurchaseOrder& order);
// Each of < > : " / \ | ? * % becomes "_"; surrounding white space goes.
std::string sanitizeFileName(std::string_view name);

// A copy of the first line of that price list and assortment, or none.
std::optional<SDExtSalesOrderLine> OrderLineForShipment(
    const SDExtSalesOrder& order, const SDFindSaleOrdersForPurchaseResaleShipment& shipment);

// A job assignment as a contractor order, for organisations without the trade system.
SDContractorOrder ToContractorOrder(const model::OQPJobAssignment& assignment);

}  // namespace ovra::rireroro
