// The public road-application form for a timber purchase order: the blank form filled with the
// seller's and the property's details, signed with the user's stored signature on its third page,
// the order's map images after it as A4 pages. A built form waits in the planner's pending
// documents until it is uploaded as the attachment "veisoknad.pdf" of the order feature. An order
// is named by its head id. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "base/oqtime/time.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/statutoryforms/form_pdf.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

inline constexpr char kRoadApplicationFile[] = "veisoknad.pdf";
inline constexpr char kRoadApplicationForm[] = "forms/LDIR-902.pdf";

// The form's text fields for the order, filled in the year of `now`.
FormFields RoadApplicationFields(const purchaseorder::SDPurchaseOrder& order, Time now);

// Builds the form and keeps it pending. Fails with "Klarte ikke laste innkjøpsordre",
// "Klarte ikke laste PDF-mal for veisøknad" (also with ": status …"), "Klarte ikke lese PDF-mal
// for veisøknad" and "Klarte ikke fylle ut veisøknad-PDF", each with its cause; nothing is kept
// then. A signature or map pages that cannot be added are left out.
ByteResult CreateRoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id);

// The pending form, else the newest uploaded one, else no bytes; never a failure.
ByteResult RoadApplicationForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                    std::string_view head_id);

// Stores `pdf` as "veisoknad.pdf" of the order and waits for its sync. The pending form is
// dropped unless it was built while the upload ran. Fails with "Kunne ikke laste opp veisøknad.
// ERROR".
BoolResult UploadRoadApplication(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                 std::string_view head_id);

// "02.01.2006 15:04" of the newest upload; empty when there is none.
StringResult WhenRoadApplicationUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                         std::string_view head_id);

}  // namespace ovra::planner
