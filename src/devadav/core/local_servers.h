// Pauses and resumes the two loopback servers, the caching proxy and the feature server, for a host
// whose app leaves the foreground. Any thread may call these.
#pragma once

#include <string>

#include "base/error/error.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"

namespace ovra::appcore {

// Both answer the text of each failure followed by a blank, so the empty text for success.
std::string Start(const appstate::Snapshot& app);
std::string Stop(const appstate::Snapshot& app);

// Starts them, and then syncs the attachments of the activated jobs. Only a start can fail it.
Status AppStart(const appstate::Snapshot& app);
void AppStop(const appstate::Snapshot& app);  // Logs the failures.

// Empties the proxy of map tiles.
results::BoolResult DeleteAllCachedMapData(const appstate::Snapshot& app);

}  // namespace ovra::appcore
