/*
 * Routes each operation of a map service through Serve, which finds the service by the name in the
 * path, checks its token and only then calls the operation. The setters create a service when they
 * first name it, so features and token may be set in either order. The lock on the services is
 * held until the operation has answered, which lets it read the service by reference.
 */
#include "testing/map_services/arcgis_server.h"

#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

http::Response Answer(const Value& body) { return http::JsonResponse(200, ToJson(body).value()); }

http::Response Failure(int code, std::string_view message) {
  return Answer(ValueMap{{"error", ValueMap{{"code", code}, {"message", message}}}});
}

http::Response Identify(const Call& call, const std::vector<MapFeature>& features) {
  const http::Query query = call.QueryParameters();
  for (const char* required : {"f", "geometryType", "imageDisplay", "mapExtent", "tolerance"}) {
    if (!query.Has(required)) return Failure(400, Sprintf("'%s' is required", required));
  }
  const std::string point = query.Get("geometry");
  // The point is read as "x,y": "260050,6650020" gives x = 260050 and y = 6650020.
  const Result<double> x = text::ParseDouble(text::Cut(point, ",").before);
  const Result<double> y = text::ParseDouble(text::Cut(point, ",").after);
  if (!x || !y || query.Get("sr") != "25833") return Failure(400, "Invalid 'geometry' parameter");

  ValueList results;
  for (const MapFeature& feature : features) {
    // Edges count as inside, so a point on the border between two squares gives both.
    if (feature.Holds(*x, *y)) results.push_back(feature.ToIdentifyResult(call.Param("service")));
  }
  return Answer(ValueMap{{"results", std::move(results)}});
}

}  // namespace

ArcGisServer::ArcGisServer() {
  Serve("", [](const Call& call, const Service&) {
    return Answer(ValueMap{{"mapName", call.Param("service")},
                           {"singleFusedMapCache", true},
                           {"spatialReference", ValueMap{{"wkid", 25833}}}});
  });
  Serve("/tile/{tile...}", [](const Call& call, const Service&) {
    return http::Response{.headers = {{"Content-Type", "image/png"}},
                          .body = call.Param("service") + " " + call.Param("tile")};
  });
  Serve("/identify",
        [](const Call& call, const Service& service) { return Identify(call, service.features); });
}

std::string ArcGisServer::ServiceUrl(std::string_view service) const {
  return Sprintf("%s/arcgis/rest/services/%s/MapServer", server_.url(), service);
}

// The subscript creates an unknown service with an empty token, which leaves it open to requests
// without one.
void ArcGisServer::AddFeature(const std::string& service, MapFeature feature) {
  (*services_.Lock())[service].features.push_back(std::move(feature));
}

void ArcGisServer::RequireToken(const std::string& service, std::string token) {
  (*services_.Lock())[service].token = std::move(token);
}

void ArcGisServer::Serve(std::string_view path, Operation operation) {
  const std::string pattern = Sprintf("GET /arcgis/rest/services/{service}/MapServer%s", path);
  server_.Route(pattern, [this, operation = std::move(operation)](const Call& call) {
    const auto services = services_.Lock();
    const auto found = services->find(call.Param("service"));
    if (found == services->end()) return Failure(404, "Service not found");

    const Service& service = found->second;
    const std::string token = call.QueryParameters().Get("token");
    // An empty token means that none is needed, and one sent anyway is ignored. Once "abc" is
    // required, a request without a token gets 499 and one with "abd" gets 498.
    if (service.token.empty() || token == service.token) return operation(call, service);
    return token.empty() ? Failure(499, "Token Required") : Failure(498, "Invalid Token");
  });
}

}  // namespace ovra::standin
