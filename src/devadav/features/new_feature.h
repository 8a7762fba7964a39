// New features, filled in from the user, the current job and the device's position. Nothing is
// stored. Any thread may call these.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "devadav/documents/intent.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "model/collection/collection.h"

namespace ovra::appfeatures {

// From the named template, or else the collection's usual one, and with a random id unless one is
// given. A count that must be made in a stand is refused without a position there.
Result<pb::PBFeature> newFeature_PBFeature(const appstate::Snapshot& app,
                                           std::string_view collection,
                                           std::string_view template_name,
                                           std::string_view global_id = {});
results::PBByteResult NewFeature_PBFeature(const appstate::Snapshot& app,
                                           std::string_view collection,
                                           std::string_view template_name);

// Writes the defaults of `destination`, which may be null, and ties the feature to the current job
// and its work team. Failures are logged.
void setCommonFields(const appstate::Snapshot& app, const model::Collection& col,
                     pb::PBFeature& feature, const appdoc::Destination* destination = nullptr);

// Makes the user's position the feature's geometry, as ArcGIS JSON.
Status setGeometryBasedOnGps(const appstate::Snapshot& app, const model::Collection& col,
                             pb::PBFeature& feature);

}  // namespace ovra::appfeatures
