/*
 * Finds the parcels of a property with queries to a layer of owner parcels. The first asks which
 * main holding the property belongs to; the next fetches that holding's parcels, or the property's
 * own if there is no holding or its query brings nothing. OwnerLayer builds the URLs, fetches
 * through the cache and reads the answers, while the functions after it decide whose result or
 * error the caller gets. A failed lookup of the holding does not end the search, but its error is
 * kept for the case that no parcels turn up.
 */
#include "services/propertyinfo/cadastre_parcels.h"

#include "base/cache/request_handler.h"
#include "base/error/kinds.h"
#include "base/jsonrequest/json_request.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/timer.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "services/matrikkel/request.h"
#include "services/propertyinfo/boundary_symbol.h"
#include "services/propertyinfo/stored_request.h"

namespace ovra::propertyinfo {
namespace {

using Boundaries = std::vector<PropertyBoundary>;
using model::GBNR;

constexpr char kMainHoldingQuery[] =
    "returnGeometry=false&outSR=25833&f=json"
    "&outFields=hovedbruk_kommunenr,hovedbruk_gardsnr,hovedbruk_bruksnr,hovedbruk_festenr";
constexpr char kParcelQuery[] =
    "returnGeometry=true&outSR=25833&f=json&outFields=kommunenr,gardsnr,bruksnr,festenr";

// Each of the two queries fills its half.
struct ParcelAttributes {
  // Text here, but a number in MainKommunenr. The filters follow this: a value compared with
  // kommunenr is quoted, one compared with hovedbruk_kommunenr is not.
  std::string Kommunenr;
  // These three are read as doubles and cut to whole numbers in ToBoundary.
  double Gardsnr = 0;
  double Bruksnr = 0;
  double Festenr = 0;
  int64_t MainKommunenr = 0;
  int64_t MainGardsnr = 0;
  int64_t MainBruksnr = 0;
  std::optional<int64_t> MainFestenr;
};
RECORD(ParcelAttributes) = {
    FIELD(Kommunenr, "kommunenr"),
    FIELD(Gardsnr, "gardsnr"),
    FIELD(Bruksnr, "bruksnr"),
    FIELD(Festenr, "festenr"),
    FIELD(MainKommunenr, "hovedbruk_kommunenr"),
    FIELD(MainGardsnr, "hovedbruk_gardsnr"),
    FIELD(MainBruksnr, "hovedbruk_bruksnr"),
    FIELD(MainFestenr, "hovedbruk_festenr"),
};

struct Parcel {
  ParcelAttributes Attributes;
  geometry::PolygonGeometry Geometry;
};
RECORD(Parcel) = {FIELD(Attributes, "attributes"), FIELD(Geometry, "geometry")};

struct ServiceError {
  int64_t Code = 0;
  std::string Message;
  Value Details;
};
RECORD(ServiceError) = {FIELD(Code, "code"), FIELD(Message, "message"), FIELD(Details, "details")};

struct LayerAnswer {
  std::vector<Parcel> Features;
  std::optional<ServiceError> Error;  // It comes with status 200.
  Status Content;                     // Fails for an answer without a body: it says nothing.
};
RECORD(LayerAnswer) = {FIELD(Features, "features"), FIELD(Error, "error")};

Error ToError(const ServiceError& error) {
  return Errorf("geodata API error %d: %s", error.Code, error.Message);
}

// Only the filter is escaped, as it holds spaces, quotes and equals signs; `query` must already be
// in URL form. The token is left out, because this URL also serves as the cache key.
Result<std::string> QueryUrl(std::string_view query, std::string_view filter, int max_records) {
  ASSIGN_OR_RETURN(const std::string base_url, GetSettings().Registers.Cadastre.Require());
  return Sprintf("%s%s?spatialRel=esriSpatialRelIntersects&%s&where=%s&resultRecordCount=%d",
                 base_url, matrikkel::kOwnerLayerQueryPath, query, http::QueryEscape(filter),
                 max_records);
}

// Each quote inside the number is doubled, as SQL demands, so that it cannot end the literal
// early.
std::string QuotedMunicipality(const GBNR& property) {
  return "'" + text::ReplaceAll(matrikkel::PadMunicipalityNumber(property.Knr), "'", "''") + "'";
}

// Numbers that are 0 or unset are left out, which widens the search. With Gnr 12, Bnr 3 and no Fnr
// the filter ends in " and gardsnr=12 and bruksnr=3". An unset Fnr compares as less than 0, so it
// is not dereferenced.
std::string MainParcelFilter(const GBNR& property) {
  std::string filter =
      "eierforhold='Hjemmelshaver' and matrikkeltype='Grunneiendom' and hovedteig=1"
      " and kommunenr=" +
      QuotedMunicipality(property);
  if (property.Gnr > 0) filter += Sprintf(" and gardsnr=%v", property.Gnr);
  if (property.Bnr > 0) filter += Sprintf(" and bruksnr=%v", property.Bnr);
  if (property.Fnr > 0) filter += Sprintf(" and festenr=%v", *property.Fnr);
  return filter;
}

PropertyBoundary ToBoundary(Parcel parcel) {
  // This refers into `parcel`, which is still intact after the move below, since only its geometry
  // is moved from.
  const ParcelAttributes& number = parcel.Attributes;
  PropertyBoundary boundary{
      .Geometry = std::move(parcel.Geometry),
      .Attributes = {.Bnr = TruncateToInt64(number.Bruksnr),
                     .Gnr = TruncateToInt64(number.Gardsnr),
                     .IsFarm = true,
                     .IsValid = true,
                     .MunicipalityNr = text::ParseInt(number.Kommunenr).value_or(0)},
      .Symbol = PropertyBoundarySymbol()};
  // Must agree with the outSR in kParcelQuery, or the coordinates would be read in the wrong
  // system.
  boundary.Geometry.SpatialReference = {.Wkid = geometry::kWkid25833};
  // A 0 means that the parcel has no such number, and leaving the field unset keeps it out of the
  // record.
  if (number.Festenr != 0) boundary.Attributes.Fnr = TruncateToInt64(number.Festenr);
  return boundary;
}

// Holds references only, so the context, the client and the token's result must outlive it.
class OwnerLayer {
 public:
  OwnerLayer(const Context& ctx, http::InternetClient& client, const Result<std::string>& token)
      : ctx_(ctx), client_(client), token_(token) {}

