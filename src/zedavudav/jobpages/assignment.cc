/*
 * Reads and changes the contractor, work team and plant storage of an order, and records changes
 * in plant counts. The first child's collection stands for the order's measure type: attribute
 * names and the end report's id are built from it, so code that needs it first checks that there
 * are children. SetContractor and SetPlantStorage change only the edit state, while
 * SetContractorTeam stores the end report at once. The plant count code at the end depends on the
 * touched marks and on the totals still in the database, so it has to run before the edited rows
 * are stored.
 */
#include "zedavudav/jobpages/assignment.h"

#include <optional>

#include "auth/teams/teams.h"
#include "auth/user/user.h"
#include "base/crypto/random.h"
#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "devadav/features/features.h"
#include "devadav/jobs/work_status.h"
#include "model/collection/new_feature.h"
#include "model/collection/read_values.h"
#include "model/logic/write_values.h"
#include "model/presentation/templates.h"
#include "model/records/job_types.h"
#include "org/geomjobtypes/job_types.h"
#include "org/orgconfig/sync_collections.h"
#include "schema/wire/wire.h"
#include "sync/features/by_global_id.h"
#include "sync/features/persist.h"
#include "zedavudav/answers/answers.h"
#include "zedavudav/organisation/organisation.h"

namespace ovra::jobpages {
namespace {

constexpr char kWorkTeamOrgNum[] = "_workTeamOrgNum";
constexpr char kWorkTeamOrgTeams[] = "_workTeamOrgTeams";
constexpr char kPlantStorageId[] = "_plantelagerGlobalId";

// Needs at least one child, since there is no front of an empty list. Callers check Children
// before they come here, directly or through EndReportOf.
const std::string& FirstMeasureCollection(const EditFeature& state) {
  return state.Children.front().col->Name;
}

Status SetText(details::EditFeaturePair& pair, std::string_view name, const std::string& text) {
  RETURN_IF_ERROR(
      model::SetValueForAttrName(*pair.col, *pair.feature.mutable_values(), name, Value(text)));
  // Set only once the value is in place, so a failed write does not mark the pair.
  // handleSumDeltaPlantCounts passes over rows without this mark.
  pair.touched = true;
  return {};
}

// The end report of the job's first measure type: its global id and collection.
struct EndReport {
  std::string globalId;
  std::string collection;
};

// For parent "job-1" and measures in "UMPPlantingGeom" this gives the id "job-1_UMPPlantingGeom"
// in the collection "UMSluttrapport". The id is computed rather than looked up, so reading and
// writing the team reach the same report, even before it exists.
EndReport EndReportOf(const EditFeature& state) {
  const std::string& measures = FirstMeasureCollection(state);
  return {state.ParentGlobalId() + "_" + measures,
          measures.substr(0, std::min<size_t>(2, measures.size())) + "Sluttrapport"};
}

// A report that does not exist yet is no error here: callers test Feature for that, and use Coll
// in either case.
Result<syncfeatures::FoundFeature> ReadEndReport(const PageEnv& env, const EndReport& report) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  return syncfeatures::PBFeatureForGlobalIDParams(*dbs, report.globalId, report.collection,
                                                  {.Language = env.language});
}

}  // namespace

// The result may be empty or hold several names. Callers differ in what they accept: plantStorage
// takes the first, while the plant count code insists on exactly one.
std::vector<std::string> CollectionsForFeature(const PageEnv& env, std::string_view feature) {
  std::vector<std::string> names;
  for (const pb::ConfigSyncCollection* collection :
       orgconfig::CollectionsForFeature(env.app.login().SyncConfig, feature)) {
    names.push_back(collection->name());
  }
  return names;
}

Result<std::string> OnlyCollectionForFeature(const PageEnv& env, std::string_view feature) {
  std::vector<std::string> names = CollectionsForFeature(env, feature);
  // None and several are refused alike, as there would be no telling which collection is meant.
  if (names.size() != 1) return Errorf("bad config for app feature %v", feature);
  return std::move(names.front());
}

