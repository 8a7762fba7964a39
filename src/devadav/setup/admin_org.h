// The organisation that the admin app's user has chosen. A start sets up that one alone. Any thread
// may call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"

namespace ovra::appsetup {

// None until one is chosen.
Result<std::optional<std::string>> GetCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store);
Status SetCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store, std::string_view org_num);
Status RemoveCurrentZedaVudavOrgNum(cache::CacheRequestHandler& store);

}  // namespace ovra::appsetup
