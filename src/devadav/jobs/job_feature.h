// A job together with its features in one other collection, most often its stands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"
#include "sync/features/search.h"

namespace ovra::jobs {

// A plain value, in which neither collection is null.
struct JobFeature {
  model::CollectionPtr RootColl;
  model::CollectionPtr ChildColl;
  std::optional<pb::PBFeature> ParentFeature;  // None when the job is not stored here.
  pb::PBFeatures ChildFeatures;

  // Of all the children, in decares as they are: a caller that wants whole ones rounds.
  double Area() const;
  int64_t SumIntField(std::string_view attribute) const;
};

// Any thread may call these.
Result<JobFeature> ReadJobFeature(const appstate::Snapshot& app, std::string_view global_id,
                                  std::string_view collection, std::string_view child_collection);
// The children alone.
Result<syncfeatures::CollectionResult> FeaturesOfJob(const appstate::Snapshot& app,
                                                     std::string_view job_global_id,
                                                     std::string_view child_collection);

}  // namespace ovra::jobs
