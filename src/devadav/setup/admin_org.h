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

// The choice that a start sets up, if there is one that the app `app_name` can set up. One that it
// cannot, such as an organisation that has left the admin app since it was chosen, would fail every
// start, so it is forgotten. A choice that cannot be read counts as none.
std::optional<std::string> ChosenOrgNumToSetUp(cache::CacheRequestHandler& store,
                                               std::string_view app_name);

}  // namespace ovra::appsetup
