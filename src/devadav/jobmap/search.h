// The map searches that the open job's company configures, their autocomplete, and the two
// registers they need: the cadastre's owner search and the farm map's property boundaries. Any
// thread may call these; each blocks on the network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "devadav/state/snapshot.h"
#include "model/records/gbnr.h"
#include "schema/messages/messages.h"
#include "services/mapsearch/executor.h"
#include "services/matrikkel/request.h"
#include "services/propertyinfo/property_boundaries.h"

namespace ovra::jobmap {

// The searches of the current job's company, as configured.
Result<pb::PBMapSearchTypes> GetMapSearches(const appstate::Snapshot& app);
Result<std::string> GetMapSearches_PBMapSearchTypes(const appstate::Snapshot& app);

// The first configured search with the title `search_id`.
Result<pb::ConfigSearch> getSearchConfigForId(const appstate::Snapshot& app,
                                              std::string_view search_id);

Result<pb::PBMapSearchResults> DoMapSearch(const appstate::Snapshot& app,
                                           std::string_view search_id,
                                           const std::vector<pb::PBMapSearchFieldValue>& values);
// For an encoded PBMapSearchRequest, the encoded results.
Result<std::string> MapSearch(const appstate::Snapshot& app, std::string_view request);

// Completions from the local index or the vector-tile front only.
Result<pb::PBStrings> MapSearchAutoComplete(const appstate::Snapshot& app,
                                            std::string_view search_id, std::string_view prefix);
Result<std::string> MapSearchAutoComplete_PBStrings(const appstate::Snapshot& app,
                                                    std::string_view search_id,
                                                    std::string_view prefix);

// The owner search as this installation asks it: who asks, the account and the environment are
// its own, whatever the request says. Each hit has the property line symbol.
Result<std::vector<mapsearch::MatrikkelQueryResult>> QueryMatrikkel(
    const appstate::Snapshot& app, const matrikkel::MatrikkelRequest& request);

// Through the caching proxy.
Result<propertyinfo::PropertyBoundaries> GetPropertyBoundaries(const appstate::Snapshot& app,
                                                               const model::GBNR& property);

}  // namespace ovra::jobmap
