// The public notice of a harvest in protection forest for a timber purchase order: the blank form
// filled with the seller's details, the property, the place, date and name of the signer, the
// parcels, stands, extent, place, period, volume and altitude of the harvest, its kind of cut,
// regeneration and who does the work ticked; signed with the user's stored signature on its first
// page, the order's map images after it. A built notice waits in the planner's pending documents
// until it is uploaded as the attachment "vernskog.pdf" of the order feature. Any thread may call
// these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/time.h"
#include "geo/elevation/client.h"
#include "model/collection/collection.h"
#include "model/stored/db_feature.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/statutoryforms/form_pdf.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

inline constexpr char kVernskogFile[] = "vernskog.pdf";
inline constexpr char kVernskogForm[] = "forms/vernskog-template.pdf";

// What the notice says of the order's harvest features.
struct HarvestSummary {
  std::vector<int64_t> parcels;             // Positive parcel numbers, ascending, each once.
  std::vector<int64_t> stands;              // The same of the stand numbers.
  std::vector<std::string> kinds;           // "hogstform" values.
  std::vector<std::string> cuts;            // "type_hogst" values.
  std::vector<std::string> regenerations;   // "foryngelsesmetode" values.
  double decare = 0;                        // The features' polygons.
  std::vector<geometry::Position> centres;  // Of each geometry's bounds, in EPSG:25833.
};
HarvestSummary SummariseHarvest(const model::Collection& col, const model::DBFeatures& features);

struct VernskogContent {
  FormFields fields;
  FormCheckboxes checkboxes;
};

// The notice's fields for the order and its harvest. `signer` is the user's name, `heights` the
// heights above sea level of the harvest (none when they could not be had).
VernskogContent VernskogFields(const purchaseorder::SDPurchaseOrder& order,
                               const HarvestSummary& harvest, std::string_view signer,
                               const std::optional<std::vector<double>>& heights, Time now);

// Builds the notice and keeps it pending. Fails with "Klarte ikke laste innkjøpsordre",
// "Klarte ikke laste PDF-mal for vernskog" (also with ": status …"), "Klarte ikke lese PDF-mal for
// vernskog" and "Klarte ikke fylle ut vernskog-PDF", each with its cause; nothing is kept then. The
// harvest features, heights, signature and map pages that cannot be had are left out.
ByteResult CreateVernskogForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id,
                                   const elevation::Client& heights = elevation::DefaultClient());

// The pending notice, else the newest uploaded one, else no bytes; never a failure.
ByteResult VernskogForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id);

// Stores `pdf` as "vernskog.pdf" of the order and waits for its sync. The pending notice is
// dropped unless it was built while the upload ran. Fails with "Kunne ikke laste opp
// vernskog-melding. ERROR".
BoolResult UploadVernskog(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                          std::string_view head_id);

// "02.01.2006 15:04" of the newest upload; empty when there is none.
StringResult WhenVernskogUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                  std::string_view head_id);

}  // namespace ovra::planner
