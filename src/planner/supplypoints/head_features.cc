/*
 * Reads and writes the features tied to one purchase order, as JSON towards the caller and as
 * stored features in a sync database. Both entry points first resolve the collection's database
 * through the state and turn a failure into a result with the error and a Norwegian message. The
 * read side queries by head id; the write side parses a polygon, fills in its stamps, inserts it
 * and then announces the change.
 */
#include "planner/supplypoints/head_features.h"

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/value/json.h"
#include "model/agsfeature/codec.h"
#include "org/orgconfig/sync_collections.h"
#include "store/features/ags_writes.h"
#include "store/queries/layer_queries.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::plannersupply {
namespace {

using planner::BoolResult;
using planner::ByteResult;

Result<syncclient::SyncClientDatabasePtr> DbOf(const planner::PlannerStatePtr& state,
                                               std::string_view collection) {
  if (!state->syncDbs) return Errorf("no sync databases");
  return state->syncDbs->GetSyncDb(collection);
}

}  // namespace

ByteResult FeaturesForHeadID_JSON(planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
                                  std::string_view head_id, std::string_view collection) {
  (void)env;
  const Result<syncclient::SyncClientDatabasePtr> db = DbOf(state, collection);
  if (!db) {
    return planner::NewByteResultErr(db.error(), "Klarte ikke laste tiltaksgeometri, %v mangler",
                                     collection);
  }
  // Features of no order may carry an empty head id, and an order without one has none of them.
  if (head_id.empty()) return planner::NewEmptyByteErrJSON();
  model::DBQuery query{
      .Where = model::DBQueryWhere{.Wheres = {{"_headId", {std::string(head_id)}}}},
      .AllAttributes = true};
  const Result<model::AttributeFeatures> found =
      store::GetAttributeFeaturesForDbQuery((*db)->db(), std::move(query));
  if (!found) return planner::NewByteResultErr(found.error(), "Klarte ikke laste tiltaksgeometri");
  if (found->empty()) return planner::NewEmptyByteErrJSON();
  return planner::NewByteResultJSON(*found);
}

BoolResult PersistTommerdriftJSON(planner::PlannerEnv& env, const planner::PlannerStatePtr& state,
                                  std::string_view head_id, std::string_view json) {
  const std::string collection = orgconfig::CollectionNameTommerdrift(state->orgConfig.get());
  const Result<syncclient::SyncClientDatabasePtr> db = DbOf(state, collection);
  if (!db) return planner::NewBoolResultErr(db.error(), "Klarte ikke lese fra databasen");
  Result<TommerdriftFeature> feature = ParseJson<TommerdriftFeature>(json);
  if (!feature) return planner::NewBoolResultErr(feature.error(), "Ugyldig tømmerdriftsfeature");

  // DbOf has already failed if syncDbs is null, so it can be used here. One reading serves both
  // dates: a polygon with CreatedDate 0, saved at 1700000000, gets that value as created and as
  // modified.
  const double now = oqtime::EpochD(state->syncDbs->clock());
  TommerdriftAttributes& attributes = feature->Attributes;
  // Id, creator and created date are filled only where blank, so a polygon saved again keeps its
  // identity and origin. The head id and the modified stamps below are overwritten whatever the
  // JSON held.
  if (attributes.GlobalId.empty()) attributes.GlobalId = crypto::NewUuid();
  if (attributes.CreatedBy.empty()) attributes.CreatedBy = state->clientId;
  if (attributes.CreatedDate == 0) attributes.CreatedDate = now;
  attributes.HeadId = std::string(head_id);
  attributes.ModifiedBy = state->clientId;
  attributes.ModifiedDate = now;

  // The lambda gives ASSIGN_OR_RETURN a scope that returns Status, since the enclosing function
  // returns a BoolResult.
  Status stored = [&]() -> Status {
    ASSIGN_OR_RETURN(const model::Feature ags, model::AgsFeatureFromStruct(*feature, pb::POLYGON));
    return store::InsertAgsFeature((*db)->db(), ags, nullptr, state->clientId);
  }();
  if (!stored) {
    return planner::NewBoolResultErr(stored, "Noe gikk feil ved lagring av tiltakspolygonet");
  }
  // Sent only once the insert has succeeded, so that listeners are not told of a polygon that was
  // not stored.
  env.events()->SyncCollectionUpdated(collection, {attributes.GlobalId}, {});
  return {.Success = true};
}

}  // namespace ovra::plannersupply
