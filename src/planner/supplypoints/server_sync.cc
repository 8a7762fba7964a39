/*
 * Compares the local pairs of one order with a fresh list from the trade system and settles them
 * one by one. A pair whose group id is in that list is updated; another is matched by name with an
 * unheld group, or else created, and its two local points are then replaced by copies under the
 * new ids. The set of held groups passes through the whole run and decides which server points may
 * still be matched. Results gather in a struct that outlives an early return, so an error midway
 * keeps what was done before it.
 */
#include "planner/supplypoints/server_sync.h"

#include "base/log/log.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "model/agsfeature/codec.h"
#include "model/stored/convert.h"
#include "rireroro/tradeclient/planner_client.h"
#include "store/features/ags_writes.h"

namespace ovra::plannersupply {
namespace {

using rireroro::SDRetroSupplyPoint;
using rireroro::SDRetroSupplyPoints;

constexpr char kGroupIdField[] = "_groupId";
constexpr char kGlobalIdField[] = "_globalId";

// The answer points into `points`, so it is valid only while that list lives unchanged; null means
// that the group is not there.
const SDRetroSupplyPoint* FindGroup(const SDRetroSupplyPoints& points, std::string_view group) {
  for (const SDRetroSupplyPoint& point : points) {
    if (point.GroupID == group) return &point;
  }
  return nullptr;
}

// The server's points that a temporary group may be matched with: those of no held group.
SDRetroSupplyPoints Unheld(const SDRetroSupplyPoints& server, const HeldGroups& held) {
  SDRetroSupplyPoints free;
  for (const SDRetroSupplyPoint& point : server) {
    if (!held.contains(point.GroupID)) free.push_back(point);
  }
  return free;
}

// Goes over all local points, not just complete pairs, so a group with a single point left counts
// as held too.
HeldGroups GroupsOf(const LocalSupplyPoints& local) {
  HeldGroups held;
  for (const LocalSupplyPoint& point : local) held.insert(point.Attributes.GroupID);
  return held;
}

// The point as stored now under `old_id`, with the new ids; none when it is no longer stored.
Result<std::optional<model::Feature>> RekeyedCopy(store::Writer& db, std::string_view old_id,
                                                  std::string_view group_id,
                                                  std::string_view new_id) {
  // The stored row keys its attributes by id, so the collection's field list is needed to turn it
  // into a feature with named attributes.
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> stored, db.GetFeatureForGlobalId(old_id));
  if (!stored) return std::nullopt;
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db.GetTheCollection());
  if (col == nullptr) return Errorf("no collection for the supply points");
  ASSIGN_OR_RETURN(model::Feature copy,
                   model::ToAgsFeature(*stored, model::AttributeIdMaps(col->Fields)));
  featurelayer::FeatureAttributes& attributes = copy.GetAttributes();
  attributes[kGroupIdField] = std::string(group_id);
  // A collection may name its own global id field; `_globalId` serves when it names none. Writing
  // to the wrong field would leave the copy with the old id.
  attributes[col->GlobalIdField.empty() ? kGlobalIdField : col->GlobalIdField] =
      std::string(new_id);
  return copy;
}

}  // namespace

// Works on the id that `point` had when it was read, and takes everything else from the store. The
// new id becomes a new feature and the old one is marked deleted, instead of the id being edited
// in place.
Status updateLocalSdLocation(PlannerEnv& env, const PlannerStatePtr& state,
                             const LocalSupplyPoint& point, std::string_view group_id,
                             const std::optional<std::string>& new_global_id) {
  (void)env;
  const std::string& old_id = point.Attributes.GlobalId;
  if (!new_global_id || *new_global_id == old_id) {
    log::Warnf("GlobalID to update %v is equal to the updated, nothing to do", old_id);
    return {};
  }
  ASSIGN_OR_RETURN(const syncclient::SyncClientDatabasePtr db, supplyPointsDb(state));
  // The copy is made of the point as stored, in the transaction that replaces it: a move made
  // while the trade system answered is kept, and a point deleted meanwhile stays deleted.
  return db->db().Transact("re-key supply point", [&](store::Writer& tx) -> Status {
    ASSIGN_OR_RETURN(const std::optional<model::Feature> copy,
                     RekeyedCopy(tx, old_id, group_id, *new_global_id));
    if (!copy) {
      log::Warnf("Supply point %v was deleted locally before it was re-keyed to %v", old_id,
                 *new_global_id);
      return {};
    }
    // Insert and delete share the transaction, so that the point is not left under both ids or
    // under neither.
    RETURN_IF_ERROR(store::InsertAgsFeature(tx, *copy, nullptr, state->clientId));
    return tx.SetDeleted(old_id, state->clientId);
  });
}

// The pickup point goes first, and an error there returns before the turning point is touched.
// Both get the server's group id, each with its own geo-position id.
Status updateLocalSdPair(PlannerEnv& env, const PlannerStatePtr& state,
                         const rireroroLocationPair& pair, const SDRetroSupplyPoint& server) {
  RETURN_IF_ERROR(updateLocalSdLocation(env, state, pair.pickup, server.GroupID,
                                        server.PickupPoint.GeoPositionID));
  return updateLocalSdLocation(env, state, pair.turn, server.GroupID,
                               server.TurningPoint.GeoPositionID);
}