// A value that cannot be set becomes an alert inside a normal response, for the user to see. A
// search mode that is not handled here is an error of the call itself.
Result<svc::EmptyResponse> handleSearch(const PageEnv& env, EditFeature& state,
                                        const svc::EditModelSearchField& search) {
  Status set;
  switch (search.searchmode()) {
    case svc::Contractor:
      set = SetContractor(state, search.currentid());
      break;
    case svc::PlantStorage:
      set = SetPlantStorage(state, search.currentid());
      break;
    default:
      return Errorf("unknown search mode %v", svc::EditModelSearchMode_Name(search.searchmode()));
  }
  if (!set) return answers::Alert(env.app, set.error());
  return answers::Success();
}

// Writes the organisation number to the parent and to every measure, under an attribute that
// carries the short form of the measure type. Nothing is stored here; the touched marks show which
// pairs changed.
Status SetContractor(EditFeature& state, const std::string& org_num) {
  if (state.Children.empty()) return Errorf("no children");
  const std::string& measures = FirstMeasureCollection(state);
  const std::string code = geomjobtypes::ShortFormForCollection(measures);
  // Without a code the attribute would be the bare "_workTeamOrgNum", which is the name that the
  // end report uses, not the parent or the measures.
  if (code.empty()) return Errorf("unknown child col %v", measures);
  const std::string attribute = kWorkTeamOrgNum + code;
  RETURN_IF_ERROR(SetText(state.parent, attribute, org_num));
  for (details::EditFeaturePair& measure : state.Children) {
    if (const Status set = SetText(measure, attribute, org_num); !set) {
      log::Warnf("Unable to set %v on a measure: %v", attribute, set.error());
      return set;
    }
  }
  return {};
}

// Only the parent holds the choice, and plantStorage reads it back from there. An empty id is
// written like any other and then reads as no storage chosen.
Status SetPlantStorage(EditFeature& state, const std::string& global_id) {
  if (const Status set = SetText(state.parent, kPlantStorageId, global_id); !set) {
    log::Errorf("Unable to set plant storage %v: %v", global_id, set.error());
    return set;
  }
  return {};
}

// Takes organisation and team joined by an underscore: "900_7" means team 7 of organisation 900.
// The choice is stored in the end report, which is created if the job has none yet, and not in the
// edit state.
Status SetContractorTeam(const PageEnv& env, EditFeature& state, const std::string& value) {
  const std::vector<std::string> parts = text::Split(value, "_");
  // Exactly two parts are accepted, so "900" and "900_7_1" are both refused. The test for children
  // has to come before EndReportOf, which reads the first one.
  if (state.Children.empty() || parts.size() != 2) {
    return Errorf("unable to set team (%v, %v)", state.Children.size(), parts.size());
  }
  const std::string& org_num = parts[0];
  const std::string& team = parts[1];
  const EndReport report = EndReportOf(state);
  const std::string job_nr =
      model::GetJobNrFromStr(model::StringValueForAttrNameNoErr(
                                 *state.parent.col, state.parent.feature.values(), "_job_nrs"),
                             FirstMeasureCollection(state));
  ASSIGN_OR_RETURN(const syncfeatures::FoundFeature found, ReadEndReport(env, report));
  const model::Collection& col = *found.Coll;
  const double now = oqtime::ToEpochD(env.app.clock().Now());

  pb::PBValues values;
  if (found.Feature) {
    // Starting from the stored values keeps the fields that are not set below, as the whole report
    // is written back.
    values = found.Feature->values();
  } else {
    model::AddingMissingFields(col, values);
    // Creator and creation time are set only for a new report, so a later change of team leaves
    // them alone.
    std::ignore = model::SetValueForAttrName(col, values, "_createdBy", Value(env.clientId()));
    std::ignore = model::SetValueForAttrName(col, values, "_created_Date", Value(now));
  }
  // Has to run before the loop below writes the new team, or the two would always be equal.
  // Choosing the same team again keeps the work status; another team starts with an empty one.
  if (model::StringValueForAttrNameNoErr(col, values, kWorkTeamOrgTeams) != team) {
    log::Debugf("Resetting workstatus when assigning new team %v to %v", team, report.globalId);
    std::ignore = model::SetValueForAttrName(col, values, jobs::kWorkStatus, Value(""));
  }
  // A report that cannot hold the team and its organisation would lose its work status to a
  // choice that it does not record.
  const struct {
    const char* name;
    Value value;
    // Whether a failure to set this attribute stops the save. The others are logged and left out,
    // so a collection that lacks one of them can still record the team.
    bool required;
  } settings[] = {
      {"_parentGlobalId", Value(state.ParentGlobalId()), false},
      {"_modifiedBy", Value(env.clientId()), false},
      {"_modified_Date", Value(now), false},
      {kWorkTeamOrgNum, Value(org_num), true},
      {kWorkTeamOrgTeams, Value(team), true},
      {"_globalId", Value(report.globalId), false},
      {"_job_nr", Value(job_nr), false},
  };
  for (const auto& setting : settings) {
    const Status set = model::SetValueForAttrName(col, values, setting.name, setting.value);
    if (set) continue;
    if (setting.required) {
      // Returns before PersistFeature, so the stored report keeps both its old team and its work
      // status.
      return Errorf("unable to record the team in %v: %v", report.collection, set.error());
    }
    log::Debugf("Unable to set %v of the end report: %v", setting.name, set.error());
  }
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  // A save replaces the whole report: its geometry goes with the team.
  const pb::PBGeometry* geometry = found.Feature ? &found.Feature->geometry() : nullptr;
  RETURN_IF_ERROR(
      syncfeatures::PersistFeature(*dbs, values, geometry, report.collection, env.clientId()));
  // Announced only after the save has succeeded, so whoever reacts by reading the report finds the
  // new team. The callback is optional.
  if (env.announce) env.announce(report.collection, {report.globalId});
  return {};
}

