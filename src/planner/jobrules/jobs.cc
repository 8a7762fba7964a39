/*
 * Builds the host's list of collections and takes one job off the device. Both operations work on
 * the state snapshot they are given and turn a failure into a result with a Norwegian text.
 * Removal gets the parent collection and its children from the organisation configuration, then
 * removes the job from the parent before its measures from the children. It ends at the first
 * error, and what was removed by then stays removed.
 */
#include "planner/jobrules/jobs.h"

#include "base/log/log.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/jobrules/silviculture.h"
#include "planner/permissions/permissions.h"
#include "sync/features/server_features.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {

ByteResult Collections(PlannerEnv& env, const PlannerStatePtr& state) {
  if (state->syncDbs == nullptr) {
    return NewByteResultErr(Errorf("no sync databases"), "Feil ved lasting av metadata");
  }
  const model::TemplateEditConfig edit_config = TemplateEditConfigs(env, state, std::nullopt);
  pb::PBCollections collections =
      state->syncDbs->Collections(state->syncDbs->Language(), edit_config);
  // Without an organisation configuration the collections still go out, only without the fields
  // set here.
  if (state->orgConfig != nullptr) orgconfig::SetCollectionFields(*state->orgConfig, collections);
  return NewByteResultProto(collections);
}

BoolResult RemoveSkogkulturFeature(PlannerEnv&, const PlannerStatePtr& state,
                                   const std::string& global_id) {
  const std::string parent = SkogkulturParentCollection(*state);
  if (parent.empty()) return {.Failure = "Feil i konfig, mangler 'Skogkultur' i konfigfil"};
  if (state->syncDbs == nullptr) {
    return NewBoolResultErr(Errorf("no sync databases"), "Kunne ikke fjerne objektet");
  }
  const syncdbs::SyncDbs& dbs = *state->syncDbs;
  // The job is found by its own id, its measures below by the field that the configuration names
  // as their reference.
  if (const Status removed = syncfeatures::RemoveFeature(dbs, "_globalId", global_id, parent);
      !removed) {
    return NewBoolResultErr(removed, "Kunne ikke fjerne objektet");
  }
  // orgConfig needs no null test here: without a configuration the parent name is empty, and the
  // method has already returned.
  for (const pb::ConfigSyncCollectionChild& child :
       orgconfig::Children(state->orgConfig->sync().collections(), parent)) {
    // The configuration names every kind of measure, and the device holds only those it has work
    // in: one it has no database of holds none of the job's measures.
    if (const auto db = dbs.GetSyncDbMaybe(child.collectionname()); db && *db == nullptr) {
      // Only a lookup that succeeds and answers null counts as absence. A failed lookup goes on to
      // the removal below.
      log::Debugf("No %v on this device, none of its measures to remove", child.collectionname());
      continue;
    }
    if (const Status removed = syncfeatures::RemoveFeature(dbs, child.referencefield(), global_id,
                                                           child.collectionname());
        !removed) {
      return NewBoolResultErr(removed, "Kunne ikke fjerne objektet");
    }
  }
  return {.Success = true};
}

}  // namespace ovra::planner
