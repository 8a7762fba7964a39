/*
 * Covers both ends of an identify call: it builds the request URLs, and turns the body that comes
 * back into features for the host. ReadAgsResults parses the body and separates failures from
 * results; ToFeatures then converts the results one by one, and finally filters and renames their
 * attributes. Fetching the URL, and adding a token by WithToken, is left to the caller.
 */
#include "map/identify/ags.h"

#include <algorithm>

#include "base/crypto/random.h"
#include "base/http/url.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "map/identify/attributes.h"

namespace ovra::identify {
namespace {

using agsidentify::AgsIdentifyResult;

constexpr double kSquareMetresPerDecare = 1000;

struct ServiceError {
  int64_t Code = 0;
  std::string Message;
};
RECORD(ServiceError) = {FIELD(Code, "code"), FIELD(Message, "message")};

struct ServiceAnswer {
  std::vector<AgsIdentifyResult> Results;
  std::optional<ServiceError> Error;
};
RECORD(ServiceAnswer) = {FIELD(Results, "results"), FIELD(Error, "error")};

// Does nothing without a geometry or for one that has no area. 2500 square metres become "2.5 da".
void AddArea(AgsIdentifyResult& result) {
  const std::optional<double> area = result.Geometry ? result.Geometry->Area() : std::nullopt;
  if (area) result.Attributes.emplace("Areal", Sprintf("%.1f da", *area / kSquareMetresPerDecare));
}

// The same from one run to the next, provided that the service has ids of its own.
std::string GlobalId(std::string_view layer_name, const AgsIdentifyResult& result) {
  // Gives, for example, "ags-plan-Zones-3-42" for layer name "plan", sub-layer "Zones" with id 3
  // and OBJECTID 42. Without an OBJECTID the last part is a new UUID on each call.
  const auto object_id = result.Attributes.find("OBJECTID");
  return Sprintf(
      "ags-%s-%s-%d-%s", layer_name, result.LayerName, result.LayerID,
      object_id == result.Attributes.end() ? crypto::NewUuid() : object_id->second.String());
}

pb::PBAgsIdentifyFeature ToFeature(AgsIdentifyResult result, std::string_view layer_name,
                                   const mapservices::Serverjson& services) {
  pb::PBAgsIdentifyFeature feature;
  // Has to come before AddArea, or the computed area would join the listed attributes.
  AddAttributes(result.Attributes, feature);
  AddArea(result);  // Only for the subtitle.

  Result<std::string> geometry = ToJson(result.Geometry);
  if (!geometry) {
    // A geometry that cannot be written costs the feature its shape, not its place in the answer.
    log::Errorf("Unable to marshal ags geometry %v: %v", *result.Geometry, geometry.error());
  }
  feature.set_geom(std::move(geometry).value_or(""));
  feature.set_title(result.LayerName);
  feature.set_subtitle(Subtitle(services, result));
  feature.set_globalid(GlobalId(layer_name, result));
  feature.set_esrisymboljson(result.EsriSymbol.value_or(""));
  return feature;
}

}  // namespace

std::string AgsIdentifyUrl(std::string_view service_url, std::string_view layers,
                           const Screen& screen) {
  const geometry::Extent& map = screen.extent;
  // The extent and the image size together tell the server how large a pixel is, and the tolerance
  // is counted in pixels, so these parameters must describe the same screen.
  http::Query query = {
      {"f", "json"},
      {"geometry", Sprintf("%.1f,%.1f", screen.point.X, screen.point.Y)},
      {"geometryType", "esriGeometryPoint"},
      {"imageDisplay", Sprintf("%v,%v,%v", Screen::kWidth, Screen::kHeight, Screen::kDpi)},
      {"mapExtent", Sprintf("%.1f,%.1f,%.1f,%.1f", map.Xmin, map.Ymin, map.Xmax, map.Ymax)},
      {"returnGeometry", "true"},
      {"sr", std::to_string(screen.point.SpatialReference.Wkid)},
      {"tolerance", "20"},
  };
  // "show:1,2" is sent as "visible:1,2"; an empty selection leaves the parameter out.
  if (!layers.empty()) query.Set("layers", text::ReplaceAll(layers, "show:", "visible:"));
  return text::Concat({service_url, "/identify?", query.Encode()});
}

std::string WithToken(std::string_view identify_url, std::string_view token) {
  // Cutting at the last "?" leaves an earlier one, within the service URL, in the part that is
  // kept as it stands.
  const text::CutResult url = text::CutLast(identify_url, "?");
  http::Query query = http::Query::Parse(url.after);
  query.Set("token", token);
  return text::Concat({url.before, "?", query.Encode()});
}

// The radius is a fortieth of the map's width, within 0.1 and 100: a width of 2000 gives 50, one
// of 10000 gives 100 rather than 250.
std::string VectorIdentifyUrl(std::string_view layer_url, const Screen& screen) {
  return Sprintf("%v/identify?x=%f&y=%f&radius=%f", layer_url, screen.point.X, screen.point.Y,
                 std::clamp(screen.MapWidth() / 40, 0.1, 100.0));
}

Result<std::vector<AgsIdentifyResult>> ReadAgsResults(std::string_view body) {
  ASSIGN_OR_RETURN(ServiceAnswer answer, ParseJson<ServiceAnswer>(body));
  // An error that arrives together with results is ignored, and the results are used.
  if (answer.Error && answer.Results.empty()) {
    return Errorf("map service error %d: %s", answer.Error->Code, answer.Error->Message);
  }
  // Results is a member, not a local variable, so without the move it would be copied.
  return std::move(answer.Results);
}

pb::PBAgsIdentifyCallback ToFeatures(std::vector<AgsIdentifyResult> results,
                                     std::string_view layer_name,
                                     const mapservices::Serverjson& services) {
  pb::PBAgsIdentifyCallback answer;
  for (AgsIdentifyResult& result : results) {
    *answer.add_features() = ToFeature(std::move(result), layer_name, services);
  }
  // Touches the attribute lists alone. Titles and subtitles were made from the raw attributes, so
  // a subtitle may show a field that is dropped here.
  FilterAndAlias(services, layer_name, answer);
  return answer;
}

}  // namespace ovra::identify
