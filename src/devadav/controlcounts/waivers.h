// An organisation may waive a stand's control counts when a record with the stand's global id has
// a certain value: when its done work says that no plants were delivered, for example.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "sync/features/by_global_id.h"

namespace ovra::controlcounts {

// A record that is being saved, and so may waive before it is stored.
struct CurrentSource {
  const model::Collection& collection;
  const pb::PBValues& values;
};

using StoredRecordLookup = std::function<Result<syncfeatures::FoundFeature>(
    std::string_view global_id, std::string_view collection)>;

// Whether some rule for the stand's collection is met by `current` or by the stored record. A
// lookup that fails is logged, and the next rule is tried.
bool controlCountsWaivedForConfig(const pb::Config& config, std::string_view geom_collection,
                                  std::string_view geom_global_id,
                                  const std::optional<CurrentSource>& current,
                                  const StoredRecordLookup& lookup);

// The full name of the collection whose record decides; empty when the rule names none.
std::string controlCountWaiveSourceCollection(std::string_view geom_collection,
                                              const pb::ConfigControlCountWaiveRule& rule);

// A rule with both a text and a number needs both, and one with neither never matches. The field
// "QuantityDeliveredPlants*_Decimal1" stands for the quantity of every plant line that is
// described.
bool controlCountWaiveRuleMatchesFeature(const pb::ConfigControlCountWaiveRule& rule,
                                         const model::Collection& col, const pb::PBValues& values);

}  // namespace ovra::controlcounts
