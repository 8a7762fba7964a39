// The one way the planner saves and deletes a feature of the organisation's sync databases: the
// save converts the geometry, applies the silviculture job rules, the common fields, the count
// operations and the save guards, writes the feature as a local change of this installation, tells
// the host, runs the update reactions and answers with the feature as stored.
//
// The host event of a save or a delete is raised on the calling thread through `env.events()`,
// after the write and under no lock. Two saves of one job are kept apart by the env's job locks;
// threads may call both operations at once.
#pragma once

#include <string>

#include "base/error/error.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "planner/planner/state.h"

namespace ovra::planner {

// Saves an encoded PBSlimFeature into `collection`. On success `Bytes` is the PBSlimFeature as
// read back, with its edit permissions and its geometry as ArcGIS JSON; else `Failure` says why:
//   "Unknown collection C: ERR"
//   "Unable to get collection info from C: ERR"
//   "Unable to unmarshal incoming dbFeatures:  ERR"
//   "Unable to fetch globalId:  ERR"
//   "Unable to handle feature geometry. ERR"
//   "Unable to validate skogkultur sibling geometry. ERR"
//   "Unable to persist feature:  ERR"
//   "Unable to fetch slim feature for ID: ERR. ERR"
// A save whose geometry and values are those stored writes nothing and raises no event.
ByteResult SavePBSlimFeature_PBSlimFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& feature_bytes,
                                           const std::string& collection);

// Marks the feature deleted for this installation and raises one collection-updated event with it
// under the deleted ids. Fails with the sync databases' error for an unknown collection, else with
// "noe gikk feil ved sletting av ID i C. ERR".
Status DeleteFeature(PlannerEnv& env, const PlannerStatePtr& state, const std::string& global_id,
                     const std::string& collection);

}  // namespace ovra::planner
