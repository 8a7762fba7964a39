// The boundaries of a property by the cadastre's layer of owner parcels. Private to this module.
#pragma once

#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "model/records/gbnr.h"
#include "services/propertyinfo/boundary.h"

namespace ovra::propertyinfo {

// In EPSG:25833: the parcels of the property's main holding, else its own. Without a token only the
// answers that a caching proxy holds are read, and where there is none, its error is the answer.
Result<std::vector<PropertyBoundary>> CadastreBoundaries(const Context& ctx,
                                                         http::InternetClient& client,
                                                         const Result<std::string>& token,
                                                         const model::GBNR& property);

}  // namespace ovra::propertyinfo
