// Whether a failed answer means that fetching a trade-system token failed: a login that the
// trade system refused. A pure function of its arguments and the setting timberTrade.domain.
#pragma once

#include "base/http/message.h"

namespace ovra::rireroro {

// A token fetch under the trade system's domain answered 400. False when either is absent, and
// while the domain is not set.
bool IsBadAuthResponse(const http::Request* request, const http::Response* response);

}  // namespace ovra::rireroro
