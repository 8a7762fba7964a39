/*
 * Turns a timber purchase order and its harvest features into a filled, signed notice PDF.
 * CreateVernskogForHeadID runs the chain: it reads the order from local storage, downloads the
 * blank form, condenses the features with SummariseHarvest, looks up heights at their centres,
 * lets VernskogFields decide on texts and ticks, fills the form, adds signature and maps, and puts
 * the result in the pending documents. Order, template and filling are required, and a failure
 * there ends the build; features, heights and the signer's name may be missing. The three
 * remaining entry points hand over to the shared document functions, tied together by the same
 * kind, order id and file name.
 */
#include "planner/statutoryforms/vernskog.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "auth/user/user.h"
#include "base/cache/request_handler.h"
#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/text/strings.h"
#include "base/value/number.h"
#include "geo/geometry/geometry.h"
#include "model/collection/read_values.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/featurereads/featurereads.h"
#include "planner/localorders/slim_list.h"
#include "planner/orderdocs/stored_documents.h"
#include "rireroro/model/additional_fields.h"

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

// An exact, case-sensitive comparison with whole values; HasPart below is the one that looks
// inside a value.
bool Holds(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Whether a regeneration value, parts split at "|", has one of `parts`.
bool HasPart(const std::vector<std::string>& values,
             std::initializer_list<std::string_view> parts) {
  for (const std::string& value : values) {
    // One feature can name several methods: " Planting | Naturlig " splits into two parts, and the
    // trimming removes the blanks around each.
    for (std::string_view part : text::Split(value, "|")) {
      part = text::TrimSpace(part);
      // The part must match in full and in case, so "planting" ticks nothing.
      if (std::find(parts.begin(), parts.end(), part) != parts.end()) return true;
    }
  }
  return false;
}

// A date of the trade system, "2006-01-02T15:04:05.000000", as "02.01.2006"; empty for any other
// form.
std::string ContractDay(const std::optional<std::string>& date) {
  // An absent date and an unreadable one both give an empty text, which EnterField leaves out of
  // the form. "2024-09-30T00:00:00" is such a case, as it lacks the six fractional digits.
  if (!date) return "";
  const Result<Time> read = oqtime::Parse("2006-01-02T15:04:05.000000", *date);
  if (!read) return "";
  // The date carries no zone, so it is written in UTC and the day does not shift with the device's
  // location.
  return oqtime::Format(*read, "02.01.2006", oqtime::Zone::Utc());
}

// The names of the turning and pickup points, each once, in order.
std::string SupplyPointNames(const rireroro::SDExtPurchaseOrder& head) {
  std::vector<std::string> names;
  for (const auto& point : head.SupplyPoints) {
    // The turning point comes before the pickup point of the same supply point. Points named
    // "Snuplass Øst" and "Velteplass", then "Velteplass" and "", give "Snuplass Øst, Velteplass".
    for (const std::string* name : {&point.TurningPoint.Name, &point.PickupPoint.Name}) {
      if (!name->empty() && !Holds(names, *name)) names.push_back(*name);
    }
  }
  return text::Join(names, ", ");
}

// A height beyond the range of the numbers gives the nearer end of it.
int64_t RoundToTen(double height) { return RoundToInt64(std::round(height / 10) * 10); }

// Lowest and highest are rounded to tens separately: 241 and 249 give "240-250", while 251 and 254
// both become 250 and give the single number "250".
std::string AltitudeRange(const std::vector<double>& heights) {
  // minmax_element returns the end iterator for an empty range, and that must not be dereferenced.
  if (heights.empty()) return "";
  const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
  const int64_t lowest = RoundToTen(*low);
  const int64_t highest = RoundToTen(*high);
  if (lowest == highest) return Sprintf("%d", lowest);
  return Sprintf("%d-%d", lowest, highest);
}

// The extent in decare: the features' polygons, else the order's own areas. An area beyond the
// range of the numbers, of shapes with coordinates far off, gives the nearer end of it.
std::string Extent(const purchaseorder::SDPurchaseOrder& order, double decare) {
  // A sum of 12.5 gives "13". Zero means that no feature had an area to count, and the order's own
  // numbers are used.
  if (decare > 0) return Sprintf("%d", RoundToInt64(decare));
  std::string extent;
  // The total is taken as the text of its value, so 55.5 keeps its decimal, unlike the other two
  // sources.
  if (const auto total = order.AdditionalFields.find("totalForestArea");
      total != order.AdditionalFields.end() && !total->second.IsNull()) {
    extent = total->second.String();
  }
  // A positive productive area replaces the total: with 55.5 in total and 40 productive the extent
  // is "40".
  if (const int64_t productive = rireroro::ProductiveForestArea(order.AdditionalFields);
      productive > 0) {
    extent = Sprintf("%d", productive);
  }
  return extent;
}

// Reads the user from the cache alone, so the name is missing when no user is cached. An empty
// name leaves the signer's field out and does not stop the build.
std::string SignerName(const PlannerState& state) {
  if (state.Auth == nullptr) return "";
  const Result<pb::PBUser> user = auth::GetMe(*state.Auth, cache::kCacheOnly);
  if (!user) return "";
  // Trimming removes the joining space when one of the names is empty. The view points into a
  // temporary string, so it must be copied within this statement.
  return std::string(text::TrimSpace(user->firstname() + " " + user->lastname()));
}

// Returns nullopt, and not an empty list, when there is nothing to ask or the lookup fails; the
// caller then skips the altitude. The centres must be in EPSG:25833, as the service is asked in
// that system.
std::optional<std::vector<double>> Heights(const std::vector<geometry::Position>& centres,
                                           const elevation::Client& client) {
  if (centres.empty()) return std::nullopt;
  const Result<std::vector<elevation::Height>> heights =
      client.ElevationFor25833(Context(), centres);
  if (!heights) {
    log::Debugf("Vernskog: elevation lookup failed: %v", heights.error());
    return std::nullopt;
  }
  std::vector<double> metres;
  for (const elevation::Height& height : *heights) metres.push_back(height.Elevation);
  return metres;
}

}  // namespace

