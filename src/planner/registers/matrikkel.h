// The cadastre query of the sync server: the property units that a point, a property number, an
// owner's name or a company name picks out, with their owners. The map search and the map's
// identify send their questions through it. Any thread may call it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "services/matrikkel/request.h"

namespace ovra::planner {

struct MatrikkelAttribute {
  std::string Key;
  std::string Value;
};
RECORD(MatrikkelAttribute) = {FIELD(Key, "key"), FIELD(Value, "value")};

// One property unit that the query found.
struct MatrikkelQueryResult {
  std::string Knr;
  int64_t Gnr = 0;
  int64_t Bnr = 0;
  int64_t Fnr = 0;
  std::string Title;
  std::string Geometry;  // ArcGIS JSON.
  std::vector<MatrikkelAttribute> Attributes;
};
RECORD(MatrikkelQueryResult) = {
    FIELD(Knr, "knr"),
    FIELD(Gnr, "gnr"),
    FIELD(Bnr, "bnr"),
    FIELD(Fnr, "fnr"),
    FIELD(Title, "title"),
    FIELD(Geometry, "geometry", kOmitEmpty),
    FIELD(Attributes, "attributes"),
};

inline constexpr char kMatrikkelQueryPath[] = "/matrikkel-query";

// Fills in who asks (the tenant by the organisation, the user's e-mail, whether this is a test)
// and posts the request to the application configuration's sync server through the planner's
// authenticated client, which needs the trade client. A status of 300 or more is an error. The
// request, which may name a person, is never logged.
Result<std::vector<MatrikkelQueryResult>> Matrikkel(PlannerEnv& env, const PlannerStatePtr& state,
                                                    matrikkel::MatrikkelRequest request);

}  // namespace ovra::planner
