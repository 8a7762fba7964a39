// Comparing, editing and describing sync filters, which say what rows a device is to receive.
//
// Only a filter's alternatives (`AttributeQueryFilter`) are searched and edited here; its extent,
// requirements and group take no part unless a function says so.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "schema/messages/messages.h"

namespace ovra::syncmessages {

using PBAttributeQueryFilters = std::vector<pb::PBAttributeQueryFilter>;

// The test that the attribute `key` equals `text`, and the filter of that one alternative.
pb::PBAttributeQueryFilter StringFilter(std::string_view key, std::string_view text);
pb::PBSyncInputFilter FilterOf(pb::PBAttributeQueryFilter alternative);

// The position of the first alternative that equals `wanted`, or -1. Two are equal when they have
// the same key and either the same set of any-of texts or, without those, the same kind of value
// (a text, an integer, a "contains" text or none) with the same value. The operator is not
// compared.
int IndexOfFilter(const pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& wanted);
bool ContainsFilter(const pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& wanted);
// Whether it contains every alternative of `other`.
bool ContainsFilters(const pb::PBSyncInputFilter& filter, const pb::PBSyncInputFilter& other);

// Unlike the above, this compares keys alone.
bool ContainsFilter(const PBAttributeQueryFilters& list, const pb::PBAttributeQueryFilter& wanted);

// Takes out the first equal alternative. That there is none is only logged.
void RemoveFilter(pb::PBSyncInputFilter& filter, const pb::PBAttributeQueryFilter& unwanted);

// The entries of `old_list` that `filter` does not contain.
PBAttributeQueryFilters FiltersMissingInNewList(const pb::PBSyncInputFilter& filter,
                                                const PBAttributeQueryFilters& old_list);
PBAttributeQueryFilters FiltersForField(const pb::PBSyncInputFilter& filter, std::string_view key);

// For log lines and error texts: the text format of `wire::LogText` with every tested value
// blanked (texts empty, integers 0, any-of lists empty), since a filter may test for a user's
// e-mail address or name. Keys, operators and the extent stay. `WithoutValues` gives the copy.
pb::PBSyncInputFilter WithoutValues(pb::PBSyncInputFilter filter);
pb::PBAttributeQueryFilter WithoutValues(pb::PBAttributeQueryFilter alternative);
std::string LogTextWithoutValues(const pb::PBSyncInputFilter& filter);
std::string LogTextWithoutValues(const pb::PBAttributeQueryFilter& alternative);

// For the log, alternatives and requirements by key: "OR job: [&{a}, &{b}] AND year: [&{2024}]".
std::string CompactString(const pb::PBSyncInputFilter& filter);

// Whether there is any test of an attribute, at any depth. An extent does not count.
bool HasFilter(const pb::PBSyncInput& input);
bool HasFilter(const pb::PBSyncInputFilter& filter);
bool HasFilter(const pb::PBAttributeFilterGroup& group);

// The integer or text that is tested for. Any other test is logged as a failure and gives 0.
Value RawValue(const pb::PBAttributeQueryFilter& filter);

}  // namespace ovra::syncmessages