// Gathers the values in sets, so that a parcel shared by several features is named once and the
// lists come out sorted whatever the order of the features. Area and centres are instead added for
// each feature.
HarvestSummary SummariseHarvest(const model::Collection& col, const model::DBFeatures& features) {
  std::set<int64_t> parcels;
  std::set<int64_t> stands;
  std::set<std::string> kinds;
  std::set<std::string> cuts;
  std::set<std::string> regenerations;
  HarvestSummary summary;
  for (const model::DBFeature& feature : features) {
    // Zero and negative numbers are not taken as parcel numbers; the stands below follow the same
    // rule.
    if (const int64_t parcel = model::IntValueForAttrNameNoErr(col, feature.Values, "teignr");
        parcel > 0) {
      parcels.insert(parcel);
    }
    if (const int64_t stand = model::IntValueForAttrNameNoErr(col, feature.Values, "bestandnr");
        stand > 0) {
      stands.insert(stand);
    }
    // Pairs each attribute with the set that collects it. A value is kept whole, with any "|" in
    // it, and split later by HasPart.
    for (const auto& [name, values] :
         {std::pair{"hogstform", &kinds}, std::pair{"type_hogst", &cuts},
          std::pair{"foryngelsesmetode", &regenerations}}) {
      std::string value = model::StringValueForAttrNameNoErr(col, feature.Values, name);
      if (!value.empty()) values->insert(std::move(value));
    }
    // A feature without a geometry still contributes its attributes above.
    if (const geometry::Geometry* geom = feature.Geometry.Geometry()) {
      // One NaN would turn the whole sum into NaN, so an area that cannot be counted is logged and
      // skipped while the other features still count.
      if (const double area = geometry::AreaFromGeomT(*geom);
          geometry::CountableArea(area, "harvest feature")) {
        // The absolute value keeps a shape with a negative area from reducing the sum. A decare is
        // 1000 square metres, so a square of 100 by 100 metres adds 10.
        summary.decare += std::abs(area) / 1000;
      }
      const geometry::Bounds bounds = geom->GetBounds();
      // Empty bounds have no middle to take a height at.
      if (!bounds.IsEmpty()) {
        summary.centres.push_back(
            {(bounds.min_x + bounds.max_x) / 2, (bounds.min_y + bounds.max_y) / 2});
      }
    }
  }
  summary.parcels.assign(parcels.begin(), parcels.end());
  summary.stands.assign(stands.begin(), stands.end());
  summary.kinds.assign(kinds.begin(), kinds.end());
  summary.cuts.assign(cuts.begin(), cuts.end());
  summary.regenerations.assign(regenerations.begin(), regenerations.end());
  return summary;
}

