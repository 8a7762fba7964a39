// The jobs-list screen: the configured view model filled with one cell per job that the user may
// see and the query lets through, ordered by the planner or by distance, with the query's options
// filled and the map filter fed. Any thread may call it.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/view_model.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

// `argument` is what the host sent with the route: the fetch text when the query has no search.
Result<appdoc::ViewModel> jobsListViewModel(const appstate::Snapshot& app,
                                            const appdoc::Route& route, std::string_view argument);

// Starts one sync pass in the background, unless one started less than ten seconds ago.
void triggerFullBackgroundFeaturesSync(const appstate::Snapshot& app);

}  // namespace ovra::jobslist
