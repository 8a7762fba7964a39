/*
 * Turns the loosely typed state and controls of a jobs-list query into a jobsListQueryState, and
 * applies that state in two separate stages. Work statuses go through newJobsListWorkStatusFilter
 * and its allows, while municipality, job type and search text are matched against a rendered
 * cell. filterJobsByStatus is independent of the user's query and asks the organisation's
 * configuration instead. The option titles offered for job types and municipalities are plain
 * strings that serve as ids too. Nothing here keeps state between calls; the one function that
 * changes its argument is populateJobsListQueryOptions.
 */
#include "devadav/jobslist/query.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "devadav/jobs/company.h"
#include "org/orgconfig/app_settings.h"

namespace ovra::jobslist {
namespace {

// The pointer leads into the query's own Controls, so it holds only while the query lives and that
// list is not changed. With duplicate ids the first control wins.
const appdoc::JobsListQueryControl* FindControl(const appdoc::JobsListQuery& query,
                                                std::string_view id) {
  for (const auto& control : query.Controls) {
    if (control.ID == id) return &control;
  }
  return nullptr;
}

// The statuses that the work-status control offers; none means all.
std::optional<appstate::IdSet> AllowedStatuses(const appdoc::JobsListQuery& query) {
  for (const auto& control : query.Controls) {
    // A control without options is passed over and so restricts nothing. One whose options all
    // have empty ids does return a set, an empty one, and then no status is allowed.
    if (control.ID != kWorkStatusesControl || control.Options.empty()) continue;
    appstate::IdSet allowed;
    for (const auto& option : control.Options) {
      if (!option.ID.empty()) allowed.insert(option.ID);
    }
    return allowed;
  }
  return std::nullopt;
}

// A missing key and a value of another type both read as empty: the state "text": 3 gives "".
std::string TextState(const ValueMap& state, std::string_view key) {
  const auto found = state.find(key);
  const std::string* value = found != state.end() ? found->second.IfText() : nullptr;
  return value != nullptr ? std::string(text::TrimSpace(*value)) : std::string();
}

// Only a stored boolean true counts; a text such as "true" reads as false.
bool BoolState(const ValueMap& state, std::string_view key) {
  const auto found = state.find(key);
  const bool* flag = found != state.end() ? found->second.IfBool() : nullptr;
  return flag != nullptr && *flag;
}

std::vector<std::string> ListState(const ValueMap& state, std::string_view key) {
  const auto found = state.find(key);
  return found == state.end() ? std::vector<std::string>() : queryStateStrings(found->second);
}

// The trimmed value of the first detail whose key holds one of the words.
std::string DetailValue(const appdoc::JobsListCell& cell, std::string_view first,
                        std::string_view second) {
  if (!cell.DetailsList) return {};
  for (const appdoc::KeyValue& entry : *cell.DetailsList) {
    // Only the key is lower-cased, so callers must pass their words in lower case. Words match
    // anywhere in the key: "The MUNICIPALITY" is found by "municipality". The first matching key
    // decides, even when its value is blank.
    const std::string key = text::ToLower(entry.Key);
    if (key.contains(first) || key.contains(second))
      return std::string(text::TrimSpace(entry.Value));
  }
  return {};
}

std::vector<appdoc::JobsListQueryOption> OptionsOf(const appstate::IdSet& values) {
  std::vector<appdoc::JobsListQueryOption> options;
  for (std::string& title : sortedQueryOptionTitles(values)) {
    options.push_back({.ID = title, .Title = title});
  }
  return options;
}

}  // namespace

jobsListQueryState newJobsListQueryState(const appdoc::ViewModel* view_model) {
  jobsListQueryState state;
  if (view_model == nullptr || !view_model->Query) return state;
  const appdoc::JobsListQuery& query = *view_model->Query;
  const ValueMap& values = query.State;
  state.text = TextState(values, "text");
  state.showCompleted = BoolState(values, "showCompleted");
  // A stored true is ignored unless the query still has the control for it.
  state.showActive =
      FindControl(query, kShowActiveControl) != nullptr && BoolState(values, "showActive");
  // The presence of the control is enough, even without options. In that case AllowedStatuses
  // gives no set and each stored status is taken over below.
  state.hasWorkStatusFilter = FindControl(query, kWorkStatusesControl) != nullptr;
  // A blank sort leaves the default of the struct, "priority", in place.
  if (std::string sort = TextState(values, "sort"); !sort.empty()) state.sort = std::move(sort);

  const std::optional<appstate::IdSet> allowed = AllowedStatuses(query);
  for (std::string& status : ListState(values, "workStatuses")) {
    // A stored status that the control does not offer is dropped: with "Started" and "Paused"
    // offered, a stored "Started" and "Completed" leave "Started" alone.
    if (!allowed || allowed->contains(status)) state.workStatuses.insert(std::move(status));
  }
  for (std::string& type : ListState(values, "jobTypes")) state.jobTypes.insert(std::move(type));
  for (std::string& municipality : ListState(values, "municipalities")) {
    state.municipalities.insert(std::move(municipality));
  }
  return state;
}

std::vector<std::string> queryStateStrings(const Value& value) {
  // This branch neither trims nor drops: {" a ", ""} comes back unchanged, whereas the same two
  // texts in a ValueList give just "a". A value that is no list at all, such as the text "Nes",
  // gives an empty result.
  if (const TextList* texts = value.IfTextList()) return *texts;
  std::vector<std::string> out;
  if (const ValueList* list = value.IfList()) {
    for (const Value& element : *list) {
      const std::string* text = element.IfText();
      if (text == nullptr) continue;
      if (const std::string_view trimmed = text::TrimSpace(*text); !trimmed.empty()) {
        out.emplace_back(trimmed);
      }
    }
  }
  return out;
}

jobsListWorkStatusFilter newJobsListWorkStatusFilter(const jobsListQueryState& state) {
  jobsListWorkStatusFilter filter;
  // With the control present showCompleted has no say, and exclude stays empty. If nothing is
  // chosen, include is empty too while includeOnly is set, so no job passes.
  if (state.hasWorkStatusFilter) {
    for (const std::string& status : state.workStatuses) filter.include.emplace(status, true);
    filter.includeOnly = true;
    return filter;
  }
  filter.exclude.emplace("Rejected", true);
  if (!state.showCompleted) filter.exclude.emplace("Completed", true);
  return filter;
}

bool jobsListWorkStatusFilter::allows(std::string_view status, bool known) const {
  status = text::TrimSpace(status);
  // The replacement comes before both lookups, so a job without a known status is judged as
  // "NotStarted". For example, "Paused" with known false passes when "NotStarted" is chosen.
  if (!known || status.empty()) status = kNotStarted;
  if (includeOnly) {
    const auto found = include.find(status);
    // An entry mapped to false counts as absent, here and in exclude below.
    if (found == include.end() || !found->second) return false;
  }
  const auto excluded = exclude.find(status);
  return excluded == exclude.end() || !excluded->second;
}

Result<appstate::Rows> filterJobsByStatus(const appstate::Snapshot& app,
                                          const appstate::Rows& rows) {
  // Each collection's configuration is read once per call and shared by its rows.
  std::map<std::string, orgconfig::ConfigPtr, std::less<>> configs;
  appstate::Rows kept;
  for (const appstate::Row& row : rows) {
    auto config = configs.find(row->collection);
    if (config == configs.end()) {
      // A failed read leaves the function at once with the error, and the rows kept so far are
      // discarded.
      ASSIGN_OR_RETURN(orgconfig::ConfigPtr read, jobs::orgConfig(app, row->collection));
      config = configs.emplace(row->collection, std::move(read)).first;
    }
    // The attribute is named after the sub-collection: "UMPPlantingGeom" gives
    // "_UMPPlantingGeom_status".
    const std::string_view status =
        row->Attribute(text::Concat({"_", row->subCollection, "_status"}));
    if (orgconfig::ShouldIncludeJobStatusInVozuVarora(*config->second, status)) {
      kept.push_back(row);
    }
  }
  return kept;
}

// The three conditions must all hold, while within a set one hit is enough. An empty set sets no
// condition. Values are compared exactly, case included, so the chosen ids must be the cell's own
// trimmed values.
bool matchesJobsListQueryState(const jobsListQueryState& state, const appdoc::JobsListCell* cell) {
  if (cell == nullptr) return false;
  if (!state.municipalities.empty() &&
      !state.municipalities.contains(cellMunicipalityFilterValue(*cell))) {
    return false;
  }
  if (!state.jobTypes.empty() && !state.jobTypes.contains(cellJobTypeFilterValue(*cell))) {
    return false;
  }
  return state.text.empty() || cellMatchesSearch(cell, state.text);
}

// Cells carry no separate field for this; the value is taken from the detail labelled in Norwegian
// or English.
std::string cellMunicipalityFilterValue(const appdoc::JobsListCell& cell) {
  return DetailValue(cell, "kommune", "municipality");
}

std::string cellJobTypeFilterValue(const appdoc::JobsListCell& cell) {
  return DetailValue(cell, "oppdragstype", "job type");
}

bool cellMatchesSearch(const appdoc::JobsListCell* cell, std::string_view search) {
  const std::string needle(text::TrimSpace(text::ToLower(search)));
  // A null cell matches here, so matchesJobsListQueryState has to reject null before it calls
  // this.
  if (needle.empty() || cell == nullptr) return true;
  std::vector<std::string_view> parts = {cell->Title, cell->OrderPrioNum};
  if (cell->Status) parts.push_back(cell->Status->Text);
  if (cell->DetailsList) {
    for (const appdoc::KeyValue& entry : *cell->DetailsList) {
      parts.push_back(entry.Key);
      parts.push_back(entry.Value);
    }
  }
  // The parts are joined before the search, so a needle may run across two of them: title
  // "Planting Søndre" and priority "7" are found by "søndre 7". Detail keys are searched as well
  // as values.
  return text::ToLower(text::Join(parts, " ")).contains(needle);
}

void populateJobsListQueryOptions(appdoc::ViewModel* view_model,
                                  const appstate::IdSet* municipalities,
                                  const appstate::IdSet* job_types) {
  // Both sets are required; if either is null neither control is touched.
  if (view_model == nullptr || !view_model->Query || municipalities == nullptr ||
      job_types == nullptr) {
    return;
  }
  for (appdoc::JobsListQueryControl& control : view_model->Query->Controls) {
    // An empty set clears the options the control had. Controls with other ids keep theirs.
    if (control.ID == "jobTypes") control.Options = OptionsOf(*job_types);
    if (control.ID == "municipalities") control.Options = OptionsOf(*municipalities);
  }
}

std::vector<std::string> sortedQueryOptionTitles(const appstate::IdSet& values) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(values.size());
  for (const std::string& value : values) keyed.emplace_back(text::ToLower(value), value);
  // Only the lower-case key is compared, byte by byte and without a locale, so "ås" follows "bø".
  // Titles with equal keys stay in the order the set gave them.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
  std::vector<std::string> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, value] : keyed) sorted.push_back(std::move(value));
  return sorted;
}

}  // namespace ovra::jobslist
