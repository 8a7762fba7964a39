// One request and its answer, over libcurl.
#pragma once

#include <string>

#include "base/http/client.h"
#include "base/http/connection_pool.h"

namespace ovra::http {

struct RoundTripResult {
  Response response;
  std::string location;  // The answer's "Location" as an absolute URL, if it is a redirect.
};

// Sends `request`, which has been checked, to `url` in place of its own. Follows no redirect.
Result<RoundTripResult> RoundTrip(Connection& connection, const Request& request, const Url& url,
                                  const ClientOptions& options);

}  // namespace ovra::http
