// Finds the states of many jobs at once, from the user's activations and the jobs' end reports.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "devadav/joblayer/job_state.h"
#include "model/agsfeature/feature.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::joblayer {

using StatesByGlobalId = std::map<std::string, JobState, std::less<>>;

// A state for each job that has a global id, in one read of the store and one of the end reports.
// Without the end reports a job is at most activated; without the activations, or when either
// pointer is null, none is. Any thread may call this.
StatesByGlobalId labelStatesForFeatures(const syncdbs::SyncDbs* dbs,
                                        cache::CacheRequestHandler* store,
                                        std::string_view collection,
                                        std::span<const model::PointFeature> jobs);

}  // namespace ovra::joblayer
