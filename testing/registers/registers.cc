/*
 * Answers requests for several public registers from data that a test puts in memory. The
 * constructor ties each route to a handler, and the handlers read the one guarded state that the
 * adding and setting methods fill, so data may be added between requests. The farm map and the
 * area statistics are found by a property key of four parts joined by hyphens, which must equal
 * the test's key as text.
 */
#include "testing/registers/registers.h"

#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

// Part of both the company route and the address given to the settings, so the two must change
// together.
constexpr char kCompaniesRoot[] = "/enhetsregisteret/api";

http::Response Answer(const Value& body) { return http::JsonResponse(200, ToJson(body).value()); }

// An ArcGIS server answers its failures with status 200.
http::Response ArcGisError(int code, std::string_view message) {
  return Answer(ValueMap{{"error", ValueMap{{"code", code}, {"message", message}}}});
}

// Writes the total both as the sum of the distribution and as the parcel's area. The areas by
// legend code are passed on as they are and need not add up to it: a total of 10 with codes of 7
// and 2 still answers 10.
Value ParcelList(const std::vector<ParcelAreas>& parcels) {
  ValueList list;
  for (const ParcelAreas& parcel : parcels) {
    ValueList types;
    for (const auto& [code, area] : parcel.by_legend_code) {
      types.push_back(ValueMap{{"legendCode", code}, {"area", area}});
    }
    const ValueMap distribution = {
        {"areaTypeList", types}, {"sumArea", parcel.total}, {"layerName", "AR5"}};
    list.push_back(ValueMap{{"areaDistributionList", distribution}, {"parcelArea", parcel.total}});
  }
  return list;
}

}  // namespace

Registers::Registers() {
  server_.Route(Sprintf("GET %s/enheter/{number}", kCompaniesRoot),
                [this](const Call& call) { return GetCompany(call); });
  server_.Route("GET /api/klass/v1/classifications/131/codes.json",
                [this](const Call& call) { return ListMunicipalities(call); });
  // The token is checked in the handler and not here, since a missing and a wrong one get
  // different ArcGIS errors.
  server_.Route(
      "GET /arcgis/rest/services/Geomap_UTM33_EUREF89/GeomapMatrikkelEier/MapServer/8/query",
      [this](const Call& call) { return QueryParcels(call); });
  server_.Route("GET /backend/gk_ws/search_property_request/{komm}/{gnr}/{bnr}/{fnr}",
                [this](const Call& call) { return SearchFarmMap(call); });
  server_.Route("GET /gardskart_ws_04/gpiareastat",
                [this](const Call& call) { return GetAreas(call); });
  // Differs from the first version only in demanding the token; the answer behind it is the same.
  server_.Route("GET /gardskart_ws_04/gpiareastat/v2", [this](const Call& call) {
    if (call.QueryParameters().Get("token") != kToken) return http::TextResponse(401, "no token");
    return GetAreas(call);
  });
}

void Registers::Configure(Settings& settings) const {
  settings.Registers.AreaStatistics = server_.url();
  settings.Registers.Cadastre = server_.url();
  // This address already holds the root path, so its user adds only "/enheter/" and the number.
  // The other settings name the server alone, and their users must add the whole path of the
  // route.
  settings.Registers.Companies = server_.url() + kCompaniesRoot;
  settings.Registers.FarmMap = server_.url();
  settings.Registers.MunicipalitiesHost = server_.host();
}

void Registers::AddCompany(const std::string& org_num, const std::string& name) {
  // A company added again under the same number replaces the earlier one. Only the number and the
  // name vary; the form and the address are the same for all.
  state_.Lock()->companies[org_num] = ValueMap{
      {"organisasjonsnummer", org_num},
      {"navn", name},
      {"organisasjonsform", ValueMap{{"kode", "AS"}, {"beskrivelse", "Aksjeselskap"}}},
      {"forretningsadresse",
       ValueMap{
           {"adresse", TextList{"Skogveien 1"}}, {"postnummer", "2406"}, {"poststed", "ELVERUM"}}},
  };
}

void Registers::AddMunicipality(const std::string& code, const std::string& name) {
  // Appended without a look at the code, so adding a code twice lists it twice, in the order
  // added.
  state_.Lock()->municipalities.push_back(ValueMap{
      {"code", code},
      {"parentCode", nullptr},
      {"level", "1"},
      {"name", name},
      {"shortName", ""},
      {"presentationName", ""},
      {"validFromInRequestedRange", "2020-01-01"},
      {"validToInRequestedRange", nullptr},
      {"notes", ""},
  });
}

void Registers::AddParcel(Parcel parcel) {
  // emplace leaves a key that is already there alone, so a value from the test wins over these
  // defaults.
  parcel.attributes.emplace("eierforhold", "Hjemmelshaver");
  parcel.attributes.emplace("matrikkeltype", "Grunneiendom");
  state_.Lock()->parcels.push_back(std::move(parcel));
}

