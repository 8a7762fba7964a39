#include "services/matrikkel/request.h"

#include "base/http/url.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "geo/geometry/records.h"

namespace ovra::matrikkel {
namespace {

constexpr char kFixedParameters[] =
    "?spatialRel=esriSpatialRelIntersects&returnGeometry=true&outSR=25833&f=json";

// The last three tell one owner from another, and one parcel of an owner from the next, when the
// parcels are merged into hits.
constexpr char kBasicFields[] =
    "kommunenr,kommunenavn,gardsnr,bruksnr,bruksnavn,eierfornavn,eieretternavn,adresse,festenr,"
    "eierfodselsdato,eiernavn,eierpostadresse,teigid";

bool HasPoint(const MatrikkelRequest& request) { return request.X != 0 && request.Y != 0; }

std::string OutFields(const MatrikkelRequest& request) {
  if (!request.ReturnFields) return "*";
  std::string fields;
  for (const std::string& name : *request.ReturnFields) fields += http::QueryEscape(name) + ",";
  return fields + kBasicFields;
}

std::string Literal(std::string_view value) { return text::ReplaceAll(value, "'", "''"); }

// The cadastre compares with regard to case, and holds names in title case.
std::string NameLiteral(std::string_view name) { return Literal(text::TitleStringNO(name)); }

// With `blank_names` the owner's names searched for are left blank in their clauses, for logs.
std::string Filter(const MatrikkelRequest& request, bool blank_names) {
  const auto name = [&](std::string_view given) {
    return blank_names ? std::string() : NameLiteral(given);
  };
  std::string filter = "eierforhold='Hjemmelshaver' and matrikkeltype='Grunneiendom'";
  if (!request.KomNr.empty()) {
    filter += Sprintf(" and kommunenr='%v'", Literal(PadMunicipalityNumber(request.KomNr)));
  } else if (!request.KomNavn.empty()) {
    filter += Sprintf(" and kommunenavn='%v'", NameLiteral(request.KomNavn));
  }
  if (request.Gnr > 0) filter += Sprintf(" and gardsnr=%v", request.Gnr);
  if (request.Bnr > 0) filter += Sprintf(" and bruksnr=%v", request.Bnr);
  if (!request.Name.empty()) filter += Sprintf(" and eiernavn='%v'", name(request.Name));
  if (!request.FirstName.empty()) {
    filter += Sprintf(" and eierfornavn like '%v%%'", name(request.FirstName));
  }
  if (!request.LastName.empty()) {
    filter += Sprintf(" and eieretternavn like '%v%%'", name(request.LastName));
  }
  return filter;
}

Result<std::string> Url(const MatrikkelRequest& request, bool blank_names) {
  ASSIGN_OR_RETURN(const std::string base_url, GetSettings().Registers.Cadastre.Require());
  std::string url =
      base_url + kOwnerLayerQueryPath + kFixedParameters + "&outFields=" + OutFields(request);
  if (HasPoint(request)) {
    const geometry::PointGeometry point{request.X, request.Y, {.Wkid = geometry::kWkid25833}};
    ASSIGN_OR_RETURN(const std::string json, ToJson(point));
    url +=
        Sprintf("&geometry=%v&geometryType=esriGeometryPoint&inSR=25833", http::QueryEscape(json));
  }
  return url + "&where=" + http::QueryEscape(Filter(request, blank_names)) +
         "&resultRecordCount=50";
}

}  // namespace

Result<std::string> QueryUrl(const MatrikkelRequest& request) { return Url(request, false); }

Result<std::string> LoggedQueryUrl(const MatrikkelRequest& request) { return Url(request, true); }

Status MatrikkelRequest::IsValid() const {
  if (ClientId.empty()) return Errorf("missing clientid");
  if (Email.empty()) return Errorf("missing email");
  if (GdoAccount.empty()) return Errorf("missing gdoaccount");
  const bool has_property = !KomNr.empty() && Gnr > 0 && Bnr > 0;
  const bool has_name = !FirstName.empty() || !LastName.empty() || !Name.empty();
  if (HasPoint(*this) || has_property || has_name) return {};
  return Errorf("gbnr, geometry or name must be provided");
}

std::string PadMunicipalityNumber(std::string number) {
  return number.size() == 3 ? "0" + number : std::move(number);
}

}  // namespace ovra::matrikkel
