/*
 * Keeps an order's supply points in the local database as pairs, a pickup and a turning point that
 * share a name and a group id, and translates them for the trade system. New pairs get a numeric
 * group id made from the clock, and that numeric form is what later marks a group as temporary,
 * both when a pair is deleted and when it is matched with a server point by name. Creating goes
 * through the same JSON entry as persisting, so both pass the same checks. Local coordinates are
 * in EPSG:25833 and are projected to degrees only on the way to the trade system.
 */
#include "planner/supplypoints/supply_points.h"

#include <cmath>

#include "base/crypto/random.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "base/oqtime/time.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "model/agsfeature/codec.h"
#include "model/stored/convert.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/localorders/slim_list.h"
#include "rireroro/tradeclient/planner_client.h"
#include "store/features/ags_writes.h"

namespace ovra::plannersupply {
namespace {

// Used when the organisation's config names no collection for supply points, so that reads and
// writes still agree on one place.
constexpr char kFallbackCollection[] = "UMRireroro";
constexpr char kHeadIdField[] = "_headId";

// Prefers the clock of the sync databases and falls back to the system's, so a time can be had
// also before there are databases.
const Clock& ClockOf(const PlannerStatePtr& state) {
  return state->syncDbs ? state->syncDbs->clock() : SystemClock();
}

LocalSupplyPoint NewPoint(std::string_view name, std::string_view head_id,
                          std::string_view group_id, std::string_view type, double x, double y) {
  LocalSupplyPoint point;
  point.Attributes = {.HeadId = std::string(head_id),
                      .GlobalId = crypto::NewUuid(),
                      .Name = std::string(name),
                      .Type = std::string(type),
                      .GroupID = std::string(group_id)};
  // Wkid 25833 is UTM zone 33N, so x and y are metres east and north, not degrees.
  point.Geometry = {.X = x, .Y = y, .SpatialReference = {.Wkid = 25833}};
  return point;
}

// The first check that the pair fails, in the order the host is told of them.
std::optional<std::string> PairFault(const LocalSupplyPoints& points) {
  // Must come first: the checks below index points[0] and points[1].
  if (points.size() != 2) return "Ugyldig antall objekter, skal være 2";
  const LocalSupplyPoint& first = points[0];
  const LocalSupplyPoint& second = points[1];
  if (first.Attributes.Name != second.Attributes.Name) return "Punktene må ha samme navn";
  if (first.Attributes.GroupID != second.Attributes.GroupID) {
    return "Punktene må ha samme gruppe-ID";
  }
  for (const LocalSupplyPoint* point : {&first, &second}) {
    // Exactly 0 on either axis is taken as a missing coordinate, so a point at X 262000 and Y 0 is
    // refused.
    if (point->Geometry.X == 0 || point->Geometry.Y == 0) {
      return "Begge punktene må ha definert geometri";
    }
  }
  // The group ids were found equal above, so looking at the first covers both.
  if (first.Attributes.GroupID.empty()) return "Uyldig gruppe-ID";
  if (first.Attributes.GlobalId.empty()) return "Ugyldig ID";
  return std::nullopt;
}

// Writes both points in one transaction, because a group with only one stored point forms no pair
// in pairByGroupId.
Status StorePoints(store::Database& db, const LocalSupplyPoints& points,
                   std::string_view client_id) {
  return db.Transact("store supply points", [&](store::Writer& tx) -> Status {
    for (const LocalSupplyPoint& point : points) {
      ASSIGN_OR_RETURN(const model::Feature feature, model::AgsFeatureFromStruct(point, pb::POINT));
      RETURN_IF_ERROR(store::InsertAgsFeature(tx, feature, nullptr, client_id));
    }
    return {};
  });
}

rireroro::SDRetroLocalLocation ToTradeLocation(const LocalSupplyPoint& point) {
  const reproj::XY degrees = reproj::Project25833To4326(point.Geometry.X, point.Geometry.Y);
  // The projected x is the longitude and y the latitude, the reverse of the field order here. For
  // example, X 500000 lies on the central meridian of zone 33 and gives Longitude 15.
  return {.Latitude = degrees.y, .Longitude = degrees.x};
}

}  // namespace

std::string supplyPointsCollection(const PlannerStatePtr& state) {
  std::string name = orgconfig::CollectionNameForFeature(state->orgConfig.get(),
                                                         supplypoints::kSupplyPointsFeature);
  if (!name.empty()) return name;
  log::Warn("Missing supply points collection in config");
  return kFallbackCollection;
}

// Each call looks the collection up from the config again, so callers that also need its name for
// messages or events ask supplyPointsCollection separately and get the same answer for the same
// state.
Result<syncclient::SyncClientDatabasePtr> supplyPointsDb(const PlannerStatePtr& state) {
  if (!state->syncDbs) return Errorf("no sync databases");
  return state->syncDbs->GetSyncDb(supplyPointsCollection(state));
}

// True for a group id that parses as an unsigned number above 0: "1700000000000000000" is
// temporary, while "0", an empty id and one with letters are not.
bool IsTemporaryGroupId(std::string_view group_id) {
  const Result<uint64_t> parsed = text::ParseUint(group_id);
  return parsed && *parsed > 0;
}

BoolResult CreateNewSupplyPoints(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view name, std::string_view head_id, double pickup_x,
                                 double pickup_y, double turn_x, double turn_y) {
  log::Debugf(
      "CreateNewSupplyPoints(name %v, headId %v, pickupX %v, pickupY %v, turnX %v, turnY %v)", name,
      head_id, pickup_x, pickup_y, turn_x, turn_y);
  // Nanoseconds since 1970 as decimal digits, the form that IsTemporaryGroupId recognises. It is
  // read once, since both points must carry the same group id.
  const std::string group_id = std::to_string(oqtime::ToUnixNano(ClockOf(state).Now()));
  // Pickup first, then turn: PersistSupplyPoints sets the types by position, not by what the JSON
  // says.
  const LocalSupplyPoints pair = {
      NewPoint(name, head_id, group_id, kPickupType, pickup_x, pickup_y),
      NewPoint(name, head_id, group_id, kTurnType, turn_x, turn_y)};
  const Result<std::string> json = ToJson(pair);
  if (!json) return planner::NewBoolResultErr(json.error(), "Feil ved serialisering");
  return PersistSupplyPoints(env, state, *json);
}

// Takes a JSON list of exactly two points, the pickup first. Nothing is written unless the pair
// passes PairFault, and the types in the JSON are overwritten by position, so swapping the two
// points swaps their roles.
BoolResult PersistSupplyPoints(PlannerEnv& env, const PlannerStatePtr& state,
                               std::string_view json) {
  Result<LocalSupplyPoints> points = ParseJson<LocalSupplyPoints>(json);
  if (!points) return planner::NewBoolResultErr(points.error(), "Feil ved deserialisering");
  if (const std::optional<std::string> fault = PairFault(*points)) {
    return planner::NewBoolResultMsg("%s", *fault);
  }
  (*points)[0].Attributes.Type = kPickupType;
  (*points)[1].Attributes.Type = kTurnType;
  const std::string collection = supplyPointsCollection(state);
  const Result<syncclient::SyncClientDatabasePtr> db = supplyPointsDb(state);
  if (!db) return planner::NewBoolResultErr(db.error(), "Feil ved %s", collection);
  // The event below must wait for this: it names both ids as updated, which holds only when the
  // transaction succeeded.
  if (const Status stored = StorePoints((*db)->db(), *points, state->clientId); !stored) {
    return planner::NewBoolResultErr(stored, "Lagring av kartpunkter feilet");
  }
  env.events()->SyncCollectionUpdated(
      collection, {(*points)[0].Attributes.GlobalId, (*points)[1].Attributes.GlobalId}, {});
  return {.Success = true};
}

// Removes a pair first from the trade system, when it is known there, and then from the local
// database. The pair comes from the JSON as given; the order is looked up by the pickup's head id,
// and the group id is read from the turning point.
BoolResult DeleteSupplyPoint(PlannerEnv& env, const PlannerStatePtr& state, std::string_view json) {
  const Result<SupplyPointPair> pair = ParseJson<SupplyPointPair>(json);
  if (!pair) return planner::NewBoolResultErr(pair.error(), "Ugyldig dataformat");
  const LocalSupplyPoint& pickup = pair->PickupPoint;
  const LocalSupplyPoint& turn = pair->TurningPoint;
  log::Debugf("DeleteSupplyPoint %v", pickup.Attributes.HeadId);

  const Result<localorders::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, pickup.Attributes.HeadId);
  // A draft may carry the number 0: that is no order the trade system knows. A pair still under
  // its temporary group was drawn since the last save, and the trade system has never seen it.
  if (order && order->HasOrderNum() && !IsTemporaryGroupId(turn.Attributes.GroupID)) {
    // The trade system goes first, and its failure returns before anything local is deleted, so
    // the pair stays visible and the delete can be tried again. Having no client counts as such a
    // failure.
    const Status deleted = state->sdClient ? state->sdClient->DeleteSupplyPoint(
                                                 turn.Attributes.HeadId, turn.Attributes.GroupID)
                                           : Status(Errorf("no trade client"));
    if (!deleted) return planner::NewBoolResultErr(deleted, "Feil ved sletting fra VSYS");
  }

