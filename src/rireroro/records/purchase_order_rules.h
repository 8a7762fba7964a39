// The rules of an external purchase order that the trade system's older interface needs before a
// save: organisation numbers without white space, periods not in the past, a real head id. They
// change the record in place; callers must not share it with another thread meanwhile.
#pragma once

#include "base/oqtime/clock.h"
#include "rireroro/records/purchase_orders.h"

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

// Whether the head has an id that is not empty and not the all-zero placeholder.
bool HasValidHeadID(const SDExtPurchaseOrder& order);

}  // namespace ovra::rireroro
