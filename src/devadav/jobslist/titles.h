// What a jobs-list row is called, and the order in which the planner wants the jobs done. Any
// thread may call these; the titles are kept in the jobs-list caches until those are cleared.
#pragma once

#include <string>
#include <string_view>

#include "devadav/state/col_attrs.h"
#include "devadav/state/snapshot.h"

namespace ovra::jobslist {

// The type of the job's measures in the user's language: what the features of its sub-collection
// carry in "_type". A job without a global id, or whose measures carry none, keeps `default_title`.
std::string JobTypeWithSubType(const appstate::Snapshot& app, const appstate::ColAttrs& job,
                               std::string_view default_title);

// The title of a collection name or a measure's type: the job type of a measure collection or of
// its torso or form type, one of the fourteen job types, or else the name with its words split at
// its capitals, translated.
std::string jobTypeAliasForCollection(std::string_view name, std::string_view language);

// Reorders the rows, a list that nobody else uses, by the planner's priority lists in the
// organisation configuration or, without any, by the jobs' own priority numbers. These are kept
// per type of measure, and a row goes by those of its own sub-collection's type, where the job has
// one of that type. Rows without a priority follow in the order they came; equal priorities keep
// their order. What cannot be read is logged and leaves that source out.
void sortByPlannerPri(const appstate::Snapshot& app, appstate::Rows& rows);

}  // namespace ovra::jobslist