// Has three outcomes: an error when the measure type cannot be told, nullopt when no contractor is
// chosen, and otherwise a number that is not empty.
Result<std::optional<std::string>> contractorOrgNum(const EditFeature& state) {
  if (state.Children.empty()) return Errorf("missing sub");
  const std::string& measures = FirstMeasureCollection(state);
  const geomjobtypes::GeomJobType* type = nullptr;
  // In "UMPPlantingGeom" the third character is P and the prefix is "UM". Each job type builds its
  // collection name from that prefix, and the one that gives exactly the same name is taken. The
  // length test guards the index and runs first.
  if (measures.size() >= 3 && measures[2] == 'P') {
    for (const geomjobtypes::GeomJobType& candidate : geomjobtypes::AllJobTypes()) {
      if (candidate.ColName(measures.substr(0, 2)) == measures) type = &candidate;
    }
  }
  if (type == nullptr) return Errorf("unknown child col %v", measures);
  std::string org_num = model::StringValueForAttrNameNoErr(
      *state.parent.col, state.parent.feature.values(), type->WorkTeamOrgNumField());
  if (org_num.empty()) return std::nullopt;
  return org_num;
}

// Looks for a name in three places: the organisation search, then env.contractors, then the number
// itself. An empty search result moves on to the next, but a search that fails is returned as an
// error.
Result<contractorRes> contractor(const PageEnv& env, const EditFeature& state) {
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num, contractorOrgNum(state));
  // The empty result stands for no contractor chosen.
  if (!org_num) return contractorRes{};
  ASSIGN_OR_RETURN(const svc::DetailsSearchResponse found,
                   adminorg::queryOrgByOrgNum(env.app.auth(), *org_num));
  contractorRes result{.orgNum = *org_num};
  if (found.results_size() > 0) {
    result.name = found.results(0).displayvalue();
  } else {
    result.name = env.contractors.name(*org_num);
    if (result.name.empty()) {
      log::Warnf("Unable to get company name for org num %v", *org_num);
      result.name = *org_num;
    }
  }
  return result;
}

