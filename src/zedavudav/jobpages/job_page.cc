/*
 * Turns one silviculture job and its measures into the page on which the order is edited. A reload
 * reads the job, then the measures that point to it, puts both in the caller's slot and renders
 * the page from that state. Rendering builds the title, one order card with a row per setting, and
 * the sections for the job's own fields. The row builders only read the state, and a row that does
 * not apply is left out instead of failing the page. The first measure stands for the measure type
 * throughout, so a state without measures gives an error and no page.
 */
#include "base/log/log.h"
#include "model/collection/read_values.h"
#include "model/messages/features.h"
#include "model/stored/convert.h"
#include "sync/features/by_global_id.h"
#include "sync/features/indexed.h"
#include "zedavudav/editmodel/fields.h"
#include "zedavudav/jobpages/assignment.h"
#include "zedavudav/jobpages/pages.h"
#include "zedavudav/tables/measures.h"
#include "zedavudav/tables/work_status.h"

namespace ovra::jobpages {
namespace {

// Offered as they stand by the status row, whatever coded values the job's status field defines.
constexpr const char* kOrderStatuses[] = {
    "Kladd",          "Ordre opprettet",       "Arbeidsinstruks sendt",
    "Oppdrag ferdig", "Fakturagrunnlag sendt", "Arkivert",
    "Kansellert",
};

// The state must have at least one child, since front() on an empty list is undefined; callers
// test for that first. The name is also the key to the job's attributes for that measure type: a
// collection "Planting" would give "_Planting_status" and "_Planting_coord".
const std::string& MeasureCollection(const EditFeature& state) {
  return state.Children.front().col->Name;
}

svc::EditModelFieldSource Source(std::string global_id, const std::string& collection,
                                 int32_t field_id) {
  svc::EditModelFieldSource source;
  source.set_globalid(std::move(global_id));
  source.set_collection(collection);
  source.set_fieldid(field_id);
  return source;
}

// A row of the order card that edits one attribute of the job.
svc::EditModelField JobRow(const EditFeature& state, const pb::PBField& definition,
                           std::string title, int64_t sort_index) {
  // The source points at the job, even for attributes named after a measure type, because those
  // are stored on the parent. The caller still has to add the dropdown or text that carries the
  // value.
  svc::EditModelField row;
  row.set_title(std::move(title));
  row.set_editable(true);
  row.set_sortix(sort_index);
  *row.add_source() = Source(state.ParentGlobalId(), state.parent.col->Name, definition.fieldid());
  return row;
}

// A failed read is not reported to the caller, so row builders that depend on a field look it up
// with FieldForName themselves.
std::string JobText(const EditFeature& state, std::string_view name) {
  return model::StringValueForAttrNameNoErr(*state.parent.col, state.parent.feature.values(), name);
}

// A failed lookup is logged and shown as an empty contractor, so that the row is still there to
// choose one from.
svc::EditModelField contractorSearchField(const PageEnv& env, const EditFeature& state) {
  Result<contractorRes> found = contractor(env, state);
  if (!found) {
    log::Warnf("Unable to get existing contractor: %v", found.error());
    found = contractorRes{};
  }
  svc::EditModelField row;
  row.set_title("Entreprenør");
  row.set_editable(true);
  row.set_sortix(-4);
  svc::EditModelSearchField& search = *row.mutable_search();
  search.set_searchmode(svc::Contractor);
  search.set_currentdisplayvalue(found->name);
  search.set_currentid(found->orgNum);
  return row;
}

// The two lookups fail differently: without teams the row stays with an empty dropdown, but
// without a readable organisation number there is no row, as the option values are built from it.
std::optional<svc::EditModelField> contractorTeamSearchField(const PageEnv& env,
                                                             const EditFeature& state) {
  Result<std::vector<contractorTeamRes>> teams = teamsForSelectedOrg(env, state);
  if (!teams) {
    log::Debugf("Unable to get existing team: %v", teams.error());
    teams = std::vector<contractorTeamRes>();
  }
  const Result<std::optional<std::string>> org_num = contractorOrgNum(state);
  if (!org_num) {
    log::Debugf("Unable to get existing orgNum: %v", org_num.error());
    return std::nullopt;
  }
  svc::EditModelField row;
  row.set_title("Lag");
  row.set_editable(true);
  row.set_sortix(-3);
  svc::EditModelDropdownValue& dropdown = *row.mutable_dropdown();
  for (const contractorTeamRes& team : *teams) {
    svc::EditModelDropdownOption& option = *dropdown.add_possiblevalues();
    // This is the joined form that SetContractorTeam takes: organisation "123" and team 42 give
    // "123_42". A job with no contractor is not an error here and would give "_42".
    option.set_value(org_num->value_or("") + "_" + std::to_string(team.TeamId));
    option.set_pretty(team.Name);
    if (team.Selected) dropdown.set_chosenvalue(option.value());
  }
  log::Debugf("Current team is %v", dropdown.chosenvalue());
  // The team is stored in the end report and not on the job, so the source names that collection,
  // made from the first two characters of the job collection's name: "ABJobs" would give
  // "ABSluttrapport". The global id is left empty and the field id 0.
  const std::string& jobs = state.parent.col->Name;
  *row.add_source() =
      Source("", jobs.substr(0, std::min<size_t>(2, jobs.size())) + "Sluttrapport", 0);
  return row;
}

std::optional<svc::EditModelField> regionField(const EditFeature& state) {
  const pb::PBField* region = state.parent.col->FieldForName("region");
  if (region == nullptr) return std::nullopt;
  svc::EditModelField row = JobRow(state, *region, "Region", -7);
  svc::EditModelDropdownValue& dropdown = *row.mutable_dropdown();
  dropdown.set_chosenvalue(JobText(state, "region"));
  for (const pb::PBCodedValue& coded : region->codedvalues()) {
    dropdown.add_possiblevalues()->set_value(coded.value());
  }
  return row;
}

std::optional<svc::EditModelField> coordinatorField(const PageEnv& env, const EditFeature& state) {
  if (state.Children.empty()) {
    log::Error("No sub");
    return std::nullopt;
  }
  const std::string name = "_" + MeasureCollection(state) + "_coord";
  const pb::PBField* coordinator = state.parent.col->FieldForName(name);
  if (coordinator == nullptr) return std::nullopt;
  svc::EditModelField row = JobRow(state, *coordinator, "Koordinator", -8);
  svc::EditModelDropdownValue& dropdown = *row.mutable_dropdown();
  dropdown.set_chosenvalue(JobText(state, name));
  // The options are only suggestions, so a coordinator who is in neither list can be typed in.
  dropdown.set_enablefreetext(true);
  for (const pb::PBCodedValue& coded : coordinator->codedvalues()) {
    dropdown.add_possiblevalues()->set_value(coded.value());
  }
  // Names already used on other jobs come from the last table built; before there is one, only the
  // coded values are offered.
  if (const tables::TablePtr last = env.tables.LastTable()) {
    for (const std::string& used : last->getDistinctValueForParentField(name)) {
      dropdown.add_possiblevalues()->set_value(used);
    }
  }
  return row;
}

std::optional<svc::EditModelField> statusField(const EditFeature& state) {
  if (state.Children.empty()) {
    log::Error("No sub");
    return std::nullopt;
  }
  const std::string name = "_" + MeasureCollection(state) + "_status";
  const pb::PBField* status = state.parent.col->FieldForName(name);
  // Unlike the other optional rows, this one stays when the job collection lacks the field: it is
  // then read-only and its source has field id -1.
  svc::EditModelField row;
  row.set_title("Status ordre");
  row.set_editable(status != nullptr);
  row.set_sortix(-6);
  if (status == nullptr) log::Warnf("Feature missing field for %v", name);
  *row.add_source() = Source(JobText(state, "_globalId"), state.parent.col->Name,
                             status != nullptr ? status->fieldid() : -1);
  svc::EditModelDropdownValue& dropdown = *row.mutable_dropdown();
  dropdown.set_chosenvalue(JobText(state, name));
  for (const char* option : kOrderStatuses) dropdown.add_possiblevalues()->set_value(option);
  return row;
}

// The suffix brings its own leading underscore: "_invoice_comment" on measures "Planting" reads
// "_Planting_invoice_comment".
std::optional<svc::EditModelField> CommentField(const EditFeature& state, std::string_view suffix,
                                                std::string title, int64_t sort_index) {
  if (state.Children.empty()) return std::nullopt;
  const std::string name = "_" + MeasureCollection(state) + std::string(suffix);
  const pb::PBField* comment = state.parent.col->FieldForName(name);
  if (comment == nullptr) return std::nullopt;
  svc::EditModelField row = JobRow(state, *comment, std::move(title), sort_index);
  row.mutable_longtext()->set_value(JobText(state, name));
  return row;
}

// The order status and the work status of the job's measure type, as the job list shows them.
std::string StatusOfTitle(const PageEnv& env, const EditFeature& state) {
  // Until a table has been built, the title is the forest owner's name with no status after it.
  const tables::TablePtr last = env.tables.LastTable();
  if (last == nullptr) return "";
  const model::Collection& jobs = *state.parent.col;
  const pb::PBValues& values = state.parent.feature.values();
  const std::string& measures = MeasureCollection(state);
  std::string shown;
  if (const auto status = tables::getOrderStatus(jobs, values, measures)) {
    shown += ": " + status->text;
  }
  // The work status is in the end report, which is read for this job alone.
  tables::allFeatures job{.col = state.parent.col};
  // WorkStatuses works on a table, so one is made with a single job row and the first measure as
  // its only child. The child is filed under the same collection name that getWorkStatus is asked
  // for below. With order status "Kladd" and work status "W" the result is ": Kladd (W)"; either
  // part drops out when it has no value.
  tables::featureWithChildren& row = job.features.emplace_back();
  row.feature = model::ToDbFeature(state.parent.feature);
  tables::colFeatures& children = row.children[measures];
  children.col = state.Children.front().col;
  children.features.push_back(model::ToDbFeature(state.Children.front().feature));
  const tables::WorkStatuses statuses({}, env.app, job);
  if (const auto work = statuses.getWorkStatus(jobs, values, measures)) {
    shown += " (" + *work + ")";
  }
  return shown;
}

}  // namespace

Result<details::EditFeaturePair> ReadParent(const PageEnv& env, const svc::JobId& job) {
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  ASSIGN_OR_RETURN(syncfeatures::FoundFeature found,
                   syncfeatures::PBFeatureForGlobalIDParams(*dbs, job.globalid(), job.collection(),
                                                            {.Language = env.language}));
  // The lookup can succeed without finding a feature, so that case gets its own error, which names
  // the id and the collection.
  if (!found.Feature) {
    return Errorf("fant ikke %v i %v", job.globalid(), job.collection());
  }
  return details::EditFeaturePair{found.Coll, model::Slim(*found.Feature)};
}

Result<svc::EditModelPage> reloadSilviCultureJobsEditModelPage(const PageEnv& env,
                                                               std::optional<EditFeature>& slot,
                                                               const svc::JobId& job) {
  ASSIGN_OR_RETURN(details::EditFeaturePair parent, ReadParent(env, job));
  ASSIGN_OR_RETURN(const syncdbs::SyncDbsPtr dbs, env.app.RequireSyncDbs());
  // Measures are tied to their job only by this attribute, which holds the job's global id. No
  // match is not an error at this point; the rendering rejects the empty list.
  ASSIGN_OR_RETURN(const syncfeatures::CollectionResult measures,
                   syncfeatures::PBFeaturesForIndexedStringAttributeValue(
                       *dbs, "_parentGlobalId", job.globalid(), job.subcollection()));
  EditFeature state{.parent = std::move(parent)};
  for (const pb::PBSlimFeature& measure : measures.Features.features()) {
    // All children share the one collection that was queried, which is why the first child can
    // answer for the measure type.
    state.Children.push_back({measures.Coll, measure});
  }
  // The slot is replaced only after every read has succeeded, so a failed read leaves the earlier
  // state in place. Rendering comes afterwards, so a job without measures returns an error with
  // the new state already in the slot.
  slot = std::move(state);
  return toSilviCultureJobsPage(env, *slot);
}

Result<svc::EditModelPage> toSilviCultureJobsPage(const PageEnv& env, const EditFeature& state) {
  // Has to come before the title, which reads the first child without a test of its own.
  if (state.Children.empty()) return Errorf("no sub features");
  svc::EditModelPage page;
  page.set_title(JobText(state, "forestOwnerName") + StatusOfTitle(env, state));
  for (svc::EditModelSection& section : orderEditModel(env, state)) {
    *page.add_sections() = std::move(section);
  }
  page.set_deletable(isDeleteable(state));
  editmodel::warnIfFieldsNotUnique(page);
  LogPage("edit model", page);
  return page;
}

editmodel::Sections orderEditModel(const PageEnv& env, const EditFeature& state) {
  if (state.Children.empty()) {
    log::Error("No children");
    return {};
  }
  svc::EditModelSection card;
  // Called for its effect alone: in protobuf, mutable access sets the submessage, which marks the
  // section as a card even though nothing is filled in.
  card.mutable_card();
  *card.add_fields() = contractorSearchField(env, state);
  // Takes the optional rows and skips those that are empty. The contractor row is added directly,
  // since it is always made.
  const auto add = [&](std::optional<svc::EditModelField> row) {
    if (row) *card.add_fields() = *std::move(row);
  };
  add(contractorTeamSearchField(env, state));
  // Matches the word anywhere in the name, with case: "ABPlanting" gets the plant storage row,
  // "ABplanting" does not.
  if (MeasureCollection(state).find("Planting") != std::string::npos) {
    add(plantPlacesField(env, state));
  }
  add(regionField(state));
  add(coordinatorField(env, state));
  add(statusField(state));
  add(CommentField(state, "_invoice_comment", "Kommentar faktura", -9));
  add(CommentField(state, "_final_comment", "Avsluttende kommentar", -10));
  // The card is handed over together with the job's feature and the configuration of its
  // collection, from which the remaining sections are made.
  return editmodel::fieldsSections(state.parent, {std::move(card)},
                                   env.config.Get(state.parent.col->Name), env.language);
}

// Logs only the number of sections and of fields summed over them, so no field values end up in
// the log: two sections with 8 and 5 fields give "2 sections, 13 fields".
void LogPage(std::string_view title, const svc::EditModelPage& page) {
  int rows = 0;
  for (const svc::EditModelSection& section : page.sections()) rows += section.fields_size();
  log::Debugf("%v %v sections, %v fields", title, page.sections_size(), rows);
}

}  // namespace ovra::jobpages
