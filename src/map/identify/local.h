// Identify in the collections on this device. Private to this module.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "geo/agsidentify/response.h"
#include "map/identify/request.h"
#include "map/identify/sources.h"

namespace ovra::identify {

struct LocalOptions {
  std::map<std::string, std::optional<model::DBQueryWhere>> where_filters;  // By layer name.
  IdentifyOverviewMapButtonProvider buttons;                                // May be null.
};

// None when nothing lies there. Features without edit data are logged and left out.
Result<std::optional<pb::PBAgsIdentifyCallback>> IdentifyLocally(const IdentifyRequest& request,
                                                                 const Screen& screen,
                                                                 const IdentifySources& sources,
                                                                 const LocalOptions& options);

// The features as a map service would have answered them.
agsidentify::AgsIdentifyResponse AsIdentifyResponse(std::vector<StyledFeature> features,
                                                    std::string_view collection);

}  // namespace ovra::identify