// Works from its arguments and the device's location alone, without storage or network, so the
// rules can be tested directly. EnterField leaves out empty texts, which is why absent values are
// passed on as "".
VernskogContent VernskogFields(const purchaseorder::SDPurchaseOrder& order,
                               const HarvestSummary& harvest, std::string_view signer,
                               const std::optional<std::vector<double>>& heights, Time now) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  VernskogContent content;
  FormFields& fields = content.fields;
  EnterField(fields, "sellerName", head.SellerName.value_or(""));
  EnterField(fields, "sellerAddress", head.SellerAddress.value_or(""));
  std::string zip_city = head.SellerZipCode;
  // The space is added when both parts are there: "2900" and "Fagernes" give "2900 Fagernes", and
  // either one alone stands without it.
  if (head.SellerCity && !head.SellerCity->empty()) {
    zip_city = zip_city.empty() ? *head.SellerCity : zip_city + " " + *head.SellerCity;
  }
  EnterField(fields, "sellerZipCity", std::move(zip_city));
  EnterField(fields, "sellerPhone", head.SellerContactPhone.value_or(""));
  // Half a property number would be misleading, so both parts must be present.
  if (head.GridNum && head.HoldingNum) {
    EnterField(fields, "propertyGbnr", Sprintf("%d/%d", *head.GridNum, *head.HoldingNum));
  }
  // The buyer's city where the order has that field at all, even empty.
  EnterField(fields, "signaturSted", head.BuyerCity ? *head.BuyerCity : head.MuniName.value_or(""));
  // The signing date is the day in the device's zone: 23:30 UTC on 30 June is already 1 July in
  // Norway.
  EnterField(fields, "signaturDato", oqtime::Format(now, "02.01.2006", oqtime::DeviceLocation()));
  EnterField(fields, "signaturNavn", std::string(text::TrimSpace(signer)));
  EnterField(fields, "teignavn", joinInts(harvest.parcels, ", "));
  EnterField(fields, "bestandnr", joinInts(harvest.stands, ", "));
  EnterField(fields, "hogstomfangDekar", Extent(order, harvest.decare));
  EnterField(fields, "hogststedBeskrivelse", SupplyPointNames(head));
  EnterField(fields, "hogstStartDato", ContractDay(head.ContractDate));
  EnterField(fields, "hogstSluttDato", ContractDay(head.ValidToDate));
  int64_t volume = 0;
  // A line without a volume counts as 0, so 120, 80 and none give 200. The volumes come from
  // outside, and the saturating sum stops at the largest number where a plain one would overflow.
  for (const auto& line : head.Products) volume = SaturatingAdd(volume, line.Vol.value_or(0));
  if (volume > 0) EnterField(fields, "avvirkningskvantum", Sprintf("%d", volume));
  if (heights) EnterField(fields, "hoydeOverHavet", AltitudeRange(*heights));

  const bool regrowth = Holds(harvest.kinds, "Foryngelseshogst");
  const bool clear_cut = Holds(harvest.cuts, "Flatehogst");
  const bool seed_trees = Holds(harvest.cuts, "Frøtrestillingshogst");
  // The first two boxes require "Foryngelseshogst". With that and no cut named, the clear-cut box
  // is ticked by default; "Frøtrestillingshogst" alone ticks the seed-tree box instead, and both
  // cuts together tick both. "Tynning" with "Flatehogst" ticks hogstformFjellskog and neither of
  // the first two.
  const std::pair<const char*, bool> boxes[] = {
      {"hogstformFlatehogst", regrowth && (clear_cut || !seed_trees)},
      {"hogstformFrotrestilling", regrowth && seed_trees},
      {"hogstformFjellskog", Holds(harvest.kinds, "Tynning")},
      {"foryngPlanting", HasPart(harvest.regenerations, {"Planting"})},
      {"foryngNaturlig", HasPart(harvest.regenerations, {"Naturlig", "Naturlig foryngelse"})},
      {"utforerTommerkjoper", !order.ContractorOrders.empty()},
  };
  for (const auto& [name, ticked] : boxes) {
    if (ticked) content.checkboxes.insert(name);
  }
  return content;
}

