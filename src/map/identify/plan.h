// Decides who is asked about each layer. Private to this module.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "map/identify/request.h"
#include "map/identify/sources.h"

namespace ovra::identify {

// The cadastre first, if there is one, then a request for each layer, or for each member of a
// merged layer. A layer that nobody can answer for is logged and left out. Nothing is sent.
std::vector<IdentifyRequest> PlanRequests(std::span<const std::string> layer_names,
                                          const Screen& screen, const IdentifySources& sources);

}  // namespace ovra::identify
