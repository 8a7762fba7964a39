// The control counts that have been registered on a job. Any thread may call these.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/intent.h"
#include "devadav/jobs/job_feature.h"
#include "devadav/state/snapshot.h"
#include "sync/features/search.h"

namespace ovra::controlcounts {

// All of the job's counts for that job type. A type without counts is an error.
Result<syncfeatures::CollectionResult> countFeatures(const appstate::Snapshot& app,
                                                     std::string_view job_global_id,
                                                     std::string_view geom_collection);

// How many of them were made in one stand; 0 for a job type without counts.
Result<int64_t> numRegisteredControlCounts(const appstate::Snapshot& app,
                                           std::string_view job_global_id,
                                           std::string_view geom_collection,
                                           std::string_view geom_global_id);

// The same among counts that have been read. A stand without a global id is logged, and has none.
int64_t getNumRegisteredCounts(const model::Collection& stands, const pb::PBValues& stand,
                               const syncfeatures::CollectionResult& counts);

struct NumCounts {
  int64_t NumCountsRequired = 0;
  int64_t NumCountsPerformed = 0;

  bool operator==(const NumCounts&) const = default;
};

// For one stand of the destination's job. None when it has no such stand; failures are logged.
std::optional<NumCounts> getNumControlCountsForGeomGlobalId(const appstate::Snapshot& app,
                                                            const appdoc::Destination& job,
                                                            std::string_view geom_global_id);

// The same for every stand of a job that has been read, with the job's counts read once. By the
// stands' global ids; a stand without one is logged and left out.
std::map<std::string, NumCounts, std::less<>> NumControlCountsOfStands(
    const appstate::Snapshot& app, const appdoc::Destination& job, const jobs::JobFeature& read);

}  // namespace ovra::controlcounts
