// Identify on the map that the user is looking at: the job map or the overview map. The answers
// reach the host as events, job points with the symbols that they have on the map.
//
//   const results::StringResult session = jobmap::Identify(app, layers, x, y, 800, 25833, false);
//
// Any thread may call these, and several identifies may run at once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "schema/messages/messages.h"

namespace ovra::jobmap {

// Asks the requested layers of the current map at the point, which is in EPSG:4326 or 25833, and
// answers the identify session id. With `wait` every layer has answered when it returns.
results::StringResult Identify(const appstate::Snapshot& app, const results::Strings& layers,
                               double x, double y, double map_width, int64_t wkid, bool wait);

// Sends one answer to the host; one that cannot be encoded is logged and dropped.
void IdentifyCallback(const appstate::Snapshot& app, pb::PBIdentifyCallback result);

// The map to identify on: the current job's when it has a requested layer, else the overview
// map's when that has one, else the current job, which may be none.
std::optional<appstate::CurrentJob> currentForIdentify(const appstate::Snapshot& app,
                                                       const std::vector<std::string>& names);

// The requested layers that the record's map has and lets identify ask, in the map's order with
// done work last; all of them when it has no map.
std::vector<std::string> FilterIdentifyLayers(const appstate::CurrentJob& record,
                                              const std::vector<std::string>& names);

// How many of the map's layers are requested.
int identifyLayerOverlap(const std::optional<appstate::CurrentJob>& record,
                         const std::vector<std::string>& names);

// The collection's display name in the current language; empty for one not synced.
std::string AliasForCollection(const appstate::Snapshot& app, std::string_view collection);

}  // namespace ovra::jobmap
