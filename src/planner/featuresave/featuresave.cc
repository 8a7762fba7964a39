/*
 * Saves and deletes features of the synced collections for the planner. A save has three stages:
 * checks of the collection, the bytes, the global id and the client id; then the rules and the
 * write under the lock of the feature's job; then the host event and the reactions, once that lock
 * is released. The rule steps edit the decoded message in place, so each sees what the earlier
 * ones left and their order matters. The answer is read back from the sync databases rather than
 * built from that message.
 */
#include "planner/featuresave/featuresave.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/log/log.h"
#include "base/text/oqstring.h"
#include "geo/elevation/client.h"
#include "model/bookkeeping/common_fields.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "model/messages/geometries.h"
#include "planner/counts/counts.h"
#include "planner/featuresave/geometry.h"
#include "planner/fieldcontrolreport/fieldcontrolreport.h"
#include "planner/jobrules/job_rules.h"
#include "planner/jobrules/silviculture.h"
#include "planner/localorders/slim_list.h"
#include "planner/maintenance/maintenance.h"
#include "planner/permissions/permissions.h"
#include "planner/skogbrann/form.h"
#include "planner/skogbrann/skogbrann.h"
#include "schema/wire/wire.h"
#include "sync/features/lookup.h"
#include "sync/features/persist.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// Each may change the values of the feature about to be written; what it answers is not used.
using SaveGuard = void (*)(PlannerEnv&, const PlannerStatePtr&, std::string_view collection,
                           std::string_view global_id, const model::Collection*, pb::PBValues*);
// Run in array order, so a later guard sees what an earlier one changed.
constexpr SaveGuard kSaveGuards[] = {preserveExistingFieldControlPDFUploadDates};

// The last step before the write, after the job rules and the common stamps, so what a guard puts
// into the values is what gets stored.
void applyFeatureSaveGuards(PlannerEnv& env, const PlannerStatePtr& state,
                            std::string_view collection, std::string_view global_id,
                            const model::Collection& col, pb::PBValues& values) {
  for (const SaveGuard guard : kSaveGuards) guard(env, state, collection, global_id, &col, &values);
}

// Takes the text as it stands. NewByteResultErr instead joins the error's text to the message with
// a full stop, so the two give failures of different shape.
ByteResult Failed(std::string failure) { return {.Failure = std::move(failure)}; }

// The feature as stored, with the user's permissions and its geometry as ArcGIS JSON.
ByteResult StoredFeature(PlannerEnv& env, const PlannerStatePtr& state,
                         const std::string& global_id, const std::string& collection) {
  Result<syncfeatures::FoundSlimFeature> found =
      syncfeatures::PBSlimFeatureForGlobalID(*state->syncDbs, global_id, collection);
  if (!found) {
    return NewByteResultErr(found.error(), "Unable to fetch slim feature for %v: %v", global_id,
                            found.error().text());
  }
  pb::PBSlimFeature& feature = found->Feature;
  // Permissions are worked out from the attributes as read back, not as the host sent them. If
  // that fails, the feature is still answered, without an edit config.
  const Result<pb::PBEditConfig> edit =
      EditConfig(env, state, state->orgNum, collection,
                 model::FeatureAttributes(*found->Coll, feature.values()));
  if (edit) *feature.mutable_editconfig() = *edit;
  // The stored bytes are WKB and the host gets ArcGIS JSON; a feature without a shape has nothing
  // to convert.
  if (feature.has_geometry() && !feature.geometry().geom().empty()) {
    model::ToAGS(*feature.mutable_geometry(), false);
  }
  return NewByteResultProto(feature);
}

}  // namespace

