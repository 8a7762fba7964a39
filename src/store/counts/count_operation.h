// Count operations keep a summary field of one feature, the target, in step with the features of
// another collection that refer to it. By the operation's `countType` the summary is
//
//   count       their number, or the sum of their `countField`s, where nothing or 0 counts as 1
//   area        the sum of their areas, in square metres
//   length      the sum of their lengths, in metres
//   copy_first  the `countField` of the first of them
#pragma once

#include <string_view>

#include "model/collection/collection.h"
#include "schema/messages/messages.h"
#include "store/features/reader.h"

namespace ovra::store {

// Sums up the features of `search_db` whose `search_attribute`, an indexed field or the global-id
// field, holds `reference_value`, and writes the result into `target_values`. Saving those is up to
// the caller. Failures are only logged; a failed search leaves the values as they were.
void HandleCountOperation(const Reader& search_db, std::string_view search_attribute,
                          std::string_view reference_value,
                          const pb::ConfigCustomConfigObjectsCountOperation& operation,
                          const model::Collection& target_collection, pb::PBValues& target_values);

}  // namespace ovra::store
