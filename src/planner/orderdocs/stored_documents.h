// The documents of a purchase order that are kept as attachments of its order feature (the
// collection of the app feature "Ordre", the feature's id being the head id) and synced to that
// collection's bucket: the stored contract, the registration report, the road application and the
// protection-forest notice. A document is named by the prefix of its file names, and the newest
// object in the bucket counts. Any thread may call these; they wait for the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/pending_documents.h"
#include "planner/planner/results.h"

namespace ovra::planner {

// The bytes of the newest document whose name begins with `prefix`; none when there is none.
// Fails with "planner: syncDbs not wired (SetSyncDbs not called)" before the set-up.
Result<std::optional<std::string>> latestDocumentBytes(PlannerEnv& env,
                                                       const PlannerStatePtr& state,
                                                       std::string_view head_id,
                                                       std::string_view prefix);

// When that document was uploaded, "02.01.2006 15:04" as the user sees it; empty, never a failure,
// when there is none or the bucket cannot be read.
StringResult whenDocumentUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                  std::string_view head_id, std::string_view prefix);

// The order's pending document of `kind`, else the bytes of the newest stored one whose name
// begins with `prefix`, else empty bytes; never a failure.
ByteResult pendingOrStoredDocument(PlannerEnv& env, const PlannerStatePtr& state,
                                   PendingDocuments::Kind kind, std::string_view head_id,
                                   std::string_view prefix);

// Stores `pdf` as the order's `file` and syncs it (logged as "Uploading WHAT FILE for headID
// HEAD"), then drops the pending entry of `kind`, unless it was built while the upload ran. A
// failure is `failure`, ". " and the cause, logged as an error; the pending entry stays.
BoolResult uploadOrderDocument(PlannerEnv& env, const PlannerStatePtr& state,
                               PendingDocuments::Kind kind, std::string pdf,
                               std::string_view head_id, std::string_view file,
                               std::string_view what, std::string_view failure);

}  // namespace ovra::planner
