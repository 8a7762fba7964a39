/*
 * Collects one order's data from the local databases, the order head and the organisation's setup
 * into a single value map, renders that through a mustache template to HTML and has the HTML
 * turned into a PDF. CreateRegistrationReportForHeadID drives the steps in a fixed order: load the
 * order, sync its attachments, load the template, build the map, render, convert, then keep the
 * bytes as pending. A failure in one of those steps ends the run with an error, while a source
 * that fails inside the map building costs only its part of the page. The last three functions
 * hand the pending or uploaded PDF on to the shared document helpers, tied together by the same
 * document kind and file name.
 */
#include "planner/registration/registration.h"

#include <algorithm>
#include <cctype>
#include <ranges>
#include <set>
#include <vector>

#include "base/localconfig/localconfig.h"
#include "base/log/log.h"
#include "base/mustache/mustache.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/reportify/reportify.h"
#include "base/text/encoding.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "base/value/number.h"
#include "org/companies/registry.h"
#include "org/configserver/client.h"
#include "org/orgconfig/sync_collections.h"
#include "planner/contractmap/contractmap.h"
#include "planner/localorders/slim_list.h"
#include "planner/mapimages/mapimages.h"
#include "planner/mapimages/signature.h"
#include "planner/orderdb/orderdb.h"
#include "planner/orderdocs/stored_documents.h"
#include "planner/pdf/pdf.h"
#include "planner/planner/http_client.h"
#include "planner/pricetable/kvistra.h"
#include "planner/pricetable/price_table.h"
#include "planner/reportsections/report_sections.h"
#include "planner/supplypoints/supply_points.h"
#include "store/queries/layer_queries.h"
#include "sync/attachments/synced.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

using Kind = PendingDocuments::Kind;

// Matches on the "_headId" attribute, which links a feature to its order. AllAttributes is set
// because the callers look up attributes by name in the features they get back.
model::DBQuery ByHeadId(std::string_view head_id) {
  return {.Where = model::DBQueryWhere{.Wheres = {{"_headId", {std::string(head_id)}}}},
          .AllAttributes = true};
}

// The attribute when it is a text that is not empty.
std::optional<std::string> NonEmptyText(const ValueMap& map, std::string_view key) {
  // Gives nothing for a missing key, a value of another type and an empty text alike, so callers
  // can chain a fallback with else-if or value_or.
  const auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  const std::string* text = found->second.IfText();
  if (text == nullptr || text->empty()) return std::nullopt;
  return *text;
}

// Present and not empty, zero or null.
bool IsGiven(const Value& value) {
  // Text is tested before numbers, so the text "0" counts as given while the number 0 does not. A
  // value that is neither null, text nor numeric counts as given.
  if (value.IsNull()) return false;
  if (const std::string* text = value.IfText()) return !text->empty();
  if (const std::optional<double> number = value.Number()) return *number != 0;
  return true;
}

// Reads the first unbroken run of digits and ignores the rest: "Bestand 12-3" gives 12, and "-5"
// gives 5 because the sign is not a digit. Text without digits gives nothing, and so does a run
// that ParseInt rejects.
std::optional<int64_t> FirstDigits(std::string_view text) {
  // The cast to uint8_t is needed because isdigit is undefined for negative values, which the
  // bytes of letters such as "ø" can be where char is signed.
  const auto begin = std::ranges::find_if(text, [](char c) { return std::isdigit(uint8_t(c)); });
  const auto end =
      std::find_if(begin, text.end(), [](char c) { return !std::isdigit(uint8_t(c)); });
  // Without a digit both searches stop at the end of the text, so this one test covers empty text
  // too.
  if (begin == end) return std::nullopt;
  const Result<int64_t> number = text::ParseInt(std::string_view(begin, end));
  return number ? std::optional(*number) : std::nullopt;
}

