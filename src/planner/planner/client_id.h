// The id by which this installation is known to the sync server and in session records: the user's
// login, a random part and the timber-trade environment, as "kari@ulvmark.no_x7Gq2_stg". It is made
// once and kept in the key/value store under "client_id"; a new login of another user keeps it.
#pragma once

#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"

namespace ovra::planner {

inline constexpr char kClientIdKey[] = "client_id";

// The stored id, or a new one made from the login (trimmed, lower-cased) and the environment ("",
// "stg." and so on, whose dots are dropped), which is then stored. A stored id that begins with "_"
// was made without a login, and is made again with its random part. Fails, and stores nothing, when
// an id has to be made from an empty login. Any thread may call this.
Result<std::string> EnsureClientId(cache::CacheRequestHandler& store,
                                   std::string_view login_identifier, std::string_view sd_env);

}  // namespace ovra::planner
