// The biology-service request of a timber order: a form feature of the organisation's
// biology-service collection whose global id is the order's head id. It is prefilled from the
// stored purchase order and the trade system's numbers of the order, stored as the user fills it,
// and printed through the report builder and the PDF generator. Any thread may call these.
#pragma once

#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

Result<syncdbs::SyncClientDatabasePtr> getBiologyServiceDb(const PlannerState& state);

// The collection's definition, encoded.
ByteResult BiologyService_PBCollection(PlannerEnv& env, const PlannerStatePtr& state);
// The order's form, prefilled; not stored. Without a trade client, or when it has no numbers for
// the order, the order numbers stay as they were.
ByteResult BiologyService_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                    const std::string& head_id);
// Stores the form's values under the global id; answers the feature as decoded.
ByteResult BiologyService_PersistFeature_PBFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                                   const std::string& global_id,
                                                   const std::string& feature);
// The configured e-mail for the request, or empty bytes when there is none.
ByteResult BiologyService_ConfigEmail(PlannerEnv& env, const PlannerStatePtr& state);
// The stored form as a PDF. The form is stamped and stored before it is rendered.
ByteResult BiologyService_CreatePdf(PlannerEnv& env, const PlannerStatePtr& state,
                                    const std::string& head_id);

}  // namespace ovra::planner