// The layout is written as a reference date: "2006" stands for the year, "01" for the month and
// "02" for the day. The moment comes from DocumentTime and is shown in the device's time zone, so
// the dates and default terms on one report follow the same source.
std::string Today(const PlannerState& state, std::string_view layout) {
  return oqtime::Format(DocumentTime(state), layout, oqtime::DeviceLocation());
}

// Builds the municipality name followed by the numbers joined with slashes: "Os", 4, 12 and 7 give
// "Os 4/12/7". A missing number is left out without a placeholder, so the same property without
// its first number reads "Os 12/7".
std::string Property(const rireroro::SDExtPurchaseOrder& head) {
  std::vector<std::string> parts;
  if (head.MuniName && !head.MuniName->empty()) parts.push_back(*head.MuniName);
  for (const std::optional<int64_t>& number : {head.MuniNum, head.GridNum, head.HoldingNum}) {
    if (number) parts.push_back(std::to_string(*number));
  }
  // A single part is returned as it is, since the join below would leave a trailing space after
  // it. No parts gives an empty text, which AddOwner takes as a reason to leave the key out.
  if (parts.size() < 2) return parts.empty() ? "" : parts.front();
  return parts.front() + " " +
         text::Join(std::vector<std::string>(parts.begin() + 1, parts.end()), "/");
}

// Name and phone come from the order's stored attributes when these hold non-empty text, and
// otherwise from the seller fields of the order head. With neither source the key is not set at
// all.
void AddOwner(const rireroro::SDExtPurchaseOrder& head, const Result<ValueMap>& attributes,
              ValueMap& map) {
  // An empty map stands in when the attributes could not be read, so the lookups below need no
  // further check. It has to outlive the reference bound to it on the next line.
  const ValueMap none;
  const ValueMap& stored = attributes ? *attributes : none;
  // Keeps three cases apart: a failed read leaves the key out, a successful read without the
  // attribute stores null, and otherwise the stored value is passed on unchanged.
  if (attributes) {
    const auto pefc = stored.find("forestOwnerHasPefcCourse_Boolean");
    const Value value = pefc != stored.end() ? pefc->second : Value(nullptr);
    log::Debugf("PEFC course: rawVal=%v (type=%T)", value, value);
    map["forestOwnerHasPefcCourse_Boolean"] = value;
  }
  if (auto name = NonEmptyText(stored, "forestOwnerName")) {
    map["forestOwnerName"] = *std::move(name);
  } else if (head.SellerName) {
    map["forestOwnerName"] = *head.SellerName;
  }
  if (auto phone = NonEmptyText(stored, "forestOwnerPhone")) {
    map["forestOwnerPhone"] = *std::move(phone);
  } else if (head.SellerContactPhone) {
    map["forestOwnerPhone"] = *head.SellerContactPhone;
  }
  if (head.SellerOrgNum) map["forestOwnerOrgNum"] = *head.SellerOrgNum;
  // Zero is treated like a missing supplier number. A real one is stored as text.
  if (head.SellerPartyVSYSNum && *head.SellerPartyVSYSNum != 0) {
    map["leverandornummer"] = std::to_string(*head.SellerPartyVSYSNum);
  }
  if (const std::string property = Property(head); !property.empty()) map["eiendom"] = property;
  if (auto team = NonEmptyText(stored, "skogeierlag")) map["skogeierlag"] = *std::move(team);
}

// Goes by the value's text form, so "1" and "true" both count as yes. Failed attributes, a missing
// key or any other text, including "True", count as no.
bool HasOperationDeduction(const Result<ValueMap>& attributes) {
  if (!attributes) return false;
  const auto found = attributes->find("hasDriftstrekk_Boolean");
  if (found == attributes->end()) return false;
  const std::string text = found->second.String();
  return text == "1" || text == "true";
}

