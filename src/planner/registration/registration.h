// The registration report of a timber purchase order: who owns the forest, the property and its
// stands, the assortments and volumes, the price table, the pickup place, the user's signature and
// the map images, rendered through the configuration server's template into a PDF that stays
// pending until the user uploads it as the order's "innmelding.pdf". Nothing pending survives the
// process. Any thread may call these; they wait for the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

inline constexpr std::string_view kRegistrationReportFile = "innmelding.pdf";

// Builds the report, keeps it pending and returns it; a failure keeps nothing.
ByteResult CreateRegistrationReportForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view head_id);
// The pending report, else the newest uploaded one, else empty bytes; never a failure.
ByteResult RegistrationReportForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id);
// Stores the PDF on the order and drops the pending entry, unless it was built while the upload
// ran.
BoolResult UploadRegistrationReport(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                    std::string_view head_id);
// When the newest report was uploaded, "02.01.2006 15:04"; empty when none is.
StringResult WhenRegistrationReportUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view head_id);

// The steps, for the tests.
Status syncRegistrationReportAttachments(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id);
// The configuration server's "rapporter/innmelding.html", or "-test.html" outside production.
Result<std::string> registrationReportTemplate(PlannerEnv& env, const PlannerStatePtr& state);
// Always a map: a source that fails leaves its keys out.
ValueMap buildRegistrationReportMap(PlannerEnv& env, const PlannerStatePtr& state,
                                    const purchaseorder::SDPurchaseOrder& order,
                                    std::string_view head_id);
// The harvest features' stand numbers, ascending, each once, joined by ", "; empty when none.
std::string getBestandFromTommerdrift(PlannerEnv& env, const PlannerStatePtr& state,
                                      std::string_view head_id);

struct PickupLocation {
  std::optional<std::string> name;  // The first name, with " m.fl." when there were others.
  std::string east;                 // Whole metres; empty when no point had coordinates.
  std::string north;
};
// Fails with "fant ikke hentested for dette oppdraget HEAD" when the order has no supply point.
Result<PickupLocation> pickupLocationNameAndCoords(PlannerEnv& env, const PlannerStatePtr& state,
                                                   std::string_view head_id);

}  // namespace ovra::planner
