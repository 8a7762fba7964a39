// What the public forms share of their life: reading back the pending or uploaded form, and the
// upload that drops the pending entry. Only this module includes it.
#pragma once

#include <string>
#include <string_view>

#include "planner/planner/env.h"
#include "planner/planner/pending_documents.h"
#include "planner/planner/results.h"

namespace ovra::planner::internal {

ByteResult PendingOrStored(PlannerEnv& env, const PlannerStatePtr& state,
                           PendingDocuments::Kind kind, std::string_view head_id,
                           std::string_view file);

// Stores the document, logged with `what`; `failure` is the message of a failed store.
BoolResult UploadForm(PlannerEnv& env, const PlannerStatePtr& state, PendingDocuments::Kind kind,
                      std::string pdf, std::string_view head_id, std::string_view file,
                      std::string_view what, std::string_view failure);

}  // namespace ovra::planner::internal