  // None for a property that belongs to no main holding. Its municipality is always a plain number.
  Result<std::optional<GBNR>> MainHoldingOf(const GBNR& property) const {
    log::Debugf("Looking for hovedbruk - kommune: '%s', gnr: %d, bnr: %d",
                matrikkel::PadMunicipalityNumber(property.Knr), property.Gnr, property.Bnr);
    ASSIGN_OR_RETURN(const std::string url,
                     QueryUrl(kMainHoldingQuery, MainParcelFilter(property), 1));
    log::Debugf("Hovedbruk query: %v", url);
    ASSIGN_OR_RETURN(const LayerAnswer answer, Ask(url));
    if (answer.Error) return ToError(*answer.Error);
    // Nothing to be found is no failure of the service.
    if (answer.Features.empty()) {
      // An error of its own kind, unlike the nullopt below: here the property was not found at
      // all, there it was found but names no main holding.
      return NewEmptyResult(Sprintf("no features found for GBNR %v", property));
    }

    const ParcelAttributes& of = answer.Features.front().Attributes;
    // A number missing from the answer keeps its default of 0, so one of the three being 0 is
    // enough to count as no holding.
    if (of.MainKommunenr <= 0 || of.MainGardsnr <= 0 || of.MainBruksnr <= 0) return std::nullopt;
    return GBNR{std::to_string(of.MainKommunenr), of.MainGardsnr, of.MainBruksnr, of.MainFestenr};
  }

  // The municipality goes unquoted because the field is numeric; it needs no escaping, as
  // MainHoldingOf made it from an integer. The holding's Fnr is not part of the filter.
  Result<Boundaries> ParcelsOfMainHolding(const GBNR& holding) const {
    return Parcels(
        holding, Sprintf("hovedbruk_kommunenr=%s and hovedbruk_gardsnr=%d and hovedbruk_bruksnr=%d",
                         matrikkel::PadMunicipalityNumber(holding.Knr), holding.Gnr, holding.Bnr));
  }

  // Unlike MainParcelFilter, this compares Gnr and Bnr even when they are 0, ignores Fnr and is
  // not confined to the main parcel.
  Result<Boundaries> ParcelsOf(const GBNR& property) const {
    return Parcels(property, Sprintf("kommunenr=%s and gardsnr=%d and bruksnr=%d",
                                     QuotedMunicipality(property), property.Gnr, property.Bnr));
  }

 private:
  Result<Boundaries> Parcels(const GBNR& property, std::string_view filter) const {
    ASSIGN_OR_RETURN(const std::string url, QueryUrl(kParcelQuery, filter, 5000));
    log::Debugf("Querying for all geometries with GBNR %v: %v", property, url);
    ASSIGN_OR_RETURN(LayerAnswer answer, Ask(url));
    if (answer.Error) {
      log::Warnf("Geodata API error: code=%d, message=%s, details=%v", answer.Error->Code,
                 answer.Error->Message, answer.Error->Details);
      return ToError(*answer.Error);
    }
    log::Debugf("Geodata Layer 8 query got %v results for GBNR %v", answer.Features.size(),
                property);
    Boundaries boundaries;
    for (Parcel& parcel : answer.Features) boundaries.push_back(ToBoundary(std::move(parcel)));
    return boundaries;
  }

