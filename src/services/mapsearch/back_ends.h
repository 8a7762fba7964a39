// The four kinds of search, and the two of autocomplete. Private to this module.
#pragma once

#include <string>
#include <string_view>

#include "services/mapsearch/executor.h"

namespace ovra::mapsearch {

// input.cc: the input with what the user typed blanked, for the log. A typed text may be a name.
MapSearchInput ForTheLog(const MapSearchInput& input);

// local_search.cc
Result<pb::PBMapSearchResults> SearchCollection(const DatabaseLookup& databases,
                                                const MapSearchInput& input);
Result<pb::PBStrings> SuggestFromCollection(const Context& ctx, const DatabaseLookup& databases,
                                            std::string_view word, const pb::ConfigSearch& search);

// vector_front.cc
Result<pb::PBMapSearchResults> SearchVectorFront(http::InternetClient* client,
                                                 const MapSearchInput& input);
Result<pb::PBStrings> SuggestFromVectorFront(const Context& ctx, http::InternetClient* client,
                                             std::string_view word, const pb::ConfigSearch& search);

// property_search.cc
Result<pb::PBMapSearchResults> SearchOwners(const MatrikkelSearcher& searcher,
                                            const MapSearchInput& input);
Result<pb::PBMapSearchResults> SearchProperty(const GardskartSearcher& searcher,
                                              const MapSearchInput& input);

// Whether a list of that length is as long as the search allows.
inline bool IsFull(int length, const pb::ConfigSearch& search) {
  return search.maxautocompleteresults() > 0 && length >= search.maxautocompleteresults();
}

}  // namespace ovra::mapsearch