// Both keys are set whatever the attributes hold, falling back to the document date: in March 2024
// the defaults are "2024" and "2024-03". The price year is accepted in any type but null, the
// delivery term only as non-empty text.
void AddTerms(const PlannerState& state, const Result<ValueMap>& attributes, ValueMap& map) {
  const ValueMap none;
  const ValueMap& stored = attributes ? *attributes : none;
  const auto year = stored.find("priceYear");
  map["priceYear"] =
      year != stored.end() && !year->second.IsNull() ? year->second.String() : Today(state, "2006");
  map["deliveryTerm"] = NonEmptyText(stored, "deliveryTerm").value_or(Today(state, "2006-01"));
}

// Lists the lines that are neither inactive nor deleted and sums their volumes. Lines of 10, 15
// (inactive), 20 and one without a volume give three products and a total of 30.
void AddProducts(const rireroro::SDExtPurchaseOrder& head, ValueMap& map) {
  ValueList products;
  int64_t total = 0;
  for (const rireroro::SDExtPurchaseLine& line : head.Products) {
    // Both flags are optional, and an absent one means the line still counts.
    if (line.Inactive.value_or(false) || line.Delete.value_or(false)) continue;
    ValueMap product = {{"assortmentNum", line.AssortmentNum},
                        {"assortmentName", line.AssortmentName}};
    // A line without a volume stays in the list with no "volume" key and adds nothing to the
    // total.
    if (line.Vol) {
      product["volume"] = *line.Vol;
      // Very large volumes stop at the limit of the type, where a plain signed addition would
      // overflow, which is undefined behaviour.
      total = SaturatingAdd(total, *line.Vol);
    }
    products.emplace_back(std::move(product));
  }
  // Set even when no line qualified, so the template then gets an empty list and a total of 0.
  map["products"] = std::move(products);
  map["totalVolume"] = total;
}

// A price table that cannot be made is logged and not passed on, because the rest of the report is
// still wanted. The function then goes on with an empty set of rows.
void AddPriceTable(PlannerEnv& env, const PlannerStatePtr& state,
                   const purchaseorder::SDPurchaseOrder& order, ValueMap& map) {
  std::vector<PriceListContractRow> rows;
  if (Result<std::vector<PriceListContractRow>> table =
          createPriceListTableForPo(env, state, order, true)) {
    rows = *std::move(table);
  } else {
    log::Debugf("Unable to get price list table for registration report: %v", table.error());
  }
  if (Result<std::vector<ValueMap>> maps = StructToArrMap(rows)) {
    // Each row map is moved into the list. The vector they come from is not used afterwards.
    map["priceListTable"] =
        ValueList(std::make_move_iterator(maps->begin()), std::make_move_iterator(maps->end()));
  } else {
    log::Debugf("Unable to create price table struct for registration report: %v", maps.error());
  }
  // Works from the typed rows, not from the converted maps, so it runs even if the conversion
  // above failed.
  addPriceTableSummary(rows, map);
}

}  // namespace

// Brings the order's attachments up to date before the report is built. The report's creation
// stops if this fails, so an error here means no PDF.
Status syncRegistrationReportAttachments(PlannerEnv&, const PlannerStatePtr& state,
                                         std::string_view head_id) {
  // Both pointers are dereferenced further down, so a state without sync databases or organisation
  // setup has to be turned away first.
  if (state->syncDbs == nullptr || state->orgConfig == nullptr) {
    return Errorf("sync databases not set up");
  }
  const std::string collection = orgconfig::CollectionNameOrdre(state->orgConfig.get());
  log::Infof("Syncing registration report attachments for %v/%v", collection, head_id);
  // A sync error returns from the function at this point. The result itself is used only for the
  // log line below.
  ASSIGN_OR_RETURN(
      const store::SyncResult result,
      syncattachments::SyncAttachments(*state->syncDbs, state->orgConfig->sync().collections(),
                                       collection, head_id));
  log::Debugf("Synced registration report attachments for %v/%v: %v", collection, head_id,
              result.String());
  return {};
}

