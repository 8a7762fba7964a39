// The boundaries of a property by the property search of NIBIO's farm map ("Gårdskart"), at the
// setting registers.farmMap. Private to this module.
#pragma once

#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "model/records/gbnr.h"
#include "services/propertyinfo/boundary.h"

namespace ovra::propertyinfo {

// Those in EPSG:25832 are projected to EPSG:25833; others stay as they are. A property that the
// service does not know is an EmptyResult error.
Result<std::vector<PropertyBoundary>> FarmMapBoundaries(const Context& ctx,
                                                        http::InternetClient& client,
                                                        const model::GBNR& property);

}  // namespace ovra::propertyinfo
