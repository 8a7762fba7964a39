/*
 * Asks the farm map's property search for one property and turns the answer into boundaries ready
 * to draw. The request goes through a client that may be a caching proxy, so a successful answer
 * with a blank body is asked for once more, past the cache. The response is then checked for
 * status, type and content, in that order, before it is parsed. Parsing takes two steps, because
 * the map document arrives as a JSON string inside the JSON answer. An EmptyResult error means
 * that nothing was found; other errors are failures, and callers rely on the difference.
 */
#include "services/propertyinfo/farm_map.h"

#include "base/error/kinds.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "services/propertyinfo/boundary_symbol.h"
#include "services/propertyinfo/stored_request.h"

namespace ovra::propertyinfo {
namespace {

constexpr int64_t kWkid25832 = 25832;

struct GardsKartQueryResponse {
  std::string ResponseStatus;
  std::string JsonMapDoc;  // A GardsKartMapDoc.
  int64_t Srid = 0;
};
RECORD(GardsKartQueryResponse) = {
    FIELD(ResponseStatus, "responseStatus"),
    FIELD(JsonMapDoc, "jsonMapDoc"),
    FIELD(Srid, "srid"),
};

struct GeoJsonPolygon {
  geometry::PointLists Coordinates;
};
RECORD(GeoJsonPolygon) = {FIELD(Coordinates, "coordinates")};

struct GeoJsonParcel {
  GeoJsonPolygon Geometry;
  PropertyBoundaryAttributes Properties;
};
RECORD(GeoJsonParcel) = {FIELD(Geometry, "geometry"), FIELD(Properties, "properties")};

struct GardsKartMapDoc {
  std::vector<GeoJsonParcel> Features;
};
RECORD(GardsKartMapDoc) = {FIELD(Features, "features")};

// A property without Fnr is asked for with 0: 301-12-5 ends in /301/12/5/0. Knr is text and is
// escaped, so that it stays one segment of the path.
Result<std::string> SearchUrl(const model::GBNR& property) {
  ASSIGN_OR_RETURN(const std::string base_url, GetSettings().Registers.FarmMap.Require());
  return Sprintf(
      "%s/backend/gk_ws/search_property_request/%v/%v/%v/%v?client_session_id=_&max_age=60",
      base_url, http::PathEscape(property.Knr), property.Gnr, property.Bnr,
      property.Fnr.value_or(0));
}

// The order decides the kind of error. A 404 becomes an EmptyResult whatever its type, a 500 is a
// plain failure, and only a successful answer has its type checked.
Status CheckResponse(const http::Response& response, const model::GBNR& property) {
  const std::string content_type = response.headers.Get("Content-Type");
  if (response.status == 400 || response.status == 404) {
    log::Warnf("Deprecated Gardskart boundary API returned status=%d content-type=%q for %v",
               response.status, content_type, property);
    return NewEmptyResult(Sprintf("Ingen eiendomsgrense funnet for %v", property));
  }
  if (!response.IsSuccess()) {
    return Errorf("gårdskart-tjenesten svarte med HTTP %d", response.status);
  }
  // A missing Content-Type is let through, and case does not matter: "application/JSON" passes
  // while "text/html" fails.
  if (!content_type.empty() && !text::ContainsFold(content_type, "json")) {
    return Errorf("gårdskart-tjenesten svarte med uventet innholdstype %q", content_type);
  }
  return {};
}

// Takes the rings by value and rewrites them in place. With any other srid than 25832 they go out
// unchanged, labelled with the srid they came with.
geometry::PolygonGeometry ToPolygon(geometry::PointLists rings, int64_t srid) {
  if (srid != kWkid25832) return {std::move(rings), {.Wkid = srid}};
  for (geometry::PointList& ring : rings) {
    for (geometry::Position& position : ring) {
      // Without this test a position lacking x or y would be indexed past its end. It stays in the
      // ring as it is.
      if (!geometry::HasXY(position)) continue;
      const reproj::XY projected = reproj::Project25832To25833(position[0], position[1]);
      position[0] = projected.x;
      position[1] = projected.y;
    }
  }
  return {std::move(rings), {.Wkid = geometry::kWkid25833}};
}

}  // namespace

Result<std::vector<PropertyBoundary>> FarmMapBoundaries(const Context& ctx,
                                                        http::InternetClient& client,
                                                        const model::GBNR& property) {
  ASSIGN_OR_RETURN(const std::string url, SearchUrl(property));
  ASSIGN_OR_RETURN(http::Response response, client.Do(StoredForAWeek(ctx, url)));
  // To the proxy an empty body is an answer like any other, which it would repeat for a week.
  if (response.IsSuccess() && text::IsBlank(response.body)) {
    ASSIGN_OR_RETURN(response, client.Do(StoredForAWeek(ctx, url, cache::kReadWebUpdateCache)));
  }
  // Comes before the test for content, so that a 404 without a body still counts as nothing found.
  RETURN_IF_ERROR(CheckResponse(response, property));
  // It says nothing, not that the property has no boundary.
  if (const Status said = jsonrequest::RequireContent(
          response.body,
          {"Gårdskartet svarte uten innhold", "The farm map answered without content"});
      !said) {
    log::Warnf("Gardskart answered the search for %v without content", property);
    return said.error();
  }

  GardsKartQueryResponse answer;
  RETURN_IF_ERROR(jsonrequest::UnmarshalBody(response, answer));
  // The service answered but sent no map, which is an EmptyResult too. A map whose list of
  // features is empty instead gives success with no boundaries, so callers must handle both.
  if (answer.JsonMapDoc.empty()) {
    return NewEmptyResult("empty result from Gardskart: " + answer.ResponseStatus);
  }
  ASSIGN_OR_RETURN(GardsKartMapDoc document, ParseJson<GardsKartMapDoc>(answer.JsonMapDoc));

  std::vector<PropertyBoundary> boundaries;
  // Not const, because the coordinates and attributes are moved out of the document, which is not
  // read again.
  for (GeoJsonParcel& parcel : document.Features) {
    boundaries.push_back({ToPolygon(std::move(parcel.Geometry.Coordinates), answer.Srid),
                          std::move(parcel.Properties), PropertyBoundarySymbol()});
  }
  return boundaries;
}

}  // namespace ovra::propertyinfo
