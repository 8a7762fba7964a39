// One request and its answer, over libcurl.
#pragma once

#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>

#include "base/http/client.h"
#include "base/http/connection_pool.h"

namespace ovra::http {

// Judges an address before a connection to it is opened, or a kept one to it is used.
using AddressCheck = std::function<Status(const sockaddr& address)>;

struct RoundTripResult {
  Response response;
  std::string location;  // The answer's "Location" as an absolute URL, if it is a redirect.
  // The address that the request went to, when it could be told.
  std::optional<sockaddr_storage> peer;
};

// Sends `request`, which has been checked, to `url` in place of its own. Follows no redirect. No
// byte goes to an address that `may_connect`, unless empty, refuses.
Result<RoundTripResult> RoundTrip(Connection& connection, const Request& request, const Url& url,
                                  const ClientOptions& options, const AddressCheck& may_connect);

}  // namespace ovra::http