// Joins two sources: the teams come from the contractor on the parent, and the selected one from
// the end report that SetContractorTeam writes.
Result<std::vector<contractorTeamRes>> teamsForSelectedOrg(const PageEnv& env,
                                                           const EditFeature& state) {
  if (state.Children.empty()) return Errorf("missing sub");
  ASSIGN_OR_RETURN(const std::optional<std::string> org_num, contractorOrgNum(state));
  // Without a contractor there are no teams to offer, and neither the report nor the team list is
  // read.
  if (!org_num) return std::vector<contractorTeamRes>();
  const EndReport report = EndReportOf(state);
  ASSIGN_OR_RETURN(const syncfeatures::FoundFeature found, ReadEndReport(env, report));
  std::string selected;
  if (found.Feature) {
    selected =
        model::StringValueForAttrNameNoErr(*found.Coll, found.Feature->values(), kWorkTeamOrgTeams);
  } else {
    log::Debugf("No team currently selected for job %v", state.ParentGlobalId());
  }
  ASSIGN_OR_RETURN(const pb::PBMachineTeams teams,
                   auth::GetMachineTeamNames(env.app.auth(), *org_num));
  std::vector<contractorTeamRes> result;
  for (const pb::PBMachineTeam& team : teams.teams()) {
    // The report holds the team as text, so the id is compared in decimal form: id 7 matches "7".
    // With no team stored, selected is empty and matches none, since a number never prints as
    // nothing.
    result.push_back({.Name = team.name(),
                      .TeamId = team.id(),
                      .Selected = std::to_string(team.id()) == selected});
  }
  return result;
}

// An empty choice means that no storage is chosen or that no collection is configured for it. An
// id without a nickname means that the chosen storage could not be found.
Result<PlantStorageChoice> plantStorage(const PageEnv& env, const EditFeature& state) {
  PlantStorageChoice choice{.globalId = model::StringValueForAttrNameNoErr(
                                *state.parent.col, state.parent.feature.values(), kPlantStorageId)};
  if (choice.globalId.empty()) return choice;
  const std::vector<std::string> storages = CollectionsForFeature(env, kPlantStorageFeature);
  if (storages.empty()) {
    log::Errorf("No collections for %v", kPlantStorageFeature);
    return PlantStorageChoice{};
  }
  // Only the first configured collection is searched.
  ASSIGN_OR_RETURN(const auto db, env.app.GetSyncDb(storages.front()));
  ASSIGN_OR_RETURN(const std::optional<model::DBFeature> storage,
                   db->db().GetFeatureForGlobalId(choice.globalId));
  ASSIGN_OR_RETURN(const model::CollectionPtr col, db->db().GetTheCollection());
  if (!storage || storage->Values.values_size() == 0 || col == nullptr) {
    log::Warnf("No plant storage for global id %v", choice.globalId);
    // The id is kept although its name is unknown, so plantPlacesField still passes it on as the
    // current choice.
    return choice;
  }
  choice.nickname = model::StringValueForAttrNameNoErr(*col, storage->Values, "nickname");
  return choice;
}

svc::EditModelField plantPlacesField(const PageEnv& env, const EditFeature& state) {
  Result<PlantStorageChoice> choice = plantStorage(env, state);
  // A failed lookup does not cost the page its field: the row is still built, with an empty
  // choice, and stays editable.
  if (!choice) {
    log::Errorf("Unable to get plant storage: %v", choice.error());
    choice = PlantStorageChoice{};
  }
  svc::EditModelField row;
  row.set_title("Plantelager");
  svc::EditModelSearchField& search = *row.mutable_search();
  // This mode is what handleSearch uses to send the chosen id to SetPlantStorage.
  search.set_searchmode(svc::PlantStorage);
  search.set_currentdisplayvalue(choice->nickname);
  search.set_currentid(choice->globalId);
  row.set_editable(true);
  row.set_sortix(-5);
  return row;
}

// An order can be deleted only while its status is empty or one of the two texts below, compared
// letter for letter. Any other status, also one that this code does not know, refuses deletion.
bool isDeleteable(const EditFeature& state) {
  if (state.Children.empty()) return false;
  // For measures in "UMPPlantingGeom" the attribute is "_UMPPlantingGeom_status".
  const std::string status = "_" + FirstMeasureCollection(state) + "_status";
  // Without the attribute nothing tells how far the order has come.
  if (state.parent.col->FieldForName(status) == nullptr) return false;
  const std::string value =
      model::StringValueForAttrNameNoErr(*state.parent.col, state.parent.feature.values(), status);
  return value.empty() || value == "Kladd" || value == "Ordre opprettet";
}

