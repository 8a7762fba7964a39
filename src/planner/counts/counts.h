// Values of one feature that the organisation configuration derives from related features, and
// saves that make the host refresh features of another collection. Both come from the
// configuration's `customConfigObjects`:
//
// - a count operation fills a field of a feature of its target collection from the features of
//   its search collection that refer to it (their number, area, length, or the first one's value);
// - an update reaction names, after a save in its search collection with a triggering key value,
//   the related features of its reaction collection to the host as updated.
//
// Neither reports a failure: each problem is logged and its operation or reaction skipped. Threads
// may call at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/collection/collection.h"
#include "planner/planner/env.h"
#include "schema/messages/messages.h"

namespace ovra::planner {

// Applies every count operation whose target is exactly `collection` to the values in memory; the
// caller stores or shows them.
void CountOperations(PlannerEnv& env, const PlannerStatePtr& state, std::string_view collection,
                     pb::PBValues& values);

// After a save of `values` in `collection`, sends one collection-updated event per reaction that
// the save triggers, in configuration order. Writes nothing.
void updateReactions(PlannerEnv& env, const PlannerStatePtr& state,
                     const model::Collection* collection, const pb::PBValues& values);

// The configured name without surrounding white space, or else the fallback's.
std::string referenceFieldName(std::string_view configured, std::string_view fallback);

// The field's text in the values, trimmed; empty without a collection or for a field it lacks.
std::string referenceValueFromFeatureValues(const model::Collection* collection,
                                            const pb::PBValues* values, std::string_view field);

// The global ids of the collection's features whose indexed `field` equals `value`. For the
// global-id field that is the value itself, unread. None for an empty field or value.
std::vector<std::string> updatedIDsForReferenceValue(const PlannerState& state,
                                                     const model::Collection* collection,
                                                     std::string_view field,
                                                     std::string_view value);

}  // namespace ovra::planner
