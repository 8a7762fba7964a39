// The planner's silviculture map of one job: the organisation's map around the job's features or
// its property, filtered to the job, with a layer for each child collection of the job, its parking
// places and the sensitive species. The admin map takes its planner layers and add-feature entries
// from the map of no job, built with every argument empty.
#pragma once

#include <cstdint>
#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// The special job id that keeps the organisation's own local layers on the map.
inline constexpr char kIncludeAllLayers[] = "includeAll";

// Fails with "missing org config" without an organisation configuration, and with "skogkultur
// missing in config" when it names no silviculture collection; everything else that is missing is
// logged and left out. The property (knr, gnr, bnr) gives the boundaries, and the extent when the
// job has no features; `filter_coll` shows only that one of the job's measure collections. Threads
// may call this at once.
Result<pb::PBMapViewModel> SkogkulturMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                                  const std::string& global_id = "",
                                                  const std::string& knr = "", int64_t gnr = 0,
                                                  int64_t bnr = 0,
                                                  const std::string& filter_coll = "");

// The encoded model, or the failure "Innlasting av kartmodell feilet".
ByteResult MapViewModelSK_PBMapViewModel(PlannerEnv& env, const PlannerStatePtr& state,
                                         const std::string& global_id, const std::string& knr,
                                         int64_t gnr, int64_t bnr, const std::string& filter_coll);

// Filters the layers of the collections that index "_parentGlobalId" to the job; an empty id
// filters nothing.
void considerAddingDefinitionExpressionsSkogkultur(const PlannerState& state,
                                                   pb::PBMapViewModel& map,
                                                   const std::string& global_id);

// Adds the child's layer, filtered to the job, unless it has no renderer to draw by or, with a
// filter collection, is another of the job's measure collections.
void addSkogkulturFeatureLayer(const PlannerState& state, const std::string& global_id,
                               const std::string& filter_coll,
                               const pb::ConfigSyncCollectionChild& child, pb::PBMapViewModel& map);

// With a filter collection, the registration points of the job that belong to it or to the job
// itself. Answers whether the child was that collection and its layer was added.
bool addSkogkulturParkingPlacesLayer(const PlannerState& state, const std::string& global_id,
                                     const std::string& filter_coll,
                                     const pb::ConfigSyncCollectionChild& child,
                                     pb::PBMapViewModel& map);

// A collection whose database is not to be had, or whose layer names no renderer field.
bool isCollectionMissingRenderer(const PlannerState& state, const std::string& collection);

}  // namespace ovra::planner
