// The cadastre query of the sync server: the property units that a point, a property number, an
// owner's name or a company name picks out, with their owners. The map search and the map's
// identify send their questions through it. Any thread may call it.
#pragma once

#include <vector>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/records.h"
#include "services/matrikkel/request.h"

namespace ovra::planner {

inline constexpr char kMatrikkelQueryPath[] = "/matrikkel-query";

// Fills in who asks (the tenant by the organisation, the user's e-mail, whether this is a test)
// and posts the request to the application configuration's sync server through the planner's
// authenticated client, which needs the trade client. A status of 300 or more is an error. The
// request, which may name a person, is never logged.
Result<std::vector<MatrikkelQueryResult>> Matrikkel(PlannerEnv& env, const PlannerStatePtr& state,
                                                    matrikkel::MatrikkelRequest request);

}  // namespace ovra::planner