// Tries up to three sources in turn: a local file, a local configuration server, then the remote
// one. All of them start from the same URL, so the choice between the two templates is made once,
// before the first attempt.
Result<std::string> registrationReportTemplate(PlannerEnv& env, const PlannerStatePtr& state) {
  if (env.configClient() == nullptr) return Errorf("no configuration server");
  // Trailing slashes are stripped because the path added below starts with one, and the two
  // together would give "//rapporter".
  std::string url = env.configClient()->URL().String();
  while (url.ends_with('/')) url.pop_back();
  url += "/rapporter/innmelding";
  // An empty SdEnv selects the ordinary template, and any other value the test one.
  url += state->release.SdEnv.empty() ? ".html" : "-test.html";
  log::Infof("Loading registration report template: %v", url);
  // The local sources are tried only when a local configuration server is set. If neither has the
  // template, the remote fetch still follows, so a local miss is not an error.
  if (!localconfig::LocalConfigServerURL().empty()) {
    if (std::optional<std::string> local = localconfig::ReadReportFromLocal(url)) {
      log::Infof("Loaded registration report template from LOCAL filesystem: %v (%d bytes)", url,
                 local->size());
      return *std::move(local);
    }
    if (std::optional<std::string> local = localconfig::FetchByURLReplacement(url, "innmelding")) {
      log::Infof("Loaded registration report template from LOCAL config server: %v (%d bytes)", url,
                 local->size());
      return *std::move(local);
    }
  }
  log::Infof("Fetching registration report template from REMOTE: %v", url);
  ASSIGN_OR_RETURN(http::Response response, PlannerHttpClient()->Do({.url = url}));
  // Without this test the body of an error page would be returned and rendered as if it were the
  // template.
  if (response.status != 200) {
    return Errorf("klarte ikke laste innmeldingsmal fra %v, fikk %v", url, response.status);
  }
  log::Infof("Loaded registration report template from REMOTE: %v (%d bytes)", url,
             response.body.size());
  // The move is spelled out because a member of a local object is not moved implicitly on return,
  // and the body would be copied.
  return std::move(response.body);
}

// Failures are logged and give the same empty text as an order without stands, so the caller can
// only tell whether there is something to show.
std::string getBestandFromTommerdrift(PlannerEnv&, const PlannerStatePtr& state,
                                      std::string_view head_id) {
  const std::string collection =
      orgconfig::CollectionNameForFeature(state->orgConfig.get(), "Tømmerdrift");
  log::Infof("getBestandFromTommerdrift: collection=%v, headID=%v", collection, head_id);
  if (state->syncDbs == nullptr) return "";
  const auto db = state->syncDbs->GetSyncDb(collection);
  if (!db) {
    log::Infof("getBestandFromTommerdrift: failed to get db: %v", db.error());
    return "";
  }
  const Result<model::PolygonFeatures> features =
      store::GetPolygonFeaturesForDbQuery((*db)->db(), ByHeadId(head_id));
  if (!features) {
    log::Infof("getBestandFromTommerdrift: query error: %v", features.error());
    return "";
  }
  if (features->empty()) {
    log::Infof("getBestandFromTommerdrift: no features found for headID %v", head_id);
    return "";
  }
  log::Infof("getBestandFromTommerdrift: found %d features", features->size());
  // The set both sorts and removes duplicates, and it holds numbers so that 3 comes before 12,
  // which sorting as text would turn round. Stands read as 12, 3 and 12 end up as "3, 12".
  std::set<int64_t> stands;
  int position = 0;
  for (const model::PolygonFeature& feature : *features) {
    // The attributes name the users who made and changed the stand: the line shows their names.
    log::Infof("getBestandFromTommerdrift: feature %d attributes: %v", position++,
               std::views::keys(feature.Attributes));
    // The keys are in order of preference, and the first one holding a given value decides. A
    // missing, empty, zero or null value passes the turn to the next key.
    for (const std::string_view key : {"bestand_str", "name", "bestandnr"}) {
      const auto found = feature.Attributes.find(key);
      if (found == feature.Attributes.end() || !IsGiven(found->second)) continue;
      if (const std::optional<int64_t> number = FirstDigits(found->second.String())) {
        stands.insert(*number);
      }
      // Leaves the loop once a key had a value, even if no number was found in it, so each feature
      // adds at most one stand.
      break;
    }
  }
  std::vector<std::string> texts;
  for (const int64_t stand : stands) texts.push_back(std::to_string(stand));
  std::string result = text::Join(texts, ", ");
  log::Infof("getBestandFromTommerdrift: result=%v", result);
  return result;
}