// Tries the create once. On failure it reads the server's points again and looks for one that
// matches the pickup's name, leaving out the groups in `held`; a match is answered as if the
// create had succeeded.
Result<SDRetroSupplyPoint> createOrRecoverSupplyPoint(const PlannerStatePtr& state,
                                                      std::string_view head_id,
                                                      const SDRetroSupplyPoint& point,
                                                      const LocalSupplyPoint& pickup,
                                                      const HeldGroups& held) {
  Result<SDRetroSupplyPoint> created = state->sdClient->CreateSupplyPoint(head_id, point);
  if (created) return created;
  const Result<SDRetroSupplyPoints> now =
      state->sdClient->GetRetroSupplyPoints(head_id, tradeclient::CurrentReqParms());
  // Neither outcome is known here, so the message carries both errors, with the create's as the
  // wrapped one.
  if (!now) {
    return Errorf("create supply point %q: %w (unable to verify server state: %v)", point.Name,
                  created.error(), now.error());
  }
  // The create may have reached the trade system with its answer lost.
  if (std::optional<SDRetroSupplyPoint> match =
          supplyPointForTemporaryGroup(Unheld(*now, held), &pickup)) {
    log::Warnf(
        "Supply point create failed, but temporary group %v now exists as server group %v; "
        "reconciling local IDs: %v",
        pickup.Attributes.GroupID, match->GroupID, created.error());
    return *std::move(match);
  }
  // The list was read but gave no single match, so the create's own error is passed on.
  return created;
}

namespace {

// Adds each pair to `synced` as it is reconciled.
Status Reconcile(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                 bool locked, SyncedSupplyPoints& synced) {
  // The listing reports failure as text in the result, not as a Status, so it is converted before
  // the bytes are parsed.
  const planner::ByteResult listed = SupplyPointsForHeadID(env, state, head_id);
  if (!listed.Failure.empty()) return Error(listed.Failure);
  ASSIGN_OR_RETURN(const LocalSupplyPoints local, ParseJson<LocalSupplyPoints>(listed.Bytes));
  if (!state->sdClient) return Errorf("no trade client");
  // The trade system's points as they are now: an older copy kept by the proxy would lack a pair
  // created since, which would then be created again.
  ASSIGN_OR_RETURN(const SDRetroSupplyPoints server,
                   state->sdClient->GetRetroSupplyPoints(head_id, tradeclient::CurrentReqParms()));
  JSONDump(local, "Local supply point locations");

  // Grows by each group that a pair takes below, so that two new pairs of one name do not end
  // in one group.
  HeldGroups held = GroupsOf(local);
  for (const rireroroLocationPair& pair : pairByGroupId(local)) {
    const SDRetroSupplyPoint wanted = pair.toSupplyPointForVsysCreation();
    const std::string& group = pair.pickup.Attributes.GroupID;
    // A group id found on the server means that the pair is known there already, and its local ids
    // need no change.
    if (FindGroup(server, group) != nullptr) {
      // The lock stops only updates. A pair that the server lacks is still matched or created
      // below when the order is locked.
      if (locked) {
        log::Debugf("Skipping supply point update (order locked): %v", group);
        continue;
      }
      log::Infof("Updating server with supply points for group %v", group);
      // An error here leaves the whole function; pairs handled earlier remain in `synced`, which
      // belongs to the caller.
      ASSIGN_OR_RETURN(SDRetroSupplyPoint updated, state->sdClient->UpdateSupplyPoint(wanted));
      synced.points.push_back(std::move(updated));
      continue;
    }
    SDRetroSupplyPoint made;
    // `server` was read before the loop, so it lacks the groups created during it; `held` keeps
    // the ones already matched from being matched again.
    if (std::optional<SDRetroSupplyPoint> found =
            supplyPointForTemporaryGroup(Unheld(server, held), &pair.pickup)) {
      log::Warnf("Reconciling temporary supply point group %v with existing server group %v", group,
                 found->GroupID);
      made = *std::move(found);
    } else {
      log::Infof("Creating new server supply points for group %v", group);
      ASSIGN_OR_RETURN(made, createOrRecoverSupplyPoint(state, head_id, wanted, pair.pickup, held));
    }
    // Example: two new local pairs are both named "Nord" and the server has one unheld "Nord" in
    // group G7. The first pair takes G7 and adds it here; the second then finds no candidate and
    // is created.
    held.insert(made.GroupID);
    RETURN_IF_ERROR(updateLocalSdPair(env, state, pair, made));
    const std::optional<std::string>& turn_id = made.TurningPoint.GeoPositionID;
    const std::optional<std::string>& pickup_id = made.PickupPoint.GeoPositionID;
    // An absent id is no error to updateLocalSdLocation, which leaves the point as it is, so the
    // case has to be caught here. The pair is then left out of both points and ids.
    if (!turn_id || !pickup_id) {
      log::Error("syncLocalSupplyPointsToServer failed, geo position id not set");
      continue;
    }
    // `pair` holds copies made before the re-keying, so its GlobalId is still the old id, as the
    // key of the map must be.
    synced.ids[pair.turn.Attributes.GlobalId] = *turn_id;
    synced.ids[pair.pickup.Attributes.GlobalId] = *pickup_id;
    // Moved last, since `turn_id` and `pickup_id` refer into `made`.
    synced.points.push_back(std::move(made));
  }
  return {};
}

}  // namespace

SyncedSupplyPoints syncLocalSupplyPointsToServer(PlannerEnv& env, const PlannerStatePtr& state,
                                                 std::string_view head_id, bool locked) {
  SyncedSupplyPoints synced;
  // Reconcile fills `synced` through a reference because its macros return a bare Status on error;
  // the partial result would otherwise be lost.
  synced.status = Reconcile(env, state, head_id, locked, synced);
  return synced;
}

}  // namespace ovra::plannersupply
