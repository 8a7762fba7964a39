/*
 * Looks for a property's boundaries in the cadastre first and turns to the farm map when that
 * fails or gives nothing to draw. Both sources deliver the same kind of boundary, which is turned
 * into JSON graphics and one extent around them. The outcome of the cadastre is kept while the
 * farm map is asked, because it decides the answer if the farm map finds nothing. A real failure
 * of the farm map is returned as it is, and the cadastre's error then appears only in the debug
 * log.
 */
#include "services/propertyinfo/property_boundaries.h"

#include "base/error/kinds.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "geo/geometry/measure.h"
#include "map/tokens/token_manager.h"
#include "services/propertyinfo/cadastre_parcels.h"
#include "services/propertyinfo/farm_map.h"

namespace ovra::propertyinfo {
namespace {

constexpr char kTokenService[] = "ovragis";
// Limits the farm map alone; the cadastre runs under the caller's context.
constexpr Duration kFarmMapTimeLimit = 5s;
constexpr double kExtentMargin = 200;

// The margin is added around each boundary before the union, which gives the same as adding it
// once around them all. A boundary that cannot be written as JSON is skipped with a warning but
// still widens the extent, so an extent does not prove that there are graphics.
PropertyBoundaries ToGraphics(const std::vector<PropertyBoundary>& boundaries) {
  PropertyBoundaries drawn;
  for (const PropertyBoundary& boundary : boundaries) {
    drawn.extent = geometry::ExtentUnion(
        drawn.extent, geometry::ExtentForCoordinateList(boundary.Geometry.Rings,
                                                        geometry::kWkid25833, kExtentMargin));
    if (Result<std::string> json = ToJson(boundary)) {
      drawn.graphics.push_back(*std::move(json));
    } else {
      log::Warnf("Unable to marshal %v: %v", boundary, json.error());
    }
  }
  return drawn;
}

std::string Describe(const std::optional<geometry::Extent>& extent) {
  return extent ? Sprint(*extent) : "none";
}

Result<PropertyBoundaries> FromCadastre(const Context& ctx, http::InternetClient& client,
                                        maptokens::TokenManager& tokens,
                                        const model::GBNR& property) {
  log::Debugf("Fetching property boundaries from Geodata for gbnr %v", property);
  Result<std::string> token = tokens.GetTokenForService(kTokenService, /*force=*/false, ctx);
  // Not returned at once: the failed token is handed on, so that boundaries stored in the proxy
  // can still be served without one. Its error surfaces if a request really needs the token.
  if (!token) token = Errorf("unable to get token for %s: %w", kTokenService, token.error());

  ASSIGN_OR_RETURN(const auto boundaries, CadastreBoundaries(ctx, client, token, property));
  PropertyBoundaries drawn = ToGraphics(boundaries);
  log::Debugf("Geodata property boundaries returning extent %v and %v graphics",
              Describe(drawn.extent), drawn.graphics.size());
  return drawn;
}

Result<PropertyBoundaries> FromFarmMap(const Context& ctx, http::InternetClient& client,
                                       const model::GBNR& property, const Clock& clock) {
  log::Debugf("Fetching gardskart from NIBIO for %v %v %v", property.Knr, property.Gnr,
              property.Bnr);
  const CancelContext limited = ctx.WithTimeout(kFarmMapTimeLimit, clock);
  ASSIGN_OR_RETURN(const auto boundaries, FarmMapBoundaries(limited, client, property));
  // The farm map knew the property but listed no parcels. This is success with nothing in it,
  // unlike the EmptyResult error, and the caller treats both alike.
  if (boundaries.empty()) {
    log::Debugf("No gardskart features found for %v", property);
    return PropertyBoundaries{};
  }
  PropertyBoundaries drawn = ToGraphics(boundaries);
  log::Debugf("NIBIO gardskart returning extent %v and %v graphics", Describe(drawn.extent),
              drawn.graphics.size());
  return drawn;
}

}  // namespace

Result<PropertyBoundaries> GetPropertyBoundaries(
    const model::GBNR& property, const std::shared_ptr<http::InternetClient>& client,
    const std::string& token_server_url, const Context& ctx, const Clock& clock) {
  log::Debugf("Fetching property boundaries for gbnr %v", property);
  if (!property.IsValid()) {
    log::Debugf("GBNR %v does not have gårds-bruksnr, unable to fetch matrikkel ext", property);
    return Errorf("invalid gbnr request");
  }

  maptokens::TokenManager tokens(client, token_server_url, clock);
  // Kept beyond the fallback, since its error may become the final answer.
  Result<PropertyBoundaries> cadastre = FromCadastre(ctx, *client, tokens, property);
  if (!cadastre) {
    log::Debugf("Geodata API failed for %v, falling back to NIBIO: %v", property, cadastre.error());
  } else if (!cadastre->extent || cadastre->graphics.empty()) {
    log::Debugf("Geodata API returned no results for %v, falling back to NIBIO", property);
  } else {
    log::Debugf("Successfully fetched property boundaries from Geodata API for %v", property);
    return cadastre;
  }

  Result<PropertyBoundaries> farm_map = FromFarmMap(ctx, *client, property, clock);
  if (farm_map) {
    // Its finding nothing does not make a failed cadastre a success.
    if (farm_map->graphics.empty()) RETURN_IF_ERROR(cadastre);
    // Reached with graphics, or with none after a cadastre that answered without error.
    return farm_map;
  }
  // Separates a farm map that broke, such as with HTTP 500 or after the time limit, from one that
  // found nothing.
  if (farm_map.error().As<EmptyResult>() == nullptr) {
    log::Warnf("Unable to fetch gardskart features for %v: %v", property, farm_map.error());
    return farm_map;
  }
  log::Debugf("No gardskart features found for %v: %v", property, farm_map.error());
  // Neither source has boundaries. If the cadastre failed, its error is returned; otherwise the
  // result is empty and a success.
  RETURN_IF_ERROR(cadastre);
  return PropertyBoundaries{};
}

}  // namespace ovra::propertyinfo