// Merges the order's supply points into one name and one position. The two are picked
// independently, so the name can come from one feature and the coordinates from a later one.
Result<PickupLocation> pickupLocationNameAndCoords(PlannerEnv&, const PlannerStatePtr& state,
                                                   std::string_view head_id) {
  if (state->syncDbs == nullptr) return Errorf("no sync databases");
  const auto db = state->syncDbs->GetSyncDb(plannersupply::supplyPointsCollection(state));
  if (!db) {
    log::Debugf("pickupLocationNameAndCoords: failed to get sync db: %v", db.error());
    return db.error();
  }
  const Result<model::PointFeatures> features =
      store::GetPointFeaturesForDbQuery((*db)->db(), ByHeadId(head_id));
  if (!features) {
    log::Debugf("pickupLocationNameAndCoords: failed to get features: %v", features.error());
    return features.error();
  }
  // Only an empty query result is an error here. If features exist but are all skipped by type
  // below, the caller gets a PickupLocation without name or coordinates.
  if (features->empty()) {
    log::Debugf("pickupLocationNameAndCoords: no features found for headID %v", head_id);
    return Errorf("fant ikke hentested for dette oppdraget %v", head_id);
  }
  log::Debugf("pickupLocationNameAndCoords: found %d features for headID %v", features->size(),
              head_id);
  std::vector<std::string> names;
  PickupLocation pickup;
  bool has_point = false;
  for (const model::PointFeature& feature : *features) {
    log::Debugf("pickupLocationNameAndCoords: feature attributes: %v",
                std::views::keys(feature.Attributes));
    // Skips a feature only when its type is a text other than "PUOLOCALPICKUP". One with no type,
    // or with a type that is not text, is still used.
    const auto type = feature.Attributes.find("_type");
    if (type != feature.Attributes.end() && type->second.IfText() != nullptr &&
        *type->second.IfText() != "PUOLOCALPICKUP") {
      continue;
    }
    if (const auto name = feature.Attributes.find("name"); name != feature.Attributes.end()) {
      std::string text = name->second.String();
      log::Debugf("pickupLocationNameAndCoords: found name: %v", text);
      // Names are kept in the order found and each only once, because the count decides the suffix
      // below. The linear search preserves that order, which a sorted set would not.
      if (!text.empty() && std::ranges::find(names, text) == names.end()) {
        names.push_back(std::move(text));
      }
    }
    // The first feature with a position wins. A point at exactly 0, 0 is taken as having no
    // coordinates, while one with a single zero coordinate is accepted.
    if (!has_point && (feature.Geometry.X != 0 || feature.Geometry.Y != 0)) {
      has_point = true;
      // Rounds to a whole number without decimals or exponent, so 599123.6 becomes "599124". Both
      // texts are set together, which lets the caller test just one of them.
      pickup.east = Sprintf("%.0f", feature.Geometry.X);
      pickup.north = Sprintf("%.0f", feature.Geometry.Y);
    }
  }
  // "Myra" and "Lia" give "Myra m.fl.", while two features both named "Myra" give plain "Myra".
  // With no names the optional stays unset.
  if (!names.empty()) pickup.name = names.front() + (names.size() > 1 ? " m.fl." : "");
  return pickup;
}