namespace {

// " av " and the name of the user who changes the count, or "" when it cannot be read.
std::string ChangedByName(const PageEnv& env) {
  const Result<pb::PBUser> me = auth::GetMe(env.app.auth(), cache::kCacheThenWeb);
  // The name only describes the change, so a user who cannot be read leaves it out and the count
  // is still recorded.
  if (!me || me->firstname().empty()) return "";
  return " av " + me->firstname() + " " + me->lastname();
}

// The row's total is stored only with the count of its change: once stored, it equals what the
// row holds, and no later save would see a change to count.
Error Uncounted() {
  return NewLocalizedErrf(
      "Plantetallet kunne ikke registreres, så plantelageret ble ikke lagret. Prøv igjen senere.",
      "The plant count could not be recorded, so the plant storage was not saved. Try again "
      "later.");
}

// Counts are kept as a series of changes whose sum is the row's total, so a new total is recorded
// as the difference. With changes of 100 and -30 recorded, the sum is 70; a typed total of 50 adds
// a change of -20, and the sum is then 50.
Status handleSumDeltaPlantCount(const PageEnv& env, const EditFeature& state,
                                const details::EditFeaturePair& row, const std::string& row_id) {
  const std::vector<std::string> counts = CollectionsForFeature(env, kPlantCountFeature);
  // The changes are summed from this collection and the new one is saved to it, so it has to be
  // the only one.
  if (counts.size() != 1) {
    log::Errorf("Bad config for %v: %v", kPlantCountFeature, text::Join(counts, ", "));
    return Uncounted();
  }
  const Result<syncdbs::SyncClientDatabasePtr> db = env.app.GetSyncDb(counts.front());
  if (!db) {
    log::Warnf("Unable to get col for %v: %v", counts.front(), db.error());
    return Uncounted();
  }
  const Result<model::CollectionPtr> col = (*db)->db().GetTheCollection();
  // The query runs only when the collection could be read; otherwise its error is carried over
  // into recorded.
  const Result<model::DBFeatures> recorded =
      col ? (*db)->db().GetFeaturesByIndexedAttribute({}, "_plantsGlobalId", Value(row_id))
          : Result<model::DBFeatures>(col.error());
  // The order matters: col may be dereferenced only when recorded holds a value, which it does
  // only if col does.
  if (!recorded || *col == nullptr) {
    log::Warnf("Unable to get plants: %v", recorded ? Errorf("no collection") : recorded.error());
    return Uncounted();
  }
  const int64_t wanted =
      model::IntValueForAttrNameNoErr(*row.col, row.feature.values(), "_deltasum");
  // Counts added in the field are stored below zero, and the total is typed by hand: a sum or a
  // change that 64 bits cannot hold would be stored as another number.
  int64_t current = 0;
  for (const model::DBFeature& count : *recorded) {
    const int64_t delta = model::IntValueForAttrNameNoErr(**col, count.Values, "delta");
    if (__builtin_add_overflow(current, delta, &current)) {
      log::Warnf("The plant counts of %v sum beyond the range of a count", row_id);
      return {};
    }
  }
  log::Debugf("Old plant count was %v, new plant count is %v", current, wanted);
  // No change leaves no record. A second run with the same total therefore adds nothing, because
  // the first run's change is already in the sum.
  if (wanted == current) return {};
  int64_t change = 0;
  // With a sum of -1 and a typed total of 9223372036854775807, the difference is one more than 64
  // signed bits can hold, and this reports it instead of wrapping round.
  if (__builtin_sub_overflow(wanted, current, &change)) {
    log::Warnf("The plant count of %v cannot change by %v less %v", row_id, wanted, current);
    return {};
  }

  // Each change gets an id of its own, so it is added beside the earlier ones and does not replace
  // them.
  Result<pb::PBSlimFeature> made =
      model::NewFeatureWithTemplateName(**col, kPlantCountFeature, crypto::NewUuid());
  if (!made) {
    log::Errorf("Unable to create new slim for telling: %v", made.error());
    return Uncounted();
  }
  pb::PBValues& values = *made->mutable_values();
  // A count without its change or its row counts nothing, and the total stored with it would
  // never be counted again; the rest only describes the change.
  const struct {
    const char* name;
    Value value;
    bool required;
  } settings[] = {
      {"delta", Value(change), true},
      {"comment", Value("Endret i ZedaVudav"), false},
      {"_modifiedByName", Value(ChangedByName(env)), false},
      {"_locationGlobalId", Value(state.ParentGlobalId()), false},
      {"_plantsGlobalId", Value(row_id), true},
  };
  for (const auto& setting : settings) {
    if (const Status set = model::SetValueForAttrName(**col, values, setting.name, setting.value);
        !set) {
      log::Errorf("Unable to set %v of a plant count: %v", setting.name, set.error());
      // The two required attributes are the ones that the query and the sum above read back.
      // Leaving here comes before the save, so no count without them is stored.
      if (setting.required) return Uncounted();
    }
  }
  ASSIGN_OR_RETURN(const std::string encoded, wire::Encode(*made),
                   "unable to encode the plant count of %v", row_id);
  // A storeWithCore callback, when given, takes the place of the ordinary save. Either way the
  // result is an error text that is empty on success.
  const std::string failure =
      env.storeWithCore
          ? env.storeWithCore(encoded, counts.front())
          : appfeatures::SavePBSlimFeature_PBSlimFeature(env.app, encoded, counts.front()).Failure;
  if (!failure.empty()) {
    log::Errorf("Unable to save feature: %v", failure);
    return Errorf("unable to store the plant count of %v: %v", row_id, failure);
  }
  log::Infof("New delta %v (total %v saved)", change, wanted);
  return {};
}

// The row's total as stored, or none for a new row or one that cannot be read.
std::optional<int64_t> StoredTotal(const PageEnv& env, const details::EditFeaturePair& row,
                                   const std::string& row_id) {
  const Result<syncdbs::SyncClientDatabasePtr> db = env.app.GetSyncDb(row.col->Name);
  if (!db) return std::nullopt;
  const Result<std::optional<model::DBFeature>> stored = (*db)->db().GetFeatureForGlobalId(row_id);
  // A row that is not stored yet gives no total rather than 0, since 0 could be mistaken for a
  // stored total that equals the typed one.
  if (!stored || !*stored) return std::nullopt;
  return model::IntValueForAttrNameNoErr(*row.col, (*stored)->Values, "_deltasum");
}

}  // namespace

