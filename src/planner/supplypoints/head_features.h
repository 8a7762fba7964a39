// The features of one purchase order in a collection, and the storing of its timber-harvest
// polygons, for the order map.
//
// Free functions over the planner's env and a state snapshot; threads may call them at once.
#pragma once

#include <string>
#include <string_view>

#include "base/value/record.h"
#include "geo/geometry/records.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"

namespace ovra::plannersupply {

struct TommerdriftAttributes {
  std::string name;
  std::string GlobalId;
  std::string HeadId;
  double CreatedDate = 0;  // Seconds since 1970.
  std::string CreatedBy;
  double ModifiedDate = 0;
  std::string ModifiedBy;
  std::string Type;
  int64_t teignr = 0;
  int64_t bestandnr = 0;
  int64_t ownersgran = 0;
  int64_t ownersfuru = 0;
  int64_t ownerslauv = 0;
  std::string foryngelsesmetode;
  std::string hogstform;
};
RECORD(TommerdriftAttributes) = {
    FIELD(name),
    FIELD(GlobalId, "_globalId"),
    FIELD(HeadId, "_headId"),
    FIELD(CreatedDate, "_created_Date"),
    FIELD(CreatedBy, "_createdBy"),
    FIELD(ModifiedDate, "_modified_Date"),
    FIELD(ModifiedBy, "_modified_By"),
    FIELD(Type, "_type"),
    FIELD(teignr),
    FIELD(bestandnr),
    FIELD(ownersgran),
    FIELD(ownersfuru),
    FIELD(ownerslauv),
    FIELD(foryngelsesmetode),
    FIELD(hogstform),
};

struct TommerdriftFeature {
  TommerdriftAttributes Attributes;
  geometry::PolygonGeometry Geometry;
};
RECORD(TommerdriftFeature) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

// Every attribute of the collection's features of the head, as a JSON list; "[]" for none.
planner::ByteResult FeaturesForHeadID_JSON(planner::PlannerEnv& env,
                                           const planner::PlannerStatePtr& state,
                                           std::string_view head_id, std::string_view collection);

// Stores the polygon (JSON) for the head in the "Tømmerdrift" collection, stamped with who made
// and changed it and when.
planner::BoolResult PersistTommerdriftJSON(planner::PlannerEnv& env,
                                           const planner::PlannerStatePtr& state,
                                           std::string_view head_id, std::string_view json);

}  // namespace ovra::plannersupply
