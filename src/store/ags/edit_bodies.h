// The body of an "applyEdits" request: a JSON list with one object for each layer.
//
//   [{"id": 0, "adds": [FEATURE, ...], "updates": [FEATURE, ...], "deletes": [OBJECTID, ...]}]
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "model/agsfeature/feature.h"
#include "schema/messages/messages.h"

namespace ovra::ags {

struct ApplyEdits {
  int64_t Id = 0;  // The map view's number for the layer.
  model::Features Adds;
  model::Features Updates;  // Whole features, known by their global ids.
  std::vector<int64_t> Deletes;
};

// The features are of the given type. Those in EPSG:4326 are projected to EPSG:25833, and all
// others are taken to be in it already. Any fault fails the whole body.
Result<std::vector<ApplyEdits>> AgsEditsFromJsonBytes(std::string_view json,
                                                      pb::PBGeometryType type);

}  // namespace ovra::ags
