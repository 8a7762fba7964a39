// What the user has done to the jobs lists since logging in: their queries, and the filters that
// they put on the map.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/task/guarded.h"
#include "base/value/value.h"
#include "devadav/documents/config.h"
#include "devadav/state/col_attrs.h"

namespace ovra::appstate {

// The filter that the job layer of the overview map obeys.
inline constexpr char kOverviewJobsFilter[] = "overviewJobs";

// Threads may share it; what goes in and comes out is a copy. Nothing is stored under an empty
// name.
class JobsListState {
 public:
  // --- Queries, by the name of the view model

  // Stores the state in `request`, a JobsListQueryReplaceRequest, if the action asks for that, and
  // forgets the view model primed for the earlier state.
  Status handleJobsListQueryAction(const appdoc::Config& config, const appdoc::Action& action,
                                   std::string_view request);
  // Forgets the primed view model too.
  void clearStoredJobsListQueryState(std::string_view name);
  std::optional<ValueMap> jobsListQueryStateFor(std::string_view name) const;
  // A view model for which nothing is stored keeps its configured state.
  void applyStoredJobsListQueryState(appdoc::ViewModel& view_model) const;

  // --- View models that were built ahead of the host's request. Each answers one.
  //
  // `generation` is that of the jobs-list caches (JobsListCaches::generation()) when the build
  // began: one that was built before the caches were last emptied is stale, and is not answered.

  void storePrimedJobsListViewModel(std::string_view name, appdoc::ViewModel view_model,
                                    uint64_t generation);
  std::optional<appdoc::ViewModel> consumePrimedJobsListViewModel(std::string_view name,
                                                                  uint64_t generation);

  // --- Map filters, by their own names

  void setJobsListMapFilterEnabled(const appdoc::Action& action);
  // None for a switch that was never set, which counts as on.
  std::optional<bool> jobsListMapFilterEnabled(std::string_view name) const;
  void storeVisibleJobsForMapFilter(std::string_view name, const Rows& jobs);
  void storeVisibleJobIDsForMapFilter(std::string_view name, IdSet global_ids);
  // The jobs that the map is to show; none when it is to show all.
  std::optional<IdSet> visibleJobsForMapFilter(std::string_view name) const;

  void Clear() { state_.Store({}); }

 private:
  template <class T>
  using ByName = std::map<std::string, T, std::less<>>;
  struct Primed {
    appdoc::ViewModel viewModel;
    uint64_t generation = 0;
  };
  struct State {
    ByName<ValueMap> jobsListQueryState;
    ByName<Primed> primedJobsListVMs;
    ByName<IdSet> mapVisibleJobIDs;
    ByName<bool> mapFilterEnabled;
  };

  task::Guarded<State> state_;
};

}  // namespace ovra::appstate
