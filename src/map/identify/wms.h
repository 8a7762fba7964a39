// Identify in a WMS service: a GetFeatureInfo request of version 1.3.0, answered as HTML.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "geo/geometry/records.h"
#include "org/mapservices/server_json.h"

namespace ovra::identify {

// Asks about the middle pixel of a map of that extent and size. A service URL that has a query of
// its own must end with "?".
std::string WMSGetFeatureInfoURL(const mapservices::WmsService& service,
                                 const geometry::Extent& extent, int64_t width, int64_t height);

// Whether the answer holds no result: it is blank or an error page, or the service's phrases say
// so. `service` may be null.
bool WMSIdentifyBodyIsEmpty(std::string_view body, const mapservices::WmsService* service);

// The answer with the meta tags that fit it to the host's web view.
std::string WithViewportTags(std::string_view html);

}  // namespace ovra::identify
