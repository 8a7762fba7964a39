// How many control counts a stand needs, by its area, its job type and its sub-type. A control
// count is a registration in the field that checks the work.
//
// `collection` is the stand's ("UMPPlantingGeom"), and areas are in decares. All of these are pure.
#pragma once

#include <cstdint>
#include <string_view>

#include "schema/messages/messages.h"

namespace ovra::controlcounts {

// The first of these that gives an answer: nothing below the minimum area, the fixed count, the
// most specific job-type rule, the default tiers, the default scaling, 0. Tiers may be in any
// order.
int64_t Calculate(pb::ConfigControlCountRules rules, std::string_view collection,
                  std::string_view sub_type, double area);

// Sorts every list of tiers by its area limit.
void NormalizeRules(pb::ConfigControlCountRules& rules);

// The built-in rules, for organisations that configure none.
pb::ConfigControlCountRules DefaultElvkretsGroupRules();
pb::ConfigControlCountRules DefaultOtherCustomerRules();

// By the built-in rules for the kind of company that owns the collection.
int64_t NumCountsRequired(std::string_view collection, std::string_view sub_type, double area);

}  // namespace ovra::controlcounts