// Fills the map the template reads from, source by source. There is no error to return: each step
// either adds its keys, uses a fallback or leaves them out, so the template must cope with missing
// keys.
ValueMap buildRegistrationReportMap(PlannerEnv& env, const PlannerStatePtr& state,
                                    const purchaseorder::SDPurchaseOrder& order,
                                    std::string_view head_id) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  ValueMap map;
  const ValueMap company = companies::ContractJsonForOrgNum(state->orgNum);
  map["company"] = company;
  // The head goes through JSON and back to become a nested map, which makes its fields reachable
  // under their JSON names. If either half fails, "head" is left out, but the values taken
  // directly from the struct below are unaffected.
  if (Result<std::string> json = ToJson(head)) {
    if (Result<ValueMap> parsed = ParseJson<ValueMap>(*json)) map["head"] = *std::move(parsed);
  }
  if (Result<Value> fields = ToJsonValue(order.AdditionalFields)) {
    map["additionalFields"] = *std::move(fields);
  }
  map["preparedBy"] = state->email;
  // Formatted once and reused, so the three places that show the date cannot disagree.
  const std::string today = Today(*state, "02.01.2006");
  map["updatedDate"] = today;
  map["revisedDate"] = today;
  const auto place = company.find("postalPlace");
  const std::string postal = place != company.end() ? place->second.String() : "";
  // Gives "Hamar, 05.03.2024" when the company has a postal place, and the date alone otherwise,
  // so there is no leading comma.
  map["stedDato"] = postal.empty() ? today : Sprintf("%s, %s", postal, today);
  // The image is embedded in the page as a data URI, so whoever renders the HTML need not fetch
  // it. With no signature bytes the key is left out, and the report is still made.
  if (const ByteResult signature = GetSignature(env, state); !signature.Bytes.empty()) {
    map["signatureBase64"] = "data:image/png;base64," + text::Base64Encode(signature.Bytes);
  }

  // Read once and shared by the owner, terms and deduction steps. It is passed on as a Result
  // because those steps treat a failed read in their own ways, AddOwner even differently from an
  // empty map.
  const Result<ValueMap> attributes = orderdb::getOrderAttributesFromLocalSyncDB(state, head_id);
  AddOwner(head, attributes, map);
  if (std::string stands = getBestandFromTommerdrift(env, state, head_id); !stands.empty()) {
    map["standId"] = std::move(stands);
  }
  AddTerms(*state, attributes, map);
  // An error, including an order without a supply point, only leaves the pickup keys out.
  if (const Result<PickupLocation> pickup = pickupLocationNameAndCoords(env, state, head_id)) {
    if (pickup->name) map["pickupLocationName"] = *pickup->name;
    // Testing the east value is enough for both, because the two coordinates are filled in
    // together.
    if (!pickup->east.empty()) {
      map["mapRefEast"] = pickup->east;
      map["mapRefNorth"] = pickup->north;
    }
  }
  // Needs both the stored flag and a cost on the head: a set flag with cost 25 gives "25 kr/m³",
  // and if either is missing the text is "Nei". The cost is dereferenced only after it has been
  // tested.
  map["operationDeduction"] = HasOperationDeduction(attributes) && head.OperationCost
                                  ? Sprintf("%d kr/m³", *head.OperationCost)
                                  : std::string("Nei");
  if (head.ForestryFundPercentage) {
    // The doubled percent sign prints a single one, so 10 becomes "10 %".
    map["forestryFundPercentage"] = Sprintf("%d %%", *head.ForestryFundPercentage);
  }
  AddProducts(head, map);
  FeatureReportMaps environment = createMiljoSectionsMaps(env, state, head_id);
  map["miljoSections"] = std::move(environment.Sections);
  map["miljo"] = std::move(environment.Values);
  AddPriceTable(env, state, order, map);
  // Images that cannot be loaded are logged and leave "mapImages" unset, unlike a failed
  // attachment sync, which stops the report before it gets this far.
  if (const Result<std::vector<Value>> images = mapImageAttachmentHtmlForHeadId(
          state, orgconfig::CollectionNameForFeature(state->orgConfig.get(), "Ordre"), head_id)) {
    map["mapImages"] = ValueList(images->begin(), images->end());
  } else {
    log::Debugf("No map images for registration report: %v", images.error());
  }
  // Takes the whole map, so it has to stay after the last key is added. Anything put in later
  // would miss it.
  Reportify(map);
  return map;
}

