/*
 * Shows which teams and members a job measure is assigned to, and stores the change that a tap
 * asks for. assignUserViewModel finds the contractor through the job's first measure, fetches its
 * members and teams, and marks them against the ids in the end report; AssignUserViewModelJSON
 * then fills in the texts and hands the screen to routing. A tap comes back through
 * performAssignUserAction, which reads the stored ids again instead of relying on the screen, and
 * writes the new list as one text joined with ",". Reading and writing happen under one lock,
 * shared by all jobs.
 */
#include "devadav/assignment/assign.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "auth/teams/teams.h"
#include "base/error/kinds.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "devadav/jobs/work_status.h"
#include "devadav/routing/routify.h"
#include "model/collection/read_values.h"
#include "model/collection/value_texts.h"
#include "org/orgconfig/sync_collections.h"
#include "sync/features/by_global_id.h"
#include "sync/features/lookup.h"
#include "sync/features/search.h"

namespace ovra::assignment {
namespace {

// Two taps on one job must not each read the stored text and write back their own change of it.
// Recursive, as the job lists' lock: the store logs, and the host's log callback may call back in.
std::recursive_mutex& AssignmentLock() {
  // A function-local static is set up once, even when two threads come here first. There is one
  // lock for the whole process, so taps on different jobs wait for each other too.
  static std::recursive_mutex lock;
  return lock;
}

// Also the answer when the end report is missing or cannot be read, not just when the job has no
// measures.
Error NoMeasures() {
  return NewLocalizedErrf("Ingen tiltak, kontakt support", "Geometry missing. Contact support");
}

Status WriteAssignment(const syncdbs::SyncClientDatabasePtr& reports, std::string_view collection,
                       std::string_view report_id, std::string_view field,
                       const std::string& value) {
  auto written = reports->db().SetValueForKey(report_id, field, Value(value));
  if (!written) return Errorf("feil ved lagring av verdi: %v", written.error());
  // The store reports a missing record as a result, not as an error. Without this check a tap on a
  // job without an end report would seem to succeed though nothing was stored.
  if (*written == store::InsertResult::kNotFound) {
    return Errorf("%v verdi for globalid %v nøkkel %v verdi '%v' ble ikke lagret", collection,
                  report_id, field, value);
  }
  return {};
}

// `action` comes in with just the user or the team set; the job and the wanted state are filled in
// here. `assigned` is the state now, and the action carries the state after the tap: an entry
// shown assigned sends Assigned = false, which performAssignUserAction takes as a removal.
appdoc::AssignUserUser Entry(const appdoc::Destination& destination, std::string name,
                             std::string uuid, bool assigned, appdoc::AssignUserAction action) {
  action.SubCollection = destination.SubCollection;
  action.ParentGlobalID = destination.GlobalID;
  action.Assigned = !assigned;
  appdoc::Action tap{.Name = "assignUser"};
  // The wanted state is fixed when the entry is built, so the screen has to be built anew after a
  // tap; an old entry would send the same state a second time.
  tap.RefreshViewModels.push_back({.TargetType = "assignUser", .ViewModelName = "assignUser"});
  tap.AssignUser = std::move(action);
  return {.Name = std::move(name),
          .UUID = std::move(uuid),
          .Assigned = assigned,
          .Intent = appdoc::Intent{.Action = std::move(tap)}};
}

// HTML-escaped as the screen's texts always were, and then fit to stand in a JSON string.
Value SafeTexts(const Value& context) {
  if (const std::string* text = context.IfText()) {
    // ToJson puts quotes round the text, and they are cut off because the template already stands
    // inside a JSON string. A text of the three characters a\b becomes "a\\b", six characters with
    // its quotes, and the four between them are kept. If ToJson fails, the text is only
    // HTML-escaped.
    auto quoted = ToJson(Value(mustache::EscapeHtml(*text)));
    return quoted && quoted->size() >= 2 ? quoted->substr(1, quoted->size() - 2)
                                         : mustache::EscapeHtml(*text);
  }
  if (const ValueMap* map = context.IfMap()) {
    ValueMap safe;
    // Keys stay as they are, since the template looks values up by them.
    for (const auto& [key, entry] : *map) safe.emplace(key, SafeTexts(entry));
    return safe;
  }
  return context;
}

}  // namespace

Result<workers> workersForJob(const appstate::Snapshot& app, std::string_view job_global_id,
                              std::string_view sub_collection) {
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  // CreateNew makes a missing end report readable as one without assignments, instead of an error.
  // It stores nothing: a write to that report afterwards still finds no record.
  ASSIGN_OR_RETURN(auto report, syncfeatures::PBFeatureForGlobalIDParams(
                                    *dbs, jobs::EndReportId(job_global_id, sub_collection),
                                    jobs::EndReportCollection(sub_collection),
                                    {.CreateNew = true, .Language = language::Current()}));
  workers found;
  if (report.Feature) {
    found.UserIds = splitAssignedIDs(
        model::StringValueForAttrNameNoErr(*report.Coll, report.Feature->values(), kWorkersField));
    found.TeamIds = splitAssignedIDs(
        model::StringValueForAttrNameNoErr(*report.Coll, report.Feature->values(), kTeamsField));
  }
  return found;
}

Status performAssignUserAction(const appstate::Snapshot& app,
                               const appdoc::AssignUserAction& action) {
  JSONDump(action, "performAssignUserAction");
  const std::string report_id = jobs::EndReportId(action.ParentGlobalID, action.SubCollection);
  const std::string collection = jobs::EndReportCollection(action.SubCollection);
  // Taken before the lists are read and held until both writes are done. If it were taken only for
  // the writes, two taps that both read "a" could store "a,b" and then "a,c", and b would be lost.
  const std::scoped_lock lock(AssignmentLock());
  ASSIGN_OR_RETURN(const workers assigned,
                   workersForJob(app, action.ParentGlobalID, action.SubCollection));
  auto reports = app.GetSyncDb(collection);
  if (!reports) return Errorf("unknown collection %v: %v", collection, reports.error());
  // User and team are independent, and an entry of the screen sets just one of them. When an
  // action has both, they are written one after the other, and a failure with the team leaves the
  // user's change stored.
  if (!action.UserUUID.empty()) {
    // The ids were trimmed and empty ones dropped when read, so the text written back is tidied as
    // well: removing 7 from "12, 7 " stores "12".
    const std::string users = action.Assigned ? addUUIDs(assigned.UserIds, action.UserUUID)
                                              : removeUUIDs(assigned.UserIds, action.UserUUID);
    RETURN_IF_ERROR(WriteAssignment(*reports, collection, report_id, kWorkersField, users));
  }
  // Zero stands for no team in the action.
  if (action.TeamID != 0) {
    const std::string team = std::to_string(action.TeamID);
    const std::string teams =
        action.Assigned ? addUUIDs(assigned.TeamIds, team) : removeUUIDs(assigned.TeamIds, team);
    RETURN_IF_ERROR(WriteAssignment(*reports, collection, report_id, kTeamsField, teams));
  }
  return {};
}

std::string addUUIDs(std::vector<std::string> list, std::string_view text) {
  for (std::string& piece : text::Split(text, ",")) {
    // The search covers the ids added in earlier turns, so an id that occurs twice in `text` is
    // added once. With {"a"} and "c,a,d", c is appended, a is skipped and d is appended, giving
    // "a,c,d".
    if (std::ranges::find(list, piece) == list.end()) list.push_back(std::move(piece));
  }
  return text::Join(list, ",");
}

// Drops every occurrence of a matching id and keeps the order of the rest. Ids must match exactly,
// case included; one that the list lacks changes nothing.
std::string removeUUIDs(const std::vector<std::string>& list, std::string_view text) {
  const std::vector<std::string> gone = text::Split(text, ",");
  std::vector<std::string> kept;
  for (const std::string& id : list) {
    if (std::ranges::find(gone, id) == gone.end()) kept.push_back(id);
  }
  return text::Join(kept, ",");
}

std::vector<appdoc::AssignUserUser> buildAssignTeamList(const appdoc::Destination& destination,
                                                        const pb::PBMachineTeams& teams,
                                                        std::string_view assigned_teams) {
  // Read as the jobs lists and the tap read it, so that a team shown assigned is one that sees the
  // job, and that its tap unassigns.
  const std::vector<std::string> assigned = splitAssignedIDs(assigned_teams);
  std::vector<appdoc::AssignUserUser> entries;
  for (const pb::PBMachineTeam& team : teams.teams()) {
    // Stored team ids are decimal texts, so the number is compared as text and as a whole: with
    // "17,12" stored, team 12 is found and team 7 is not.
    const std::string number = std::to_string(team.id());
    const bool is_assigned = std::ranges::find(assigned, number) != assigned.end();
    // The name still holds the TR() mark here; in the finished screen it reads "Lag: " and the
    // team's name.
    entries.push_back(
        Entry(destination, "TR(Lag): " + team.name(), number, is_assigned, {.TeamID = team.id()}));
  }
  return entries;
}

std::vector<appdoc::AssignUserUser> buildAssignUserList(const appdoc::Destination& destination,
                                                        const pb::PBContractorTeamMembers& members,
                                                        std::string_view assigned_workers) {
  // The members' names and numbers stay out of the log.
  log::Debugf("buildAssignUserList for members: %d members", members.members_size());
  // A whole stored id, as the tap removes it: within another id, such as "m-1" in "m-10", a member
  // would show assigned, and each tap would try to take off an id that is not there.
  const std::vector<std::string> assigned = splitAssignedIDs(assigned_workers);
  std::vector<appdoc::AssignUserUser> entries;
  for (const pb::PBContractorTeamMember& member : members.members()) {
    const bool is_assigned = std::ranges::find(assigned, member.uuid()) != assigned.end();
    // Only UserUUID is set, so the tap leaves the teams field alone.
    entries.push_back(Entry(destination, member.firstname() + " " + member.lastname(),
                            member.uuid(), is_assigned, {.UserUUID = member.uuid()}));
  }
  return entries;
}

// Each step needs the one before it: the measures of the job, the field that names their
// contractor, the contractor's number, and with that number its members and teams. Any failure
// ends the call, so a half-filled list is never returned.
Result<appdoc::ViewModel> assignUserViewModel(const appstate::Snapshot& app,
                                              const appdoc::Route& route) {
  if (!route.ViewModel || !route.ViewModel->AssignUser) return Errorf("assignUser missing in vm");
  if (!route.Destination || route.Destination->SubCollection.empty() ||
      route.Destination->GlobalID.empty()) {
    return Errorf("assignUser got invalid destination");
  }
  const appdoc::Destination& destination = *route.Destination;
  ASSIGN_OR_RETURN(auto dbs, app.RequireSyncDbs());
  ASSIGN_OR_RETURN(auto measures,
                   syncfeatures::SearchForFeaturesByAttribute(
                       *dbs, "_parentGlobalId", destination.GlobalID, destination.SubCollection));

  // The sync configuration tells which attribute of the measures holds the contractor's number.
  // The first child entry for this collection with a non-empty field wins; entries with an empty
  // one are passed over. The inner break leaves only the children, hence the second check in the
  // outer loop.
  std::string reference_field;
  for (const pb::ConfigSyncCollection& entry : app.login().SyncConfig) {
    for (const pb::ConfigSyncCollectionChild& child : entry.children()) {
      if (child.collectionname() == destination.SubCollection && !child.parentreffield().empty()) {
        reference_field = child.parentreffield();
        break;
      }
    }
    if (!reference_field.empty()) break;
  }
  if (reference_field.empty()) {
    return Errorf("config for collection %v missing reference field", destination.SubCollection);
  }
  ASSIGN_OR_RETURN(const model::CollectionPtr col, dbs->CollectionNamed(destination.SubCollection));
  if (measures.Features.features().empty()) return NoMeasures();

  // The first measure speaks for all of them; the others are not compared with it.
  const std::string org_num = model::StringValueForAttrNameNoErr(
      *col, measures.Features.features(0).values(), reference_field);
  if (org_num.empty()) {
    // The record is named by its id alone: its values may be the forest owner's.
    return Errorf("unable to find orgNum in feature: %v",
                  model::GlobalIdFromValuesNoErr(*col, measures.Features.features(0).values()));
  }
  auto members = auth::GetTeamMembers(app.auth(), org_num);
  if (!members) {
    return NewLocalizedErrf("Kunne ikke hente arbeidslag:\n%v", "Error getting work team:\n%v",
                            members.error().text());
  }
  if (members->members().empty()) {
    return NewLocalizedErrf("Ingen brukere tilgjengelig, kontakt support",
                            "No users available. Contact support");
  }
  // Unlike workersForJob, this does not ask for a new report. A screen built on a missing one
  // would offer taps that cannot be stored.
  auto report = syncfeatures::PBFeatureForGlobalIDParams(
      *dbs, jobs::EndReportId(destination.GlobalID, destination.SubCollection),
      jobs::EndReportCollection(destination.Collection), {.Language = language::Current()});
  if (!report || !report->Feature) return NoMeasures();
  auto teams = auth::GetMachineTeams(app.auth(), org_num);
  if (!teams) {
    return NewLocalizedErrf("Feil ved lasting av team: %v", "Unable to load teams: %v",
                            teams.error().text());
  }
  const auto& values = report->Feature->values();
  std::vector<appdoc::AssignUserUser> users = buildAssignTeamList(
      destination, *teams, model::StringValueForAttrNameNoErr(*report->Coll, values, kTeamsField));
  std::ranges::move(
      buildAssignUserList(destination, *members,
                          model::StringValueForAttrNameNoErr(*report->Coll, values, kWorkersField)),
      std::back_inserter(users));
  // A copy of the route's view model, so that its title and other settings are kept and only the
  // users are replaced.
  appdoc::ViewModel view_model = *route.ViewModel;
  view_model.AssignUser->Users = std::move(users);
  return view_model;
}

results::PBByteResult AssignUserViewModelJSON(const appstate::Snapshot& app,
                                              const appdoc::Route& route) {
  const auto fail = [](const Error& error) {
    return results::NewByteResultLocErr(error, "Navigasjonsfeil", "Navigation error");
  };
  // A route without a destination goes on with an empty one; assignUserViewModel refuses it at the
  // latest.
  const appdoc::Destination destination = route.Destination.value_or(appdoc::Destination{});
  // Only a failure matters here: it returns before SyncDbs() is dereferenced below.
  auto jobs_db = app.GetSyncDb(destination.Collection);
  if (!jobs_db) return fail(jobs_db.error());
  auto job = syncfeatures::PBSlimFeatureForGlobalID(*app.SyncDbs(), destination.GlobalID,
                                                    destination.Collection,
                                                    {.Language = language::Current()});
  if (!job) return fail(job.error());
  auto view_model = assignUserViewModel(app, route);
  if (!view_model) return fail(view_model.error());
  auto json = ToJson(*view_model);
  if (!json) return fail(json.error());
  // The whole JSON text serves as the template, so a field such as {{GlobalID}} is filled in
  // wherever it stands, the title included. As the values land inside JSON strings, a raw line
  // break or backslash in one would spoil the document; SafeTexts prevents that.
  auto source = mustache::Template::Parse(*json);
  if (!source) return fail(source.error());
  ValueMap attributes;
  for (auto& [key, text] : model::KeyValueStrings(*job->Coll, job->Feature.values())) {
    attributes.emplace(key, std::move(text));
  }
  const Value contexts[] = {SafeTexts(ToValue(destination)),
                            SafeTexts(Value(std::move(attributes)))};
  // Raw mode, since SafeTexts has already escaped the values; a second escaping would turn "&amp;"
  // into "&amp;amp;".
  auto intent = source->Render(contexts, mustache::Mode::kRaw);
  if (!intent) return fail(intent.error());
  return routing::routifyIntentString(app, *intent);
}

}  // namespace ovra::assignment
