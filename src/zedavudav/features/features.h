// The single features that the admin map and the details pages make, save, read and cut: the
// collections with their edit rules, a new feature for a job, a save through the planner's rules or
// the core's, and a hole cut into a job's polygon.
//
//   return features::PersistFeature(service.planner().get(), request);
//
// Any thread may call these, but not under a lock: a change is announced to the host, through the
// list pages' change hook, before the call returns.
#pragma once

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "planner/planner/planner.h"
#include "schema/messages/messages.h"
#include "zedavudav/editstate/edit_state.h"
#include "zedavudav/lists/list_pages.h"

namespace ovra::features {

// The definitions of the open collections, in the stored language, each with the edit rules of a
// new feature of the user's own.
Result<pb::PBCollections> Collections(const appstate::Snapshot& app);

// Made from the collection's template and not stored. For a job it is linked to the job and its
// measure collection, and given the contractors of the job when the job page holds that job.
Result<svc::NewFeatureResponse> NewFeature(const appstate::Snapshot& app, lists::ListPages& lists,
                                           editstate::EditState& edits,
                                           const svc::NewFeatureRequestJobId& request);

// With the planner's rules. Never an error: a failure is in `failure`.
svc::PersistFeatureResponse PersistFeature(planner::Planner* planner,
                                           const svc::PersistFeatureRequest& request);

// Cuts the request's one ring into the stored multipolygon as a hole. An empty ring, or one that
// does not lie wholly within the polygon (a point outside it or in one of its holes, an edge that
// crosses its outline or a hole, or a hole within it), answers `failure` and changes nothing; the
// stored geometry is read, checked and written in one transaction of the collection's database.
Result<svc::PersistHullResponse> PersistHull(const appstate::Snapshot& app, lists::ListPages& lists,
                                             const svc::PersistHullRequest& request);

// The core's bytes as they are. Never an error: a failure is in `failure`.
svc::FeatureForGlobalIdResponse FeatureForGlobalId(const appstate::Snapshot& app,
                                                   const svc::FeatureForGlobalIdRequest& request);

// With the core's rules; a failure of the save is the error.
Result<pb::PBSlimFeature> SavePBSlimFeature_PBSlimFeature(
    const appstate::Snapshot& app, const svc::SavePBSlimFeatureRequest& request);

}  // namespace ovra::features
