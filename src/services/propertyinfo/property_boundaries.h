// Finds the boundaries of a property: in the cadastre, and failing that in NIBIO's farm map.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "geo/geometry/records.h"
#include "model/records/gbnr.h"

namespace ovra::propertyinfo {

// Both are empty when nothing was found.
struct PropertyBoundaries {
  std::optional<geometry::Extent> extent;  // Around them all, with a margin of 200 metres.
  std::vector<std::string> graphics;       // Each a PropertyBoundary (boundary.h) as JSON.
};

// The parcels of the whole main holding that the property belongs to, else its own. When the farm
// map does not know the property either, a failure of the cadastre is the answer.
//
// `client` is meant to be the caching proxy, which keeps the answers for a week and serves them
// without coverage too. Any thread may call this.
Result<PropertyBoundaries> GetPropertyBoundaries(
    const model::GBNR& property, const std::shared_ptr<http::InternetClient>& client,
    const std::string& token_server_url, const Context& ctx = {},
    const Clock& clock = SystemClock());

}  // namespace ovra::propertyinfo
