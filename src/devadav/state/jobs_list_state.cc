/*
 * Keeps the user's changes to the jobs lists in maps by name, all behind the one lock of `state_`.
 * A replaced query is checked against the configuration, stored, and later written over the
 * configured state of a view model. A view model built ahead waits until it is asked for or a
 * change of its query drops it. For the map, a set of visible jobs and an on/off switch are stored
 * apart and joined only on reading.
 */
#include "devadav/state/jobs_list_state.h"

#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::appstate {
namespace {

// The value comes back as a copy, made while the caller's lock still holds, so nothing refers into
// the map afterwards.
template <class Map>
std::optional<typename Map::mapped_type> Find(const Map& map, std::string_view name) {
  const auto found = map.find(name);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

template <class Map>
void Put(Map& map, std::string_view name, typename Map::mapped_type value) {
  if (!name.empty()) map.insert_or_assign(std::string(name), std::move(value));
}

}  // namespace

Status JobsListState::handleJobsListQueryAction(const appdoc::Config& config,
                                                const appdoc::Action& action,
                                                std::string_view request) {
  if (!action.ReplaceJobsListQueryState) return {};
  if (request.empty()) return Errorf("replaceJobsListQueryState missing request body");
  ASSIGN_OR_RETURN(auto replacement, ParseJson<appdoc::JobsListQueryReplaceRequest>(request),
                   "replaceJobsListQueryState invalid request");
  // The action's own name wins over the one in the request: with "a" in the action and "b" in the
  // request, only "a" changes.
  const std::string name = text::FirstNonEmpty(
      {action.ReplaceJobsListQueryState->ViewModelName, replacement.ViewModelName});
  if (name.empty()) return Errorf("replaceJobsListQueryState missing viewModelName");
  // An empty state passes here and replaces the configured one; a null one is refused.
  if (!replacement.State) return Errorf("replaceJobsListQueryState missing state");

  const auto view_model = config.GetViewModel(name);
  if (!view_model) return Errorf("replaceJobsListQueryState unknown view model %q", name);
  if (!view_model->Query) {
    return Errorf("replaceJobsListQueryState view model %q has no query config", name);
  }
  // A list built for the earlier query must not answer for this one.
  const auto state = state_.Lock();
  Put(state->jobsListQueryState, name, *std::move(replacement.State));
  state->primedJobsListVMs.erase(name);
  return {};
}

void JobsListState::clearStoredJobsListQueryState(std::string_view name) {
  const auto state = state_.Lock();
  state->jobsListQueryState.erase(std::string(name));
  state->primedJobsListVMs.erase(std::string(name));
}

std::optional<ValueMap> JobsListState::jobsListQueryStateFor(std::string_view name) const {
  return Find(state_.Lock()->jobsListQueryState, name);
}

void JobsListState::applyStoredJobsListQueryState(appdoc::ViewModel& view_model) const {
  if (!view_model.Query) return;
  if (auto stored = jobsListQueryStateFor(view_model.Name)) {
    view_model.Query->State = *std::move(stored);
  }
}

void JobsListState::storePrimedJobsListViewModel(std::string_view name,
                                                 appdoc::ViewModel view_model,
                                                 uint64_t generation) {
  Put(state_.Lock()->primedJobsListVMs, name,
      Primed{.viewModel = std::move(view_model), .generation = generation});
}

std::optional<appdoc::ViewModel> JobsListState::consumePrimedJobsListViewModel(
    std::string_view name, uint64_t generation) {
  // Extracting takes the entry out whether or not it is still fresh, so a stale one is spent by
  // the first request. The lock ends with this statement, and the extracted node belongs to this
  // call alone.
  auto primed = state_.Lock()->primedJobsListVMs.extract(std::string(name));
  if (primed.empty() || primed.mapped().generation != generation) return std::nullopt;
  return std::move(primed.mapped().viewModel);
}

void JobsListState::setJobsListMapFilterEnabled(const appdoc::Action& action) {
  if (const auto& filter = action.SetJobsListMapFilter) {
    Put(state_.Lock()->mapFilterEnabled, filter->MapFilterName, filter->Enabled);
  }
}

std::optional<bool> JobsListState::jobsListMapFilterEnabled(std::string_view name) const {
  return Find(state_.Lock()->mapFilterEnabled, name);
}

void JobsListState::storeVisibleJobsForMapFilter(std::string_view name, const Rows& jobs) {
  IdSet global_ids;
  for (const Row& job : jobs) global_ids.emplace(job->Attribute("_globalId"));
  // Jobs without a global id leave one empty string in the set, which would otherwise count as a
  // visible job.
  global_ids.erase("");
  storeVisibleJobIDsForMapFilter(name, std::move(global_ids));
}

void JobsListState::storeVisibleJobIDsForMapFilter(std::string_view name, IdSet global_ids) {
  Put(state_.Lock()->mapVisibleJobIDs, name, std::move(global_ids));
}

std::optional<IdSet> JobsListState::visibleJobsForMapFilter(std::string_view name) const {
  // One lock covers both lookups, so that the switch and the set are from the same moment. An
  // empty set is still a filter, and lets no job through.
  const auto state = state_.Lock();
  if (!Find(state->mapFilterEnabled, name).value_or(true)) return std::nullopt;
  return Find(state->mapVisibleJobIDs, name);
}

}  // namespace ovra::appstate
