// The one definition, in SQL, of a change that sync has yet to push. Private to this module.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/sqlite/connection.h"
#include "base/sqlite/values.h"
#include "store/features/types.h"

namespace ovra::store::internal {

// Conditions on the tables `geometry` and `deleted`.
inline constexpr std::string_view kUnpushedRow = "(geometryid > ? AND (? = '' OR clientid != ?))";
inline constexpr std::string_view kUnpushedDelete = "(stamp > ? AND (? = '' OR clientid != ?))";

// The parameters of either condition, and then those that follow it in the statement.
inline sqlite::Params UnpushedParams(int64_t delimiter, std::string_view server_client_id,
                                     std::initializer_list<sqlite::Param> more = {}) {
  sqlite::Params params = {delimiter, server_client_id, server_client_id};
  params.insert(params.end(), more);
  return params;
}

// The global ids among `ids` that have a row or a delete record which `unpushed` picks out: one
// query for the lot, where HasUnpushedChange() would be two for each.
Result<std::vector<std::string>> UnpushedAmong(sqlite::Connection& connection,
                                               const sqlite::IdList& ids, const Unpushed& unpushed);

}  // namespace ovra::store::internal