// Does nothing unless the parent's collection name ends with the plant storage feature. The first
// row that fails ends the loop, and the counts of the rows before it are already saved; on a retry
// their sums equal their totals, so they are not counted twice.
Status handleSumDeltaPlantCounts(const PageEnv& env, const EditFeature& state) {
  if (!state.parent.col->Name.ends_with(kPlantStorageFeature)) return {};
  for (const details::EditFeaturePair& row : state.Children) {
    // The counts of a row that the user left alone may have changed in the field since its total
    // was typed: a count that brought them back to it would undo what was registered there.
    if (!row.touched) continue;
    const Result<std::string> row_id = model::GlobalIdFromValues(*row.col, row.feature.values());
    if (!row_id) {
      log::Errorf("Unable to get globalID from values: %v", row_id.error());
      // Changes are tied to a row by its global id, so a row without one is passed over and the
      // others go on.
      continue;
    }
    // Likewise a row stored for another field, or whose total was typed back to what it was.
    const int64_t wanted =
        model::IntValueForAttrNameNoErr(*row.col, row.feature.values(), "_deltasum");
    // An empty optional equals no number, so a new row always goes on to be counted. If its total
    // is 0 and nothing is recorded for it, handleSumDeltaPlantCount finds no change and stores
    // nothing.
    if (StoredTotal(env, row, *row_id) == wanted) continue;
    RETURN_IF_ERROR(handleSumDeltaPlantCount(env, state, row, *row_id));
  }
  return {};
}

}  // namespace ovra::jobpages