ByteResult CreateVernskogForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                   std::string_view head_id, const elevation::Client& heights) {
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return NewByteResultErr(order.error(), "Klarte ikke laste innkjøpsordre");
  // Downloaded before the harvest is read, so a missing template ends the build without a lookup
  // of heights. The failure text is already complete and is returned as it is.
  ByteResult blank = DownloadBlankForm(kVernskogForm, "vernskog");
  if (!blank.Failure.empty()) return blank;

  // Stays empty if the features cannot be read: parcels, stands and altitude are then left out,
  // and the extent falls back on the order's areas.
  HarvestSummary harvest;
  const std::string collection = orgconfig::CollectionNameTommerdrift(state->orgConfig.get());
  if (Result<OrderFeatures> features = featuresForCollection(env, state, collection, head_id)) {
    harvest = SummariseHarvest(*features->Coll, features->Features);
  } else {
    log::Debugf("Vernskog: could not load tømmerdrift features: %v", features.error());
  }
  const VernskogContent content = VernskogFields(
      *order, harvest, SignerName(*state), Heights(harvest.centres, heights), DocumentTime(*state));
  log::Debugf("Vernskog filling %d text fields, %d checkboxes", content.fields.size(),
              content.checkboxes.size());
  // Fails when no text field matches, even if some checkboxes would.
  Result<std::string> filled =
      fillAcroFormFieldsWithCheckboxes(blank.Bytes, content.fields, content.checkboxes);
  if (!filled) return NewByteResultErr(filled.error(), "Klarte ikke fylle ut vernskog-PDF");

  // The stamping function passed here sets where and how large the signature is drawn; the shared
  // code does the rest.
  std::string pdf = SignAndAppendMaps(env, state, head_id, *std::move(filled),
                                      &stampVernskogSignature, "Vernskog");
  // Must come before the move below, which leaves `pdf` without its contents.
  env.pendingDocuments().Put(Kind::kVernskogNotice, head_id, pdf);
  return {.Bytes = std::move(pdf)};
}

ByteResult VernskogForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                             std::string_view head_id) {
  return pendingOrStoredDocument(env, state, Kind::kVernskogNotice, head_id, kVernskogFile);
}

BoolResult UploadVernskog(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                          std::string_view head_id) {
  return uploadOrderDocument(env, state, Kind::kVernskogNotice, std::move(pdf), head_id,
                             kVernskogFile, "vernskog", "Kunne ikke laste opp vernskog-melding");
}

StringResult WhenVernskogUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                  std::string_view head_id) {
  // Takes no kind, unlike the calls above: a pending notice has no upload time, so only the stored
  // file matters.
  return whenDocumentUploaded(env, state, head_id, kVernskogFile);
}

}  // namespace ovra::planner