void Registers::AddFarmMapParcel(const std::string& property, Parcel parcel) {
  state_.Lock()->farm_map[property].push_back(std::move(parcel));
}

void Registers::SetAreas(const std::string& property, PropertyKind kind,
                         const std::vector<ParcelAreas>& parcels) {
  const Value entry = ValueMap{{"propertyParcelList", ParcelList(parcels)}};
  ValueList farms;
  Value answer;
  // A farm's parcels go into the property list. For another property they go under a key of their
  // own, while the farm part is still sent with an empty list, so a client must look at both to
  // tell the forms apart.
  if (kind == PropertyKind::kFarm) {
    farms.push_back(entry);
  } else {
    answer.Set("nonfarmPropertyConfirmation", entry);
  }
  answer.Set("farmPropertyConfirmation", ValueMap{{"propertyList", farms}});
  // Replaces the whole answer for the property, so a later call may also turn a farm into another
  // kind.
  state_.Lock()->areas[property] = std::move(answer);
}

http::Response Registers::GetCompany(const Call& call) const {
  // The lock is held until the answer has been written out, since the iterator points into the
  // shared map.
  const auto state = state_.Lock();
  const auto company = state->companies.find(call.Param("number"));
  return company == state->companies.end() ? http::Response{.status = 404}
                                           : Answer(company->second);
}

http::Response Registers::ListMunicipalities(const Call& call) const {
  // Only the presence of the date is checked; it does not narrow the list.
  if (!call.QueryParameters().Has("from")) return http::TextResponse(400, "from is required");
  return Answer(ValueMap{{"codes", state_.Lock()->municipalities}});
}

http::Response Registers::QueryParcels(const Call& call) const {
  const http::Query query = call.QueryParameters();
  // Both token errors go out with status 200, so a client sees them only by reading the body.
  if (!query.Has("token")) return ArcGisError(499, "Token Required");
  if (query.Get("token") != kToken) return ArcGisError(498, "Invalid Token");

  ValueList features;
  const auto state = state_.Lock();
  for (const Parcel& parcel : state->parcels) {
    const Result<bool> selected = parcel.IsSelectedBy(query);
    // The first parcel that cannot be tested turns the whole answer into an error, and the
    // features gathered so far are dropped.
    if (!selected) return ArcGisError(400, selected.error().text());
    if (*selected) features.push_back(parcel.ToFeature(query));
  }
  return Answer(ValueMap{{"geometryType", "esriGeometryPolygon"},
                         {"spatialReference", ValueMap{{"wkid", 25833}, {"latestWkid", 25833}}},
                         {"features", std::move(features)}});
}

http::Response Registers::SearchFarmMap(const Call& call) const {
  // The path parts 3420, 12, 3 and 0 give "3420-12-3-0", the key under which the parcel must have
  // been added.
  const std::string property = text::Join(
      {call.Param("komm"), call.Param("gnr"), call.Param("bnr"), call.Param("fnr")}, "-");
  const auto state = state_.Lock();
  const auto parcels = state->farm_map.find(property);
  if (parcels == state->farm_map.end()) {
    // An unknown property is an answer with status 200 and a null document, not a 404.
    return Answer(ValueMap{{"responseStatus", "NOT_FOUND"}, {"jsonMapDoc", nullptr}});
  }
  ValueList features;
  for (const Parcel& parcel : parcels->second) {
    // GeoJSON nests a polygon's coordinates as ArcGIS nests its rings, a list of closed rings, so
    // they are used unchanged.
    const ValueMap polygon = {{"type", "Polygon"},
                              {"coordinates", parcel.ToFeature().Get("geometry").Get("rings")}};
    features.push_back(
        ValueMap{{"type", "Feature"}, {"geometry", polygon}, {"properties", parcel.attributes}});
  }
  const Value document = ValueMap{{"type", "FeatureCollection"}, {"features", features}};
  // The document is turned into text first and sent as a string within the JSON, so a client has
  // to parse twice. The srid is only a label: no coordinates are converted to it.
  return Answer(ValueMap{
      {"responseStatus", "OK"}, {"jsonMapDoc", ToJson(document).value()}, {"srid", 25832}});
}

http::Response Registers::GetAreas(const Call& call) const {
  const http::Query query = call.QueryParameters();
  const std::string property =
      text::Join({query.Get("komm"), query.Get("gnr"), query.Get("bnr"), query.Get("fnr")}, "-");
  const auto state = state_.Lock();
  const auto areas = state->areas.find(property);
  if (areas != state->areas.end()) return Answer(areas->second);
  // An unknown property gets the farm form with no farms in it, without the key that a known
  // property of the other kind has.
  return Answer(ValueMap{{"farmPropertyConfirmation", ValueMap{{"propertyList", ValueList{}}}}});
}

}  // namespace ovra::standin
