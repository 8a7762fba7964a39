// Which of the organisation's collections make up its silviculture jobs. The organisation
// configuration alone decides, through each synced collection's app feature: the parent job
// collection serves "Skogkultur", its measures "SkogkulturGeom". Pure functions of the state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/collection/collection.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

inline constexpr std::string_view kSkogkulturFeature = "Skogkultur";
inline constexpr std::string_view kSkogkulturGeomFeature = "SkogkulturGeom";
inline constexpr std::string_view kParentGlobalIdField = "_parentGlobalId";

// The synced collections that serve the app feature, in configuration order; none without an
// organisation configuration.
std::vector<std::string> PlannerCollectionsForFeature(const PlannerState& state,
                                                      std::string_view feature);
bool PlannerCollectionHasFeature(const PlannerState& state, std::string_view collection,
                                 std::string_view feature);

// The first parent job collection, or the empty text when the organisation has none.
std::string SkogkulturParentCollection(const PlannerState& state);

// The entry of the parent collection's children for `collection`, or null.
const pb::ConfigSyncCollectionChild* SkogkulturChildEntry(const PlannerState& state,
                                                          std::string_view parent,
                                                          std::string_view collection);

// Whether the collection is one of the first parent collection's children.
bool isSkogkulturChildCollection(const PlannerState& state, std::string_view collection);

// The job that a save of these values belongs to, by which two saves of one job are kept apart:
// the parent's own global id, a measure's reference to its parent, else "_parentGlobalId". Empty
// for a feature of no job.
std::string SkogkulturJobKey(const PlannerState& state, const model::Collection& col,
                             const pb::PBValues& values);

}  // namespace ovra::planner
