// Identify in an ArcGIS map service, and in the vector service, which answers in the same form.
// Private to this module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "geo/agsidentify/response.h"
#include "map/identify/request.h"
#include "org/mapservices/server_json.h"
#include "schema/messages/messages.h"

namespace ovra::identify {

// `layers` selects sub-layers, as in "show:1,2"; without it the service chooses.
std::string AgsIdentifyUrl(std::string_view service_url, std::string_view layers,
                           const Screen& screen);

// That URL with a token among its parameters.
std::string WithToken(std::string_view identify_url, std::string_view token);

std::string VectorIdentifyUrl(std::string_view layer_url, const Screen& screen);

// An ArcGIS server reports a failure, such as a refused token, in a body with status 200. That is
// an error here, like a body that does not parse.
Result<std::vector<agsidentify::AgsIdentifyResult>> ReadAgsResults(std::string_view body);

// The results as the host shows them.
pb::PBAgsIdentifyCallback ToFeatures(std::vector<agsidentify::AgsIdentifyResult> results,
                                     std::string_view layer_name,
                                     const mapservices::Serverjson& services);

}  // namespace ovra::identify
