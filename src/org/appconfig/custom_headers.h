// Configured HTTP headers for outside services, whose values may hold the user's token.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/http/headers.h"
#include "base/http/token_source.h"

namespace ovra::appconfig {

// By header name, Mustache templates of its values: "Bearer {{oqtoken}}".
using OvraloggCustomHeaders = std::map<std::string, std::vector<std::string>>;

// By the name of the service.
using OvraloggCustomHeadersServices = std::map<std::string, OvraloggCustomHeaders>;

// Each service's headers, under canonical names. Without a source, or when that has no token, a
// template stands as it is; one that does not parse gives an empty value.
std::map<std::string, http::Headers> ToHeader(const OvraloggCustomHeadersServices& services,
                                              http::TokenSource* source);

}  // namespace ovra::appconfig
