// Writing a feature's values into the index tables. Private to this module.
#pragma once

#include <cstdint>
#include <span>

#include "base/error/error.h"
#include "base/sqlite/connection.h"
#include "store/features/types.h"

namespace ovra::store::internal {

// One row in one index. A value of another kind than the index holds is written as "" or 0.
Status txInsertValueIntoIndex(sqlite::Connection& tx, const Index& index, int64_t geometry_id,
                              const pb::PBValue& entry);

// A row in each index of a field whose first entry holds a value.
Status txInsertIndexedAttributes(sqlite::Connection& tx, int64_t geometry_id,
                                 const pb::PBValues& values, std::span<const Index> indexes);

}  // namespace ovra::store::internal