ByteResult SavePBSlimFeature_PBSlimFeature(PlannerEnv& env, const PlannerStatePtr& state,
                                           const std::string& feature_bytes,
                                           const std::string& collection) {
  if (state->syncDbs == nullptr) return Failed("Unknown collection " + collection + ": not set up");
  const Result<syncdbs::SyncClientDatabasePtr> db = state->syncDbs->GetSyncDb(collection);
  if (!db) return Failed("Unknown collection " + collection + ": " + db.error().text());
  store::Database& database = (*db)->db();
  Result<model::CollectionPtr> col = database.GetTheCollection();
  // A null collection is turned into an error here, so `**col` can be dereferenced from here on.
  if (col && *col == nullptr) col = Errorf("no collection");
  if (!col) {
    return Failed("Unable to get collection info from " + collection + ": " + col.error().text());
  }
  pb::PBSlimFeature feature;
  // Empty bytes decode to an empty feature, so they pass this step and fail at the global id
  // instead.
  if (const Status decoded = wire::Decode(feature_bytes, feature); !decoded) {
    return Failed("Unable to unmarshal incoming dbFeatures:  " + decoded.error().text());
  }
  Result<std::string> global_id = model::GlobalIdFromValues(**col, feature.values());
  // A feature without an id would be stored under none, and could never be found again.
  if (global_id && global_id->empty()) global_id = Errorf("the global id is empty");
  if (!global_id) return Failed("Unable to fetch globalId:  " + global_id.error().text());
  if (state->clientId.empty()) return Failed("Unable to persist feature:  no client id");

  const model::Collection& c = **col;
  store::InsertResult stored;
  {
    // From the geometry to the write, saves of one job take turns.
    const JobLocks::Held job = env.jobLocks().Lock(SkogkulturJobKey(*state, c, feature.values()));

    // Must come first: the duplicate check, the stamps and the write all use the shape read here.
    const Result<std::optional<geometry::Geometry>> geom = handleGeometryStuff(*state, feature, c);
    if (!geom) return NewByteResultErr(geom.error(), "Unable to handle feature geometry");
    // Points into `geom`, so it is valid only within this block. Null means that the feature has
    // no shape.
    const geometry::Geometry* shape = *geom ? &**geom : nullptr;
    // Placed before the job rules and the write, so a refused move leaves the stored feature as it
    // was.
    if (const Status unique =
            rejectDuplicateSkogkulturSiblingGeometry(*state, database, c, feature.values(), shape);
        !unique) {
      return NewByteResultErr(unique.error(), "Unable to validate skogkultur sibling geometry");
    }

    pb::PBValues& values = *feature.mutable_values();
    setSkogkulturStuff(*state, c, values);
    setParkingReferenceCollection(*state, c, values);
    // Matched by suffix, so UMSkogbrann counts whatever stands before the ending.
    if (collection.ends_with("Skogbrann")) {
      // A form whose PDF is filed is closed: a copy held from before would open it again.
      if (const Status open = RefuseIfFiled(**db, c, values); !open) {
        return Failed("Unable to persist feature:  " + open.error().text());
      }
      // Has to precede the common stamps: it lists the fields the planner edited, and stamps set
      // earlier would end up in that list. `values` refers into `feature`, so assigning the result
      // back makes it whole again after the move.
      values = processSkogbrannFieldsForPlanner(c, std::move(values));
    }
    model::SetCommonFeatureFields(c, state->clientId, shape, values, elevation::DefaultClient(),
                                  state->syncDbs->clock());
    // Holds `env` and `state` by reference, so it must not be kept beyond this call.
    const LocalOrders orders{.getPurchaseOrderFromLocal = [&env, &state](std::string_view head_id) {
      return localorders::getPurchaseOrderFromLocal(env, state, head_id);
    }};
    setServiceAndContractorOrderIDs(env, state, orders, c, feature);
    CountOperations(env, state, collection, values);
    applyFeatureSaveGuards(env, state, collection, *global_id, c, values);

    log::Debugf("Persisting %v in %v with client id %v", *global_id, collection,
                text::ClientIdForLog(state->clientId));
    const Result<store::InsertResult> written = database.insertOrUpdateGeometry(
        Context(), *global_id, values, shape, state->clientId, *col);
    if (!written) return Failed("Unable to persist feature:  " + written.error().text());
    stored = *written;
  }
  // The host is told under no lock, for it may call back at once.
  if (stored == store::InsertResult::kSaved) {
    // An unchanged feature does not come back as kSaved, so a host that saves the answer it just
    // got raises no new event.
    env.events()->SyncCollectionUpdated(collection, {*global_id}, {});
    // Gets the values as the rules and guards left them, since those edited `feature` itself.
    updateReactions(env, state, col->get(), feature.values());
  }
  return StoredFeature(env, state, *global_id, collection);
}

Status DeleteFeature(PlannerEnv& env, const PlannerStatePtr& state, const std::string& global_id,
                     const std::string& collection) {
  if (state->syncDbs == nullptr) return Errorf("no sync databases");
  ASSIGN_OR_RETURN(const auto db, state->syncDbs->GetSyncDb(collection));
  // Stopped before SetDeleted, so that an empty id leaves no pending delete to be sent to the
  // server.
  if (global_id.empty()) return syncfeatures::NoGlobalIdToDelete();
  if (const Status deleted = db->db().SetDeleted(global_id, state->clientId); !deleted) {
    return Errorf("noe gikk feil ved sletting av %v i %v. %v", global_id, collection,
                  deleted.error().text());
  }
  // Reached only once the delete is stored. The id goes in the second list, the deleted ids; the
  // first holds the updated ones.
  env.events()->SyncCollectionUpdated(collection, {}, {global_id});
  return {};
}

}  // namespace ovra::planner