  // Without a token, a stored answer that is missing, empty or an error yields the token's error,
  // since that is why the service could not be asked. With one, an answer that carries an Error
  // still comes back as a success, so callers must check that field.
  Result<LayerAnswer> Ask(const std::string& url) const {
    if (!token_) {
      Result<LayerAnswer> stored = Get(url, cache::kCacheOnly);
      if (!stored || stored->Error || !stored->Content) return token_.error();
      return stored;
    }
    // To the proxy an error or an empty body is an answer like any other, which it would repeat
    // for a week.
    Result<LayerAnswer> answer = Get(url, cache::kCacheThenWeb);
    // Fetches anew at most once, past the stored copy. A failed exchange or a status other than
    // 200 is not tried again here, because `answer` then holds no value.
    if (answer && (answer->Error || !answer->Content)) {
      answer = Get(url, cache::kReadWebUpdateCache);
    }
    if (answer && !answer->Content) {
      log::Warnf("Geodata answered %v without content", url);
      return answer->Content.error();
    }
    return answer;
  }

  // The answer is stored under the URL without its token, so that it outlives the token.
  Result<LayerAnswer> Get(const std::string& url, cache::CollectionMode mode) const {
    // Checked before the token is added, so the message shows the URL without it.
    RETURN_IF_ERROR(http::ParseUrl(url), "unable to build request for %s", url);
    // Without a token the bare URL is sent, and Ask then allows only the cache to answer.
    http::Request request =
        StoredForAWeek(ctx_, token_ ? url + "&token=" + http::QueryEscape(*token_) : url, mode);
    request.headers.Set(cache::kCacheKeyHeader, url);

    const task::Timer timer = task::NewTimerf("Geodata API request %v with cache key %s", url, url);
    const Result<http::Response> response = client_.Do(std::move(request));
    timer.InformIfMoreThan(10ms);
    RETURN_IF_ERROR(response);
    if (response->status != 200) {
      return Errorf("unexpected status %d from %s: %s", response->status, url, response->body);
    }
    // An empty body is noted in the answer and not returned as an error at once, so that Ask can
    // tell it from other failures and fetch again. Content is no field of the record, so decoding
    // leaves it alone.
    LayerAnswer answer{.Content = jsonrequest::RequireContent(
                           response->body, {"Matrikkelkartet svarte uten innhold",
                                            "The cadastre map answered without content"})};
    RETURN_IF_ERROR(jsonrequest::UnmarshalBody(*response, answer));
    return answer;
  }

  const Context& ctx_;
  http::InternetClient& client_;
  const Result<std::string>& token_;
};

// Falls back on the property's own parcels. An error of the first query outranks an empty second.
Result<Boundaries> ThroughMainHolding(const OwnerLayer& layer, const GBNR& holding,
                                      const GBNR& property) {
  log::Debugf("Found mainHolding %v for input GBNR %v", holding, property);
  Result<Boundaries> all = layer.ParcelsOfMainHolding(holding);
  if (all && !all->empty()) return all;
  if (all) {
    log::Debugf("No hovedbruk geometries found for GBNR %v, retrying with original GBNR %v",
                holding, property);
  } else {
    log::Warnf("Unable to get geometries for GBNR %v: %v", holding, all.error());
    log::Debugf(
        "Retrying Geodata geometry lookup with original GBNR %v after hovedbruk lookup failed",
        property);
  }

  Result<Boundaries> own = layer.ParcelsOf(property);
  if (!own) {
    log::Warnf("Unable to get direct geometries for original GBNR %v: %v", property, own.error());
  }
  // If the holding's query succeeded but was empty, the second result stands, even as an error. If
  // it failed, the second counts only when it has parcels: after a status 500, two own parcels are
  // returned, but with none the caller gets the error about the 500.
  if (all || (own && !own->empty())) return own;
  if (own) {
    log::Debugf(
        "Direct Geodata fallback returned no geometries for original GBNR %v after hovedbruk "
        "lookup failed",
        property);
  }
  return all;
}

Result<Boundaries> Directly(const OwnerLayer& layer, const GBNR& property) {
  Result<Boundaries> own = layer.ParcelsOf(property);
  if (!own) log::Warnf("Unable to get geometries for GBNR %v: %v", property, own.error());
  return own;
}

}  // namespace

Result<Boundaries> CadastreBoundaries(const Context& ctx, http::InternetClient& client,
                                      const Result<std::string>& token, const GBNR& property) {
  const OwnerLayer layer(ctx, client, token);
  const Result<std::optional<GBNR>> lookup = layer.MainHoldingOf(property);
  if (!lookup) {
    log::Warnf("Unable to get main holding from Geodata for %v, trying direct geometry: %v",
               property, lookup.error());
  }
  // A failed lookup is treated like a property without a holding; `lookup` itself is kept for its
  // error.
  const std::optional<GBNR> holding = lookup.value_or(std::nullopt);
  ASSIGN_OR_RETURN(Boundaries found, holding ? ThroughMainHolding(layer, *holding, property)
                                             : Directly(layer, property));
  if (found.empty()) {
    log::Debugf("No geometries found for GBNR %v", holding.value_or(property));
    // An empty list is a success only if the lookup succeeded. For a property the layer does not
    // know, both queries find nothing and the caller gets the lookup's "no features found" error;
    // for a known one without a holding or parcels, it gets an empty list.
    RETURN_IF_ERROR(lookup);
  }
  return found;
}

}  // namespace ovra::propertyinfo
