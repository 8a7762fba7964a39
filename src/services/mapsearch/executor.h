// Runs the map searches that an organisation's configuration defines, by their type:
//
//   "syncdb"     a local collection, by the index of an attribute
//   "vtfront"    the vector-tile front's search service
//   "matrikkel"  the cadastre, by "Kommune" and "Fornavn" or "Etternavn"
//   "gardskart"  a property's boundaries, by "Kommune", "Gårdsnummer" and "Bruksnummer"
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/task/context.h"
#include "services/mapsearch/input.h"
#include "services/matrikkel/request.h"
#include "services/propertyinfo/property_boundaries.h"
#include "store/features/database.h"

namespace ovra::mapsearch {

// A hit of the cadastre, ready to be shown.
struct MatrikkelQueryResult {
  std::string Knr;
  double Gnr = 0;
  double Bnr = 0;
  double Fnr = 0;
  std::string Title;
  std::string SubTitle;
  std::string Geometry;  // ArcGIS JSON, like the symbol.
  std::string Symbol;
};
RECORD(MatrikkelQueryResult) = {
    FIELD(Knr, "knr"),
    FIELD(Gnr, "gnr"),
    FIELD(Bnr, "bnr"),
    FIELD(Fnr, "fnr"),
    FIELD(Title, "title"),
    FIELD(SubTitle, "subTitle", kOmitEmpty),
    FIELD(Geometry, "geometry", kOmitEmpty),
    FIELD(Symbol, "symbol", kOmitEmpty),
};

// The database of a synced collection; never null.
using DatabaseLookup =
    std::function<Result<std::shared_ptr<store::Database>>(std::string_view collection)>;

// The request has only the municipality and the names filled in.
using MatrikkelSearcher =
    std::function<Result<std::vector<MatrikkelQueryResult>>(const matrikkel::MatrikkelRequest&)>;

// An EmptyResult error means that nothing was found.
using GardskartSearcher =
    std::function<Result<propertyinfo::PropertyBoundaries>(const model::GBNR&)>;

// A collaborator may be null; the searches that need it then fail. It keeps no state, so threads
// may share it if they may share those.
struct SearchExecutor {
  std::shared_ptr<http::InternetClient> Client;
  DatabaseLookup SyncDb;
  mapsearch::MatrikkelSearcher MatrikkelSearcher;
  mapsearch::GardskartSearcher GardskartSearcher;

  // Finding nothing is no error.
  Result<pb::PBMapSearchResults> PerformSearch(std::string_view type,
                                               const MapSearchInput& input) const;

  // Completions of a partly typed word: from the collection's full-text index for a "syncdb"
  // search, and from the vector-tile front for any other. They may repeat.
  Result<pb::PBStrings> GetAutocompleteSuggestionsContext(const Context& ctx, std::string_view word,
                                                          const pb::ConfigSearch& search) const;
};

}  // namespace ovra::mapsearch
