/*
 * Picks the back end for a search or a completion and hands it the collaborators it needs. The
 * work itself is done by the functions declared in back_ends.h.
 */
#include "services/mapsearch/executor.h"

#include "services/mapsearch/back_ends.h"

namespace ovra::mapsearch {

Result<pb::PBMapSearchResults> SearchExecutor::PerformSearch(std::string_view type,
                                                             const MapSearchInput& input) const {
  // The match is exact, so "Syncdb" is an unknown type.
  if (type == "syncdb") return SearchCollection(SyncDb, input);
  if (type == "vtfront") return SearchVectorFront(Client.get(), input);
  if (type == "matrikkel") return SearchOwners(MatrikkelSearcher, input);
  if (type == "gardskart") return SearchProperty(GardskartSearcher, input);
  return Errorf("unknown search type %v", type);
}

Result<pb::PBStrings> SearchExecutor::GetAutocompleteSuggestionsContext(
    const Context& ctx, std::string_view word, const pb::ConfigSearch& search) const {
  // Checked here once for both sources of completions, before either is asked.
  if (search.autocompletefield().empty()) return Errorf("search missing auto complete field");
  if (search.type() == "syncdb") return SuggestFromCollection(ctx, SyncDb, word, search);
  return SuggestFromVectorFront(ctx, Client.get(), word, search);
}

}  // namespace ovra::mapsearch
