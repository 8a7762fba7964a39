/*
 * Turns a point on the map into a list of stands, at most one for each layer. NewStandIdentify
 * picks the layers, configured or built in, and Do walks them in order: Query fetches the first
 * hit in the way the layer type calls for, and addNewResult reads it through the attribute names
 * in the layer's config. Species shares and volume are then adjusted by the layer's volume type. A
 * layer without an answer is passed over, so the others still count. The stands gather in
 * results_, which is not emptied between calls, so use a new Identify for each lookup.
 */
#include "planner/stand/stand.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/text/parse.h"
#include "org/companies/registry.h"

namespace ovra::planner::stand {
namespace {

// The layer types decide in Query where a hit comes from and whether the network is needed.
constexpr char kVector[] = "vector";
constexpr char kFeature[] = "feature";
constexpr char kHogstklasse[] = "hogstklasse";

// The flood fill reads the stand map at half a metre a pixel, 1 km around the point. The traced
// outline runs through the pixels just outside the stand, so a coarser map makes every stand larger
// than it is, and its volumes with it.
constexpr double kFloodFillMargin = 1000;
// The window is 2 x 1000 m wide, and 2000 m / 4000 pixels = 0.5 m a pixel, so a change of the
// margin needs a matching change here.
constexpr int kFloodFillImageSize = 4000;

// The tables below fill these fields by position, and as the fields share one type, a swapped pair
// would still compile. An empty name means that the layer gives no such attribute. A name that
// starts with "s/" is a rewrite in the form s/attribute/pattern/replacement/.
struct BuiltIn {
  const char* identifier;  // After the company prefix, for the stand-data layer.
  const char* layer_type;
  const char* total_volume_type;
  const char* title;
  const char* bonitet;
  const char* teig;
  const char* stand;
  const char* hogstklasse;
  const char* alder;
  const char* gran;
  const char* furu;
  const char* lauv;
  const char* treslag;
  const char* total_volume;
};

// clang-format off
constexpr BuiltIn kUmBestand = {
    "umbestand", kVector, "customerdb", "Best: {{best_nr}}, hk: {{hogstklasse}}, vol: {{volumtot}}",
    "bonitet", "", "best_nr", "hogstklasse", "alder", "volumpros_g", "volumpros_f", "volumpros_l",
    "", "volumtot"};
// The triple braces insert the values without the HTML escaping that mustache does for double
// ones.
constexpr BuiltIn kVtStand = {
    "VTStand", kFeature, "customerdb", "{{{presentasj}}} {{{bontresl}}}{{{bon}}}",
    "bon", "teig", "presentasj", "hkl", "alder", "volpros_g", "volpros_f", "volpros_l",
    "", "voltot"};
// With "TeigBestNr" as "12-7" the two rewrites give 12 for the teig and 7 for the stand. The share
// names are empty because ApplyVolumeRules works the shares out for "sr16cut", where it replaces
// the total as well.
constexpr BuiltIn kHogstklasser = {
    "Hogstklasser", kHogstklasse, "sr16cut", "B {{Stand}}",
    "s/BonitetBeskrivelse/Bonitet (\\d+)/$1/", "s/TeigBestNr/(\\d+)-(\\d+)/$1/",
    "s/TeigBestNr/(\\d+)-(\\d+)/$2/", "Hogstklasse", "AlderKorr", "", "", "", "", "volumtot"};
// The species comes as a text, so no share names are given; ApplyVolumeRules turns the text into a
// share.
constexpr BuiltIn kSr16 = {
    "SR16OQ", kVector, "sr16raw", "{{trslgtxt}}",
    "bonitet", "", "", "", "", "", "", "", "trslgtxt", "volum_med_bark"};
// clang-format on

pb::ConfigMapIdentifyConfig ConfigOf(const BuiltIn& entry, std::string_view prefix = "") {
  // The prefix goes in front of the identifier alone; with the default empty one the table's name
  // is used as it stands.
  pb::ConfigMapIdentifyConfig config;
  config.set_identifier(std::string(prefix) + entry.identifier);
  config.set_layertype(entry.layer_type);
  config.set_totalvolumetype(entry.total_volume_type);
  config.set_titlesourcetemplate(entry.title);
  config.set_bonitetsourcefield(entry.bonitet);
  config.set_teignrsourcefield(entry.teig);
  config.set_standnrsourcefield(entry.stand);
  config.set_hogstklassesourcefield(entry.hogstklasse);
  config.set_aldersourcefield(entry.alder);
  config.set_percgransourcefield(entry.gran);
  config.set_percfurusourcefield(entry.furu);
  config.set_perclauvsourcefield(entry.lauv);
  config.set_treslagsourcefield(entry.treslag);
  config.set_totalvolumesourcefield(entry.total_volume);
  return config;
}

// An integer attribute; one that is not an integer is logged and counts as 0.
int64_t IntOf(const agsidentify::AgsIdentifyResult& hit, const std::string& field) {
  if (field.empty()) return 0;
  if (!field.starts_with("s/")) return hit.IntAttr(field);
  const std::string text = hit.GetStringAttr(field);
  const Result<int64_t> number = text::ParseInt(text);
  // An empty text counts as 0 without a warning; a text such as "abc" is logged and also gives 0.
  if (!number && !text.empty()) log::Warnf("Unable to parse %v as int: %v", text, number.error());
  return number.value_or(0);
}

// A number that is none ("NaN", "inf", as exports write a missing one) counts as 0: it would
// make the whole answer unwritable as JSON.
double FiniteOrZero(double number) { return std::isfinite(number) ? number : 0; }

double NumberOf(const agsidentify::AgsIdentifyResult& hit, const std::string& field) {
  if (field.empty()) return 0;
  if (!field.starts_with("s/")) return FiniteOrZero(hit.FloatAttr(field));
  // ParseFiniteDouble refuses NaN and infinity, so a rewrite keeps the same promise as the plain
  // attribute above.
  return text::ParseFiniteDouble(hit.GetStringAttr(field)).value_or(0);
}

std::string TextOf(const agsidentify::AgsIdentifyResult& hit, const std::string& field) {
  return field.empty() ? "" : hit.GetStringAttr(field);
}

void ApplyVolumeRules(const pb::ConfigMapIdentifyConfig& layer,
                      const agsidentify::AgsIdentifyResult& hit, StandResult& stand) {
  // Here the total stays as read and the dominant species counts as 100 per cent. With another
  // text the shares are left as they were.
  if (layer.totalvolumetype() == "sr16raw") {
    const std::string species = TextOf(hit, layer.treslagsourcefield());
    if (species == "furudominert") stand.PercFuru = 100;
    if (species == "grandominert") stand.PercGran = 100;
    if (species == "lauvdominert") stand.PercLauv = 100;
  } else if (layer.totalvolumetype() == "sr16cut") {
    const double gran = FiniteOrZero(hit.FloatAttr("grandominert"));
    const double furu = FiniteOrZero(hit.FloatAttr("furudominert"));
    const double lauv = FiniteOrZero(hit.FloatAttr("lauvdominert"));
    // The sum replaces the total read from the config's field. Volumes of 120, 60 and 20 give 200
    // in all and shares of 60, 30 and 10 per cent.
    stand.TotalVolume = gran + furu + lauv;
    // With a sum of 0 the divisions would give NaN, which JSON cannot hold, so the shares keep
    // what they had.
    if (stand.TotalVolume > 0) {
      stand.PercGran = gran / stand.TotalVolume * 100;
      stand.PercFuru = furu / stand.TotalVolume * 100;
      stand.PercLauv = lauv / stand.TotalVolume * 100;
    }
  }
}

}  // namespace

std::vector<pb::ConfigMapIdentifyConfig> getHardCodedConfigForOrgNum(std::string_view org_num) {
  const std::string& ulvmark = companies::Ulvmark().orgnum();
  // Without the first test, an empty number would match a company registered with an empty one.
  if (!org_num.empty() && org_num == ulvmark) {
    return {ConfigOf(kUmBestand), ConfigOf(kHogstklasser), ConfigOf(kSr16)};
  }
  if (companies::HasStandFata(org_num)) {
    return {ConfigOf(kVtStand, companies::PrefixForOrgNum(org_num)), ConfigOf(kHogstklasser),
            ConfigOf(kSr16)};
  }
  // This is a keyword in place of an organisation number; it selects one layer and avoids the
  // flood fill.
  if (org_num == "sr16") return {ConfigOf(kSr16)};
  return {ConfigOf(kHogstklasser), ConfigOf(kSr16)};
}

Result<std::unique_ptr<Identify>> NewStandIdentify(
    std::string_view org_num, std::shared_ptr<http::InternetClient> client,
    std::vector<pb::ConfigMapIdentifyConfig> configured, const IdentifyHandler& handler,
    std::shared_ptr<floodfill::AdditionalAttributesAdder> volumes) {
  // A configured list replaces the built-in one entirely; the two are not merged.
  if (configured.empty()) configured = getHardCodedConfigForOrgNum(org_num);
  if (configured.empty()) return Errorf("no config for %v", org_num);
  return std::make_unique<Identify>(std::move(configured), handler, std::move(client),
                                    std::move(volumes));
}

// An error means that the lookup failed, an empty optional that the layer was skipped or has no
// usable hit. Do logs the first and passes over both.
Result<std::optional<agsidentify::AgsIdentifyResult>> Identify::Query(
    const pb::ConfigMapIdentifyConfig& layer, bool online) const {
  const std::string& type = layer.layertype();
  std::optional<agsidentify::AgsIdentifyResponse> response;
  if (type == kVector) {
    if (!online) {
      log::Debugf("Skipping vector layer %v since it requires online", layer.identifier());
      return std::nullopt;
    }
    ASSIGN_OR_RETURN(response,
                     handler_.PerformSingleOvraGisVectorLayerIdentify(layer.identifier()));
  } else if (type == kFeature) {
    // Asked both online and offline, since the feature databases are local.
    ASSIGN_OR_RETURN(response, handler_.PerformFeatureDatabaseIdentify(layer.identifier()));
  } else if (type == kHogstklasse) {
    if (!online) {
      log::Debug("Skipping hogstklasse since it requires network");
      return std::nullopt;
    }
    const geometry::PointGeometry& point = handler_.Point();
    // The window is centred on the point and shares its coordinate system, EPSG:25833. The job
    // borrows the client and the adder from this object; client_ must not be null here.
    floodfill::FloodFillIdentify job{.ClickPoint = point,
                                     .Window = {.Xmax = point.X + kFloodFillMargin,
                                                .Xmin = point.X - kFloodFillMargin,
                                                .Ymax = point.Y + kFloodFillMargin,
                                                .Ymin = point.Y - kFloodFillMargin,
                                                .SpatialReference = {.Wkid = geometry::kWkid25833}},
                                     .ImageSize = kFloodFillImageSize,
                                     .WebClient = *client_,
                                     .AttributesAdder = volumes_.get()};
    Result<std::optional<agsidentify::AgsIdentifyResponse>> filled = job.Do();
    // A failure is logged here and becomes no hit, unlike the other types, whose errors go up to
    // Do. The next layer is tried in both cases.
    if (!filled) {
      log::Errorf("Unable to perform Hogstklasser query: %v", filled.error());
      return std::nullopt;
    }
    response = *std::move(filled);
  } else {
    log::Warnf("Identify for layer %v not implemented (%v)", layer.identifier(), type);
    return std::nullopt;
  }
  if (!response || response->Results.empty()) return std::nullopt;
  // Later hits are not tried when the first one has no geometry.
  const agsidentify::AgsIdentifyResult& first = response->Results.front();
  if (!first.Geometry) return std::nullopt;
  return first;
}

std::vector<StandResult> Identify::Do(bool online) {
  for (const pb::ConfigMapIdentifyConfig& layer : layers_) {
    Result<std::optional<agsidentify::AgsIdentifyResult>> hit = Query(layer, online);
    if (!hit) {
      log::Errorf("Unable to perform %v query: %v", layer.identifier(), hit.error());
      continue;
    }
    // The outer value says that the lookup worked, the inner one that it found a stand.
    if (*hit) addNewResult(layer, **hit);
  }
  return results_;
}

void Identify::addNewResult(const pb::ConfigMapIdentifyConfig& layer,
                            const agsidentify::AgsIdentifyResult& hit) {
  // Query lets no hit without a geometry through, but this method can also be called directly,
  // hence the area of 0 for such a hit.
  StandResult stand{.Attributes = hit.Attributes,
                    .Area = hit.Geometry ? hit.Geometry->Area().value_or(0) : 0,
                    .Bonitet = TextOf(hit, layer.bonitetsourcefield()),
                    .TeigNum = TextOf(hit, layer.teignrsourcefield()),
                    .StandNum = TextOf(hit, layer.standnrsourcefield()),
                    .Hogstklasse = IntOf(hit, layer.hogstklassesourcefield()),
                    .Alder = IntOf(hit, layer.aldersourcefield()),
                    .PercGran = NumberOf(hit, layer.percgransourcefield()),
                    .PercFuru = NumberOf(hit, layer.percfurusourcefield()),
                    .PercLauv = NumberOf(hit, layer.perclauvsourcefield()),
                    .TotalVolume = NumberOf(hit, layer.totalvolumesourcefield()),
                    .TotalVolumeType = layer.totalvolumetype(),
                    .LayerName = layer.identifier()};
  // A hit with several polygons is represented by its first, while Area is taken from
  // hit.Geometry. With no polygon, Geometry keeps its default.
  if (const geometry::PolygonGeometries polygons = hit.PolygonGeometries(); !polygons.empty()) {
    stand.Geometry = polygons.front();
  }

  // Names are looked up in the hit's attributes first, then in the stand's own fields.
  const Value contexts[] = {Value(hit.Attributes), ToValue(stand)};
  // The contexts hold the stand as it was read, before ApplyVolumeRules, so a title does not see
  // the adjusted shares or total.
  Result<std::string> title = mustache::Render(layer.titlesourcetemplate(), std::span(contexts));
  if (!title) log::Warnf("Unable to render the title of %v: %v", layer.identifier(), title.error());
  // A title that cannot be rendered becomes empty, and the stand is still returned.
  stand.Title = std::move(title).value_or("");
  // Has to come after the fields are read, because it overwrites some of them.
  ApplyVolumeRules(layer, hit, stand);
  results_.push_back(std::move(stand));
}

}  // namespace ovra::planner::stand
