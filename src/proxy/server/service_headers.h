// Decides which requests get a service's headers. Those carry the login token, so a URL that merely
// mentions the service must not get them.
#pragma once

#include <string_view>

#include "base/http/headers.h"
#include "proxy/server/options.h"

namespace ovra::proxy {

// Whether a request for the absolute `url` goes to `service`, written as "HOST[:PORT][/PATH]" with
// or without a scheme: it goes by HTTPS (or by HTTP to a service written with "http://"), without a
// user name, to that host or a subdomain of it, on that port (the scheme's own when none is
// written), and the path begins with that path.
bool IsUrlOfService(std::string_view url, std::string_view service);

// The headers of all services that `url` belongs to. Of several values for a name the last stays.
http::Headers HeadersForService(const HeaderSets& by_service, std::string_view url);

}  // namespace ovra::proxy
