// The overview map: the job points of every field-app company that has its jobs on this device,
// over the background maps of the first company's configuration; and the buttons that identify
// shows under a tapped job point. Any thread may call these.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cache/request_handler.h"
#include "devadav/results/results.h"
#include "devadav/state/snapshot.h"
#include "model/featurelayer/attributes.h"
#include "schema/messages/messages.h"

namespace ovra::jobmap {

// The encoded map, which also becomes the overview-map context and the current job; or a failure
// in the user's language.
results::PBByteResult OverviewMapProto(const appstate::Snapshot& app);

// One button for each measure of the job point that the user may work on: to add it to the active
// jobs, or to open it when it is there already. None for a feature that is no job point.
std::vector<pb::PBOverviewMapButton> OverviewMapButtonsForFeature(
    const appstate::Snapshot& app, std::string_view collection, std::string_view global_id,
    const featurelayer::FeatureAttributes& attributes);

// The geometry collections of a job point's measures, each once: those of "_job_nrs", then those
// that have a status attribute.
std::vector<std::string> overviewMapSubCollections(
    std::string_view collection, const std::map<std::string, std::string>& attributes);

// The measures of the job that the activated jobs list; none when the list cannot be read.
std::set<std::string> overviewActivatedJobsBySubCollection(cache::CacheRequestHandler* store,
                                                           std::string_view collection,
                                                           std::string_view global_id);

// The kind of a button and its text, in the current language.
std::pair<pb::OverviewMapButtonKind, std::string> overviewMapButton(bool activated,
                                                                    std::string_view alias);

}  // namespace ovra::jobmap
