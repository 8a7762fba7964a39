// The one HTTP client of all requests to the e-signing service: 60 seconds for each request,
// answer and body included. Never destroyed; threads may share it.
#pragma once

#include "base/http/client.h"

namespace ovra::esigning {

http::Client& SharedClient();

}  // namespace ovra::esigning
