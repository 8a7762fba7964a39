// Which jobs a change of a collection concerns. Any thread may call these.
#pragma once

#include <string>
#include <string_view>

#include "devadav/state/snapshot.h"
#include "zedavudav/search/search_index.h"

namespace ovra::lists {

// Whether the rows of jobs are made from it: the jobs themselves, their children and end reports.
bool CollectionAffectsIndex(const appstate::Snapshot& app, std::string_view collection);

// Marks the jobs that the change concerns, or all of them when it cannot tell which. The
// collection is one that affects the index.
void MarkCollectionUpdated(const appstate::Snapshot& app,
                           jobsearch::vozuVaroraJobSearchIndexType& index,
                           const std::string& collection, const jobsearch::GlobalIds& updated,
                           const jobsearch::GlobalIds& deleted);

}  // namespace ovra::lists
