// Reads the parameters of a layer query, which layer_query.h lists.
#pragma once

#include "base/http/message.h"
#include "model/stored/db_query.h"
#include "store/ags/served_layer.h"

namespace ovra::ags {

// `AllAttributes` tells whether the request asks for all fields. The database is only read for an
// area so large that the grid cells have to be narrowed down to those in use.
model::DBQuery QueryFromRequest(const http::Request& request, const ServedLayer& layer);

}  // namespace ovra::ags
