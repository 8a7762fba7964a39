// Fetches JSON, through the caching proxy or any client, and reads it into a record or a Value.
//
// Any thread may call these. URLs appear in errors only in their redacted form, and an answer that
// cannot be read or that refuses only by its size.
#pragma once

#include <string>
#include <string_view>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/error/kinds.h"
#include "base/http/internet_client.h"
#include "base/value/ref.h"

namespace ovra::jsonrequest {

// Hands the request to the proxy. A status of 300 or more is an error, and so is an empty body.
Status UnmarshalReq(http::Request request, cache::CacheRequestHandler& handler, Ref target);

// GETs `url` and answers the body that was read. Any status but 200 is an error. A URL that does
// not name the collection "mapcache" itself is marked as one that a proxy shall not store.
Result<std::string> UnmarshalURLWithResponse(std::string_view url, http::InternetClient& client,
                                             Ref target, const Context& ctx = {});

// Reads the body, whatever the status. An empty one leaves `target` as it is.
Status UnmarshalBody(const http::Response& response, Ref target);

// An answer whose body is blank says nothing: read into a record or a list it would pass for
// none. Fails then with `failure`, the caller's text that names its service to the user.
Status RequireContent(std::string_view body, const LocalizedError& failure);

}  // namespace ovra::jsonrequest
