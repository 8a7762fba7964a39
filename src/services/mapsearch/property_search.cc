// Searches for properties: by their owner's name in the cadastre, and by their number.

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "services/mapsearch/back_ends.h"
#include "services/propertyinfo/boundary.h"
#include "services/propertyinfo/boundary_symbol.h"

namespace ovra::mapsearch {
namespace {

// Sets the key unless it holds a number other than 0, and answers the number that then applies.
int64_t DefaultWkid(Value& reference, std::string_view key, int64_t fallback) {
  const Value& held = reference.Get(key);
  // A number is cut to an integer and anything else is read as text, so a reference that holds
  // "25833" as a string counts as set and is left as it is. A missing or unreadable value becomes
  // 0 and is replaced by the fallback.
  const int64_t wkid =
      held.Number() ? TruncateToInt64(*held.Number()) : text::ParseInt(held.AsText()).value_or(0);
  if (wkid != 0) return wkid;
  reference.Set(key, fallback);
  return fallback;
}

// The host's map cannot place a geometry that lacks either of the two numbers.
std::string WithSpatialReference(const std::string& geometry, int64_t default_wkid) {
  // No geometry stays no geometry. The failures further down also give back the text as it came,
  // so a hit is not lost because its reference could not be completed.
  if (text::IsBlank(geometry)) return geometry;
  Result<ValueMap> members = ParseJson<ValueMap>(geometry);
  if (!members) {
    log::Warnf("Unable to normalize map search geometry spatial reference: %v", members.error());
    return geometry;
  }
  // A geometry without this member gets one here, which the next line then fills in.
  Value& reference = (*members)["spatialReference"];
  // The inner call runs first, and the number it settles on is the fallback for the outer one.
  // With a default of 25833, an empty reference gets 25833 for both, and one with just wkid 32633
  // gets latestWkid 32633. Using the default for both would pair 32633 with 25833.
  DefaultWkid(reference, "latestWkid", DefaultWkid(reference, "wkid", default_wkid));

  Result<std::string> json = ToJson(*members);
  if (!json) {
    log::Warnf("Unable to marshal normalized map search geometry spatial reference: %v",
               json.error());
  }
  return std::move(json).value_or(geometry);
}

// None when no graphic can be read and drawn. A parcel without rings, as the farm map gives one
// that it knows without a geometry, adds nothing to show, and its reference is none of the others'.
std::optional<geometry::PolygonGeometry> Merge(const std::vector<std::string>& graphics) {
  std::optional<geometry::PolygonGeometry> merged;
  for (const std::string& graphic : graphics) {
    auto boundary = ParseJson<propertyinfo::PropertyBoundary>(graphic);
    if (!boundary) {
      log::Warnf("Failed to parse gardskart graphic: %v", boundary.error());
      // One unreadable graphic is logged and left out, so the others can still be drawn.
      continue;
    }
    if (boundary->Geometry.Rings.empty()) continue;
    // The first boundary with rings starts the polygon and gives it its spatial reference. Later
    // ones add their rings alone.
    if (!merged) merged.emplace().SpatialReference = boundary->Geometry.SpatialReference;
    for (geometry::PointList& ring : boundary->Geometry.Rings) {
      merged->Rings.push_back(std::move(ring));
    }
  }
  return merged;
}

}  // namespace

Result<pb::PBMapSearchResults> SearchOwners(const MatrikkelSearcher& searcher,
                                            const MapSearchInput& input) {
  if (!searcher) return Errorf("matrikkel searcher not configured");
  const matrikkel::MatrikkelRequest request{.KomNr = input.StringValueForKey("Kommune"),
                                            .FirstName = input.StringValueForKey("Fornavn"),
                                            .LastName = input.StringValueForKey("Etternavn")};
  // A municipality field of a number type that was not filled in arrives as "0", so this counts as
  // missing just as a blank does.
  const bool has_municipality =
      !text::IsBlank(request.KomNr) && text::TrimSpace(request.KomNr) != "0";
  // Either name is enough, and the other may be blank.
  const bool has_name = !text::IsBlank(request.FirstName) || !text::IsBlank(request.LastName);
  if (!has_municipality || !has_name) {
    // Shown in Norwegian, as it tells the user what to fill in: the municipality and either a
    // first name or a last name.
    return Errorf("fyll ut kommune og enten fornavn eller etternavn");
  }
  ASSIGN_OR_RETURN(const std::vector<MatrikkelQueryResult> owners, searcher(request));

  pb::PBMapSearchResults results;
  for (const MatrikkelQueryResult& owner : owners) {
    pb::PBMapSearchResult& hit = *results.add_geometryresults();
    hit.set_title(owner.Title);
    hit.set_subtitle(owner.SubTitle);
    // A blank geometry passes through unchanged, so an owner without one is still listed.
    hit.set_geometry(WithSpatialReference(owner.Geometry, geometry::kWkid25833));
    hit.set_symbol(owner.Symbol);
  }
  return results;
}

Result<pb::PBMapSearchResults> SearchProperty(const GardskartSearcher& searcher,
                                              const MapSearchInput& input) {
  if (!searcher) return Errorf("gardskart searcher not configured");
  // The municipality is kept as text and the two others as numbers, which are 0 when they are not
  // filled in.
  const model::GBNR property{.Knr = input.StringValueForKey("Kommune"),
                             .Gnr = input.IntValueForKey("Gårdsnummer"),
                             .Bnr = input.IntValueForKey("Bruksnummer")};
  pb::PBMapSearchResults results;
  const Result<propertyinfo::PropertyBoundaries> found = searcher(property);
  // Finding nothing is reported by the searcher as an error of this kind, but here it is an answer
  // without hits. The test must stand before the general one below, which would pass it on as a
  // failure.
  if (!found && found.error().As<EmptyResult>() != nullptr) return results;
  RETURN_IF_ERROR(found);
  const std::optional<geometry::PolygonGeometry> polygon = Merge(found->graphics);
  // Graphics that could not be read or had no rings also end as an answer without hits.
  if (!polygon) return results;

  // All parcels of the property share one polygon, so there is a single hit.
  pb::PBMapSearchResult& hit = *results.add_geometryresults();
  // Municipality 4601 with the numbers 12 and 3 gives "4601-12/3".
  hit.set_title(Sprintf("%v-%v/%v", property.Knr, property.Gnr, property.Bnr));
  ASSIGN_OR_RETURN(*hit.mutable_geometry(), ToJson(*polygon));
  ASSIGN_OR_RETURN(*hit.mutable_symbol(), ToJson(propertyinfo::PropertyBoundarySymbol()));
  return results;
}

}  // namespace ovra::mapsearch
