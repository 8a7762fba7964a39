// The "Retry-After" field of an answer, by which a server asks the client to wait before it asks
// again.
#pragma once

#include <string_view>

#include "base/oqtime/time.h"

namespace ovra::http {

// The value, which is whole seconds or a date, as the time to wait from `now`. Zero when it is of
// no use: absent, unreadable, not positive, a date gone by, or too long to hold. A caller that
// must not wait for ever puts its own limit on what it is answered.
Duration ParseRetryAfter(std::string_view value, Time now);

}  // namespace ovra::http
