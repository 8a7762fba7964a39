// The planner's own HTTP client, for the whole process: it calls itself "OvraPlan/" and the
// library's version, gives a request 180 seconds in all, and has a connection pool of its own (at
// most 200 idle connections, 20 to a host, idle ones closed after 60 seconds). Threads may share
// it.
#pragma once

#include <memory>

#include "base/http/internet_client.h"

namespace ovra::planner {

// Made on first use, and never destroyed.
const std::shared_ptr<http::InternetClient>& PlannerHttpClient();

}  // namespace ovra::planner
