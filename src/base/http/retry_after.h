// The "Retry-After" field of an answer, by which a server asks the client to wait before it asks
// again.
#pragma once

#include <string_view>

#include "base/http/headers.h"
#include "base/oqtime/time.h"

namespace ovra::http {

// The value, which is whole seconds or a date, as the time to wait from `now`. Zero when it is of
// no use: absent, unreadable, not positive, a date gone by, or too long to hold. A caller that
// must not wait for ever puts its own limit on what it is answered.
Duration ParseRetryAfter(std::string_view value, Time now);
// The field of an answer's headers. A date in it is on the server's clock, so it is measured from
// the answer's own "Date", and from `now` only when the answer has no "Date" that can be read.
Duration ParseRetryAfter(const Headers& headers, Time now);

}  // namespace ovra::http