  const std::string collection = supplyPointsCollection(state);
  const Result<syncclient::SyncClientDatabasePtr> db = supplyPointsDb(state);
  if (!db)
    return planner::NewBoolResultErr(db.error(), "Klarte ikke laste databasen for %s", collection);
  for (const LocalSupplyPoint* point : {&turn, &pickup}) {
    if (const Status deleted = (*db)->db().SetDeleted(point->Attributes.GlobalId, state->clientId);
        !deleted) {
      return planner::NewBoolResultErr(deleted, "Feil ved sletting fra lokal database");
    }
  }
  // The ids go in the last list, for deleted features; PersistSupplyPoints puts its ids in the one
  // before it.
  env.events()->SyncCollectionUpdated(collection, {},
                                      {turn.Attributes.GlobalId, pickup.Attributes.GlobalId});
  return {.Success = true};
}

// Answers the stored points as a JSON list in the attribute names that LocalSupplyPoint is parsed
// from, which lets the server sync read its result back. Each step that fails ends in a result
// with its own message.
ByteResult SupplyPointsForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                 std::string_view head_id) {
  (void)env;
  const std::string collection = supplyPointsCollection(state);
  const Result<syncclient::SyncClientDatabasePtr> db = supplyPointsDb(state);
  if (!db)
    return planner::NewByteResultErr(db.error(), "Klarte ikke laste databasen for %s", collection);
  const Result<model::DBFeatures> rows = (*db)->db().GetFeaturesByIndexedAttribute(
      Context(), kHeadIdField, Value(std::string(head_id)));
  if (!rows)
    return planner::NewByteResultErr(rows.error(), "Klarte ikke geometrier fra %s", collection);
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  // Two cases end here: the lookup failed, or it succeeded with a null collection. Only the first
  // has an error to pass on, so the second makes its own.
  if (!col || *col == nullptr) {
    return planner::NewByteResultErr(col ? Errorf("no collection") : col.error(),
                                     "Feil ved henting av %s", collection);
  }
  // Rows hold attributes by id; the collection's fields give the names that the JSON needs.
  const Result<model::Features> features =
      model::AgsFeaturesFromDbFeatures(*rows, model::AttributeIdMaps((*col)->Fields));
  if (!features) {
    return planner::NewByteResultErr(features.error(), "Feil ved opprettelse av objekter for %s",
                                     collection);
  }
  Result<std::string> json = model::FeaturesToByteJsonList(*features);
  if (!json)
    return planner::NewByteResultErr(json.error(), "Feil ved serialisering av %s", collection);
  return {.Bytes = *std::move(json)};
}

