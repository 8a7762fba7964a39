// The rules that tell the caching proxy how long a map answer stays valid.
#pragma once

#include <functional>
#include <string_view>

#include "org/mapservices/server_json.h"
#include "schema/messages/messages.h"

namespace ovra::mapservices {

// The days that the answer for a URL lasts in a cache collection, or 0 for "no rule". The rules
// made here own all that they use, and any number of threads may call them at once.
using ExpirationProvider =
    std::function<ExpirationDays(std::string_view url, std::string_view collection)>;

// The lifetimes of the map-services document, for the collection "mapcache". The source is asked
// once, before this returns; if it has no document, the rule always answers 0.
ExpirationProvider DefaultExpirationProvider(ServerJSONProvider& source);

// The lifetimes of the organisation's map layers, and `fallback` for all else. The configuration
// may be null. Where several layers' addresses occur in a URL, the longest counts.
ExpirationProvider AppExpirationProvider(const pb::Config* config, ExpirationProvider fallback);

}  // namespace ovra::mapservices