// The order is loaded first, so an unknown order ends the run before the sync, the template fetch
// and the PDF conversion. Every failure returns before the PDF is stored as pending.
ByteResult CreateRegistrationReportForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                             std::string_view head_id) {
  // Logged as a warning there.
  const auto failed = [](const Error& error, std::string_view message) {
    // The message is passed as an argument to "%s", not as the format itself, so a percent sign in
    // it would be printed as it stands.
    return NewByteResultErr(error, "%s", message);
  };
  const Result<purchaseorder::SDPurchaseOrder> order =
      localorders::getPurchaseOrderFromLocal(env, state, head_id);
  if (!order) return failed(order.error(), "Kunne ikke laste ordre");
  if (const Status synced = syncRegistrationReportAttachments(env, state, head_id); !synced) {
    return failed(synced.error(), "Kunne ikke synkronisere vedlegg til innmelding");
  }
  const Result<std::string> template_text = registrationReportTemplate(env, state);
  if (!template_text) return failed(template_text.error(), "Kunne ikke laste innmeldingsmal");
  log::Infof("Building registration report map for headID: %v", head_id);
  const ValueMap map = buildRegistrationReportMap(env, state, *order, head_id);
  log::Infof("Built registration report map successfully");
  const Result<std::string> html = mustache::Render(*template_text, Value(map));
  if (!html) return failed(html.error(), "Kunne ikke opprette innmelding");
  log::Infof("Rendered registration report HTML (%d bytes)", html->size());
  // The page holds the forest owner's name and phone, which stay out of the log.
  log::Debugf("Registration report html head: %v", Sprintf("<%d bytes>", html->size()));
  log::Infof("Sending registration report to PDF generator: %v",
             state->appConfig != nullptr ? state->appConfig->PdfGenerator : "");
  Result<std::string> pdf = renderPDF(env, state, *html);
  if (!pdf) return failed(pdf.error(), "Kunne ikke opprette innmeldings-PDF");
  log::Infof("Registration report PDF created successfully (%d bytes)", pdf->size());
  // Has to come before the return, which moves the bytes out of the result. In the other order the
  // pending entry would be made from a moved-from string.
  env.pendingDocuments().Put(Kind::kRegistrationReport, head_id, *pdf);
  return {.Bytes = *std::move(pdf)};
}

// Looks under the same kind that the creation step stores with, and under the file name that the
// upload uses. Changing either in one place only would make finished reports impossible to find.
ByteResult RegistrationReportForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id) {
  return pendingOrStoredDocument(env, state, Kind::kRegistrationReport, head_id,
                                 kRegistrationReportFile);
}

// Uploads the bytes the caller passes in, not the pending entry. They are taken by value and moved
// on, so a large PDF need not be copied again here.
BoolResult UploadRegistrationReport(PlannerEnv& env, const PlannerStatePtr& state, std::string pdf,
                                    std::string_view head_id) {
  return uploadOrderDocument(env, state, Kind::kRegistrationReport, std::move(pdf), head_id,
                             kRegistrationReportFile, "registration report",
                             "Kunne ikke laste opp innmelding");
}

// Asks by file name alone, without the document kind, so the name must match the one given to the
// upload.
StringResult WhenRegistrationReportUploaded(PlannerEnv& env, const PlannerStatePtr& state,
                                            std::string_view head_id) {
  return whenDocumentUploaded(env, state, head_id, kRegistrationReportFile);
}

}  // namespace ovra::planner