// Compares each point with those after it, so a pair is found once whatever the order of its
// points. With a pickup and a turn in group g1 and a lone pickup in g2, the answer is one pair,
// for g1; the lone point is left out without a log line.
std::vector<rireroroLocationPair> pairByGroupId(const LocalSupplyPoints& points) {
  std::vector<rireroroLocationPair> pairs;
  for (size_t i = 0; i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      const LocalSupplyPoint& a = points[i];
      const LocalSupplyPoint& b = points[j];
      if (a.Attributes.GroupID != b.Attributes.GroupID) continue;
      // With equal types there is no telling which is the pickup, so the two are logged and not
      // paired.
      if (a.Attributes.Type == b.Attributes.Type) {
        log::Errorf("Both point for %v %v has same type %v", a.Attributes.Name,
                    a.Attributes.GroupID, a.Attributes.Type);
        continue;
      }
      // Only the pickup type is tested; the types differ, so the other point is taken as the turn.
      // The points are copied into the pair, which therefore does not depend on `points`
      // afterwards.
      const bool a_picks_up = a.Attributes.Type == kPickupType;
      pairs.push_back({.pickup = a_picks_up ? a : b, .turn = a_picks_up ? b : a});
    }
  }
  return pairs;
}

rireroro::SDRetroSupplyPoint rireroroLocationPair::toSupplyPointForVsysCreation() const {
  for (const LocalSupplyPoint* point : {&pickup, &turn}) {
    // Catches degrees given where metres are expected: 10.7/59.9 is logged, 262000/6650000 is not.
    // It only logs; the point is still projected and returned.
    if (std::abs(point->Geometry.X) < 90 || std::abs(point->Geometry.Y) < 90) {
      log::Errorf("The geometry %v/%v does not look 25833-ish!", point->Geometry.X,
                  point->Geometry.Y);
    }
  }
  // Head id, group id and name are taken from the pickup alone. For a new pair the group id is
  // still the temporary one.
  return {.HeadID = pickup.Attributes.HeadId,
          .GroupID = pickup.Attributes.GroupID,
          .Name = pickup.Attributes.Name,
          .PickupPoint = ToTradeLocation(pickup),
          .TurningPoint = ToTradeLocation(turn)};
}

