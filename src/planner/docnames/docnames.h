// The file names of the documents of a timber purchase order that go to the trade system or to
// e-signing: the harvest contract, the work order, the pre-notice, the field-control report and the
// map-image archives; and the name prefixes and queries by which earlier uploads of them are found
// again on the service order. A name is built of pieces joined by "__": the document's word, the
// order number, the seller's name made fit for a file name, and the day as "20060102" in local
// time. Names are never parsed back here. Plain functions; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/oqtime/time.h"
#include "planner/planner/env.h"
#include "rireroro/records/attachments.h"
#include "rireroro/records/purchase_orders.h"

namespace ovra::planner {

using rireroro::AttachmentQuery;
using rireroro::SDExtPurchaseOrder;

// "AVTALE_HOGST" [__ order] [__ seller] __ date ".pdf": the order piece whenever the order has a
// number (0 too), the seller piece whenever it has a seller name, even one that comes out empty.
std::string HarvestContractFilename(const SDExtPurchaseOrder& order, Time now);

// HarvestContractFilename of the stored order of that head id, today; empty, logged, when the
// order cannot be read.
std::string ContractFileName(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id);

// In the names below, the order piece is there for a number above 0 and the seller piece when it
// is not empty.

// "ARBEIDSINSTRUKS_HOGST" [__ order] __ version [__ seller] __ date ".pdf".
std::string workOrderFilename(const SDExtPurchaseOrder& order, int64_t version, Time now);
// "ARBEIDSINSTRUKS_HOGST" [__ order].
std::string workOrderFilenamePrefix(const SDExtPurchaseOrder& order);
// The earlier naming: the seller's name as stored and the order number joined by " - ", with
// " - " after them; empty when the order has neither.
std::string oldWorkOrderFilenamePrefix(const SDExtPurchaseOrder& order);
// Either prefix, the earlier one first.
AttachmentQuery workOrderQuery(const SDExtPurchaseOrder& order);

// "FOREVAR" [__ seller] __ date ".pdf": one name a day, so that a day's upload replaces the last.
std::string foreVarFilename(const SDExtPurchaseOrder& order, Time now);

// "OVRAKONTROLL" [__ order] __ KIND [__ seller] __ date ".pdf", the kind ("Drift", "Avsluttet")
// in capitals.
std::string fieldControlFilename(const SDExtPurchaseOrder& order, std::string_view kind, Time now);
// The same without the date and the extension.
std::string fieldControlFilenamePrefix(const SDExtPurchaseOrder& order, std::string_view kind);
// That prefix, or a name that holds "Ovrakontroll" and the kind as given.
AttachmentQuery fieldControlAttachmentQuery(const SDExtPurchaseOrder& order, std::string_view kind);

// "KART_" position "_HOGST" [__ order] [__ seller] __ date, with no extension; positions count
// from 1.
std::string mapImageFilename(const SDExtPurchaseOrder& order, int position, Time now);

}  // namespace ovra::planner
