// The feature server's "query" operation. Its parameters, of which the case matters:
//
//   geometry     an extent or a point, as JSON
//   distance     the side of the square around a point; 200 by default
//   inSr=4326    "geometry" is in degrees. It is compared with the coordinates of the answer as it
//                stands, so this goes with outSr=4326.
//   outSr=4326   the answer is in degrees
//   where        see WhereFromString()
//   objectIds    object ids, geometry ids or global ids, for a query without area or where-clause
//   outFields    "*", or more than two names, asks for all fields; only for a query without area
//
// A parameter that cannot be read counts as absent, and a query with neither area nor ids is
// answered with an empty document.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/http/message.h"
#include "store/ags/rewriters.h"
#include "store/ags/served_layer.h"

namespace ovra::ags {

// The JSON of the answer. Each rewriter, in turn, changes the points of a request that it asks for.
Result<std::string> AnswerQuery(
    const http::Request& request, const ServedLayer& layer,
    const std::vector<std::string>& include_fields,
    std::span<const std::shared_ptr<const FeatureServerResponseRewriter>> rewriters);

}  // namespace ovra::ags
