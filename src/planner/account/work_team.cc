/*
 * Reads and stores the work team assigned to a feature, which is kept in a separate report feature
 * in another collection. Both public functions derive the report's place with EndReportOf, so a
 * change there must suit reports already stored. The report holds only the team's id and
 * organisation number; the reader fetches the team itself from the authentication server, while
 * the writer needs just the sync databases.
 */
#include "planner/account/work_team.h"

#include "auth/teams/teams.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/oqtime/clock.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "sync/features/lookup.h"
#include "sync/features/persist.h"

namespace ovra::planner {
namespace {

struct SubFeature {
  std::string collection;
  std::string global_id;
};

// Collection "AbMark" with parent "p1" gives collection "AbSluttrapport" and id "p1_AbMark". The
// whole collection name in the id keeps apart reports that share a parent and a two-letter prefix.
// A shorter name is used whole.
SubFeature EndReportOf(std::string_view collection, std::string_view parent_global_id) {
  return {std::string(collection.substr(0, 2)) + "Sluttrapport",
          std::string(parent_global_id) + "_" + std::string(collection)};
}

// A field that the collection lacks is left out.
Status Set(const model::Collection& col, pb::PBValues& values, std::string_view name, Value value) {
  const Status set = model::SetValueForAttrName(col, values, name, std::move(value));
  if (!set && set.error().As<NoOpError>() != nullptr) return {};
  return set;
}

// Keeps the fraction: 1500 milliseconds become 1.5.
double EpochSeconds(Time time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

ByteResult GetSilviCultureTeam_PBMachineTeam(PlannerEnv&, const PlannerStatePtr& state,
                                             std::string_view collection,
                                             std::string_view parent_global_id) {
  if (!state->syncDbs) return NewByteResultJustErr(Errorf("no sync databases"));
  const SubFeature sub = EndReportOf(collection, parent_global_id);
  const Result<syncfeatures::FoundFeature> found =
      syncfeatures::PBFeatureForGlobalID(*state->syncDbs, sub.global_id, sub.collection);
  if (!found) return NewByteResultJustErr(found.error());
  // A feature without a report is no error; the answer is just empty.
  if (!found->Feature) return {};
  const pb::PBValues& values = found->Feature->values();
  const int64_t team_id =
      model::IntValueForAttrNameNoErr(*found->Coll, values, "_workTeamOrgTeams");
  const std::string org_num =
      model::StringValueForAttrNameNoErr(*found->Coll, values, "_workTeamOrgNum");
  // An id of 0 counts as no team, so the server is not asked.
  if (team_id == 0 || org_num.empty()) {
    log::Errorf("SubCol '%v' parent '%v' missing teamId '%v' and/or orgNum '%v'", collection,
                parent_global_id, team_id, org_num);
    return {};
  }
  if (!state->Auth) return NewByteResultJustErr(Errorf("Auth not initialized"));
  const Result<pb::PBMachineTeams> teams = auth::GetMachineTeamNames(*state->Auth, org_num);
  if (!teams) return NewByteResultJustErr(teams.error());
  for (const pb::PBMachineTeam& team : teams->teams()) {
    if (team.id() == team_id) return NewByteResultProto(team);
  }
  return NewByteResultMsg("Unknown team %v in org num %v", team_id, org_num);
}

Status SetSilviCultureTeam(PlannerEnv&, const PlannerStatePtr& state, std::string_view org_num,
                           std::string_view parent_global_id, std::string_view collection,
                           int64_t team_id) {
  if (!state->syncDbs) return Errorf("no sync databases");
  const SubFeature sub = EndReportOf(collection, parent_global_id);
  ASSIGN_OR_RETURN(
      const syncfeatures::FoundFeature found,
      syncfeatures::PBFeatureForGlobalID(*state->syncDbs, sub.global_id, sub.collection));
  // Refers into `found`, which must stay alive until the save.
  const model::Collection& col = *found.Coll;
  const double now = EpochSeconds(SystemClock().Now());
  pb::PBValues values;
  std::string team_org_num(org_num);
  if (found.Feature) {
    // Starts from the stored values, because the save replaces the report and would drop fields
    // not stamped below.
    values = found.Feature->values();
    // An empty argument keeps the organisation already on the report. A new report has none to
    // keep, and the reader then answers empty.
    if (team_org_num.empty()) {
      team_org_num = model::StringValueForAttrNameNoErr(col, values, "_workTeamOrgNum");
    }
  } else {
    // Set only on a new report; later saves carry both stamps along among the stored values.
    RETURN_IF_ERROR(Set(col, values, "_createdBy", Value(state->clientId)));
    RETURN_IF_ERROR(Set(col, values, "_created_Date", Value(now)));
  }
  const std::pair<std::string_view, Value> stamps[] = {
      {"_parentGlobalId", Value(std::string(parent_global_id))},
      {"_modifiedBy", Value(state->clientId)},
      {"_modified_Date", Value(now)},
      {"_workTeamOrgNum", Value(team_org_num)},
      {"_workTeamOrgTeams", Value(team_id)},
      {col.GlobalIdField, Value(sub.global_id)},
  };
  for (const auto& [name, value] : stamps) {
    // The first failure returns before the save, so a partly stamped report is not stored.
    RETURN_IF_ERROR(Set(col, values, name, value));
  }
  log::Debugf("Sat work team %v org num %v on %v", team_id, team_org_num, sub.global_id);
  // A save replaces the whole report: its geometry goes with the team.
  const pb::PBGeometry* geometry = found.Feature ? &found.Feature->geometry() : nullptr;
  RETURN_IF_ERROR(syncfeatures::PersistFeature(*state->syncDbs, values, geometry, sub.collection,
                                               state->clientId));
  return {};
}

}  // namespace ovra::planner