// Finds the one server point whose name equals the local point's, ignoring case and surrounding
// spaces. Only temporary groups are matched, since the name is a weaker key than a group id given
// by the trade system. The caller filters out held groups beforehand; none are checked here.
std::optional<rireroro::SDRetroSupplyPoint> supplyPointForTemporaryGroup(
    const rireroro::SDRetroSupplyPoints& server, const LocalSupplyPoint* point) {
  if (point == nullptr || point->Attributes.Name.empty() ||
      !IsTemporaryGroupId(point->Attributes.GroupID)) {
    return std::nullopt;
  }
  const std::string_view name = text::TrimSpace(point->Attributes.Name);
  // A name of only spaces passes the first test but is empty once trimmed, and would match each
  // unnamed server point.
  if (name.empty()) return std::nullopt;
  std::optional<rireroro::SDRetroSupplyPoint> found;
  for (const rireroro::SDRetroSupplyPoint& theirs : server) {
    if (!text::EqualFold(text::TrimSpace(theirs.Name), name)) continue;
    // A second match makes the name ambiguous, so none is answered instead of a guess: " Nord" and
    // "NORD" on the server both match a local "Nord", and the result is empty.
    if (found) return std::nullopt;
    found = theirs;
  }
  return found;
}

}  // namespace ovra::plannersupply
