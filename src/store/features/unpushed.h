// The one definition, in SQL, of a change that sync has yet to push. Private to this module.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/sqlite/values.h"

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

}  // namespace ovra::store::internal
