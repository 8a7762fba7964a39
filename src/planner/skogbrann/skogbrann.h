// The planner's side of an order's forest-fire preparedness form, which three roles fill in: the
// planner ("P: "), the harvest team ("H: ") and the forwarding team ("L: "). The form is a feature
// of the organisation's collection named by its company prefix and "Skogbrann". Here: which fields
// the planner may edit, how the planner's entries are marked and listed in
// "_fieldsEditedByPlanner", how the form is stored, and the form's PDFs of an order.
//
// The PDFs and the prefilled form come from the form object of an order (form.h), over a trade
// client that also offers the form's operations (SkogbrannClient); with any other, those
// operations fail. Any thread may call these.
#pragma once

#include <optional>
#include <string>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "sync/client/sync_client_database.h"

namespace ovra::planner {

// The harvest and forwarding teams' signatures, which the planner never edits.
inline constexpr char kSignatureHogst[] = "signatureHogst";
inline constexpr char kSignatureLass[] = "signatureLass";

ByteResult Skogbrann_PBCollection(PlannerEnv& env, const PlannerStatePtr& state);
ByteResult SkogbrannCurrentFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                             const std::string& head_id);
// Marks the planner's entries, stamps the modification and stores the form without geometry.
Status SkogbrannPersistPBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                 const std::string& feature_bytes);
ByteResult SkogbrannExistingPdfNames_PBContractorAttachments(PlannerEnv& env,
                                                             const PlannerStatePtr& state,
                                                             const std::string& head_id);
ByteResult SkogbrannPdfForFilename_PBContractorAttachment(PlannerEnv& env,
                                                          const PlannerStatePtr& state,
                                                          const std::string& head_id,
                                                          const std::string& filename);
ByteResult SkogbrannCreateAndUploadPdf_PBContractorAttachment(PlannerEnv& env,
                                                              const PlannerStatePtr& state,
                                                              const std::string& head_id,
                                                              const std::string& feature_bytes);

// The organisation's forest-fire collection.
Result<syncdbs::SyncClientDatabasePtr> getSkogbrannDb(const PlannerState& state);

// Locks the two signatures, makes the forwarders' required when the order has a forwarder order,
// and locks what the other roles have filled in. The head id is `head_id` or the values' "_headId".
// It only logs what it cannot do.
void disableEditingForOtherRolesInSkogbrannForm(const PlannerState& state, pb::PBFields& fields,
                                                const pb::PBValues* values,
                                                const std::optional<std::string>& head_id);

// The values with the planner's own entries marked "P: " and listed in "_fieldsEditedByPlanner".
// A text that another role marked or lists as its own is left as it is, and so are the two
// signatures.
pb::PBValues processSkogbrannFieldsForPlanner(const model::Collection& col, pb::PBValues values);

}  // namespace ovra::planner
