// The list of Norwegian municipalities, from Statistics Norway's classification API.
#pragma once

#include <string>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/oqtime/clock.h"

namespace ovra::municipalities {

// The API's JSON code list, which is the plain JSON form of PBMunicipalities. It reaches five years
// back and one ahead, so that merged and coming municipalities are known too. The proxy's store
// keeps it, and it is asked for again after an hour; an answer that lists none, or a failure,
// leaves the list kept, which also answers offline. Any thread may call this.
Result<std::string> GetMunicipalities(cache::CacheRequestHandler& proxy,
                                      const Clock& clock = SystemClock());

}  // namespace ovra::municipalities
