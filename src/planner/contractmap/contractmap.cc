/*
 * Builds the map of values behind the contract or offer report of one order.
 * createReportMapForHeadID starts from the stored JSON of the order and lets each step add or
 * replace keys in the same map, so the order of the steps decides which value stands. A watermark
 * makes the report an offer, and an offer tolerates a missing price table or pickup location that
 * can stop a contract. The map is passed through Reportify near the end; responsibility sections
 * are made from it before that, and the remaining fields after.
 */
#include "planner/contractmap/contractmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "base/error/kinds.h"
#include "base/log/log.h"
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
#include "org/orgconfig/sync_collections.h"
#include "planner/mapimages/mapimages.h"
#include "planner/mapimages/signature.h"
#include "planner/orderdb/orderdb.h"
#include "planner/planner/state.h"
#include "planner/pricetable/kvistra.h"
#include "planner/pricetable/price_table.h"
#include "planner/reportsections/field_control.h"
#include "planner/reportsections/order_form.h"
#include "planner/reportsections/remaining_fields.h"
#include "planner/reportsections/report_sections.h"
#include "planner/reportsections/responsibility.h"
#include "planner/supplypoints/supply_points.h"
#include "store/queries/layer_queries.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// An unset flag counts as false, so a line goes only when it is marked as deleted or inactive.
// This trims the parsed order that the price table is made from; the report map is parsed
// separately from the stored bytes.
void KeepActiveLines(purchaseorder::SDPurchaseOrder& order) {
  std::erase_if(order.Head.Products, [](const rireroro::SDExtPurchaseLine& line) {
    return line.Delete.value_or(false) || line.Inactive.value_or(false);
  });
}

// Decimals are cut toward zero, so 10000.9 becomes 10000. Text is trimmed and read as a whole
// number, and anything else gives no value.
std::optional<double> WholeNumber(const Value& value) {
  if (const std::optional<double> number = value.Number()) return std::trunc(*number);
  if (const std::string* text = value.IfText()) {
    if (const Result<int64_t> whole = text::ParseInt(text::TrimSpace(*text))) {
      return static_cast<double>(*whole);
    }
  }
  return std::nullopt;
}

bool IsCohesiveLargeArea(const ValueMap& additional) {
  const auto cohesive = additional.find("isAreaCohesiveProductiveArea");
  const auto area = additional.find("productiveForestArea");
  if (cohesive == additional.end() || area == additional.end()) return false;
  // The answer may be stored as a boolean or as the text "true"; both count as yes.
  const bool yes = cohesive->second.AsBool() || cohesive->second.String() == "true";
  const std::optional<double> size = WholeNumber(area->second);
  // The limit itself is not large: 10000 gives false and 10001 true. Since decimals are cut first,
  // 10000.9 also gives false.
  return yes && size && *size > 10000;
}

// Forwarding orders are skipped, as are those that cannot be converted. With several left, each
// overwrites contractorOrder, so the last one stands.
void AddContractorOrder(const purchaseorder::SDPurchaseOrder& order, ValueMap& map) {
  for (const rireroro::SDContractorOrder& contractor : order.ContractorOrders) {
    if (contractor.ServiceItemNum == rireroro::kServiceItemForwarding) continue;
    Result<ValueMap> converted = StructToMap(contractor);
    if (!converted) {
      log::Warnf("Unable to create map of %v: %v", contractor.ServiceOrderID, converted.error());
      continue;
    }
    map["contractorOrder"] = std::move(*converted);
    // A zero number leaves the key alone instead of printing 0 as a supplier number.
    if (contractor.Order.SellerParty.VsysNum != 0) {
      map["levNr"] = std::to_string(contractor.Order.SellerParty.VsysNum);
    }
    if (contractor.Order.OrderNum > 0) {
      map["contractorOrderId"] = std::to_string(contractor.Order.OrderNum);
    }
  }
}

// Order number 1234 with internal number 2 gives "1234-2", and "1234" without the internal number.
// Without an order number the text is empty, whatever the other holds.
std::string PurchaseOrderNum(const rireroro::SDExtPurchaseOrder& head) {
  if (!head.OrderNum) return "";
  std::string num = std::to_string(*head.OrderNum);
  if (head.SellerPartyVSYSIntNum) num += "-" + std::to_string(*head.SellerPartyVSYSIntNum);
  return num;
}

void AddPriceTable(const std::vector<PriceListContractRow>& rows, ValueList row_maps,
                   ValueMap& map) {
  map["priceListTable"] = std::move(row_maps);
  // The summary adds up the volumes of the rows, while the total below adds up the volumes of
  // their months. They are separate figures and agree only when the months of each row add up to
  // its volume.
  addPriceTableSummary(rows, map);
  int64_t total_volume = 0;
  for (const PriceListContractRow& row : rows) {
    for (const PriceListMonth& month : row.Months) {
      // Stays at the limit instead of overflowing, which for signed integers would be undefined.
      total_volume = SaturatingAdd(total_volume, month.Volume);
    }
  }
  map["totalVolume"] = total_volume;
}

// The price table of step "price table": none and a log line for an offer, the error for a
// contract.
Status AddPriceTableOf(PlannerEnv& env, const PlannerStatePtr& state,
                       const purchaseorder::SDPurchaseOrder& order, bool offer, ValueMap& map,
                       std::vector<PriceListContractRow>& rows) {
  // When the table fails for an offer, rows stays empty and the function goes on, so the keys of
  // the table are still written, with an empty list and zero sums. A template can then rely on
  // them being there.
  Result<std::vector<PriceListContractRow>> table =
      createPriceListTableForPo(env, state, order, offer);
  if (!table) {
    if (!offer) return table.error();
    log::Debugf("Unable to get price list table: %v", table.error());
  } else {
    rows = std::move(*table);
  }
  ValueList row_maps;
  if (Result<std::vector<ValueMap>> maps = StructToArrMap(rows); maps) {
    row_maps.assign(std::make_move_iterator(maps->begin()), std::make_move_iterator(maps->end()));
  } else {
    if (!offer) return maps.error();
    log::Debugf("Unable to create price table struct: %v", maps.error());
  }
  AddPriceTable(rows, std::move(row_maps), map);
  return {};
}

// A failed conversion is logged and leaves the key as it was, so one bad section does not stop the
// report.
void AddSections(Result<std::vector<ValueMap>> maps, std::string_view key, ValueMap& map) {
  if (!maps) {
    log::Warnf("Unable to convert %v to map: %v", key, maps.error());
    return;
  }
  map[std::string(key)] =
      ValueList(std::make_move_iterator(maps->begin()), std::make_move_iterator(maps->end()));
}

// Turns a section into one flat row by matching field labels exactly. A field labelled "Anslått
// antall timer" with the value 8 gives timer = 8; other labels are dropped, and a column without a
// field is missing from the row rather than empty.
std::map<std::string, std::string> ExtraWorkRow(const RemainingFieldSection& section) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kColumns = {{
      {"Pris", "pris"},
      {"Pristype", "pristype"},
      {"Kommentar", "kommentar"},
      {"Anslått antall timer", "timer"},
  }};
  std::map<std::string, std::string> row = {{"title", section.Title}};
  for (const RemainingFieldItem& item : section.Fields) {
    for (const auto& [label, key] : kColumns) {
      if (item.Label == label) row[std::string(key)] = item.Value;
    }
  }
  return row;
}

}  // namespace

void addPriceTableSummary(const std::vector<PriceListContractRow>& rows, ValueMap& map) {
  ValueList month_names;
  int64_t total_sum = 0;
  std::vector<int64_t> per_month;
  // Month names are taken from the first row alone, and the sums below go by position, so the rows
  // are expected to list the same months in the same order.
  if (!rows.empty()) {
    for (const PriceListMonth& month : rows.front().Months)
      month_names.emplace_back(month.MonthName);
  }
  for (const PriceListContractRow& row : rows) {
    total_sum = SaturatingAdd(total_sum, row.Volume);
    // A row with more months than those before it widens the sums with zeros: months of {10, 20}
    // and then {5, 5, 5} give {15, 25, 5}.
    if (row.Months.size() > per_month.size()) per_month.resize(row.Months.size());
    for (size_t i = 0; i < row.Months.size(); ++i) {
      per_month[i] = SaturatingAdd(per_month[i], row.Months[i].Volume);
    }
  }
  map["priceListTableMonthsLength"] = static_cast<int64_t>(month_names.size());
  map["priceListTableMonths"] = std::move(month_names);
  map["priceListTableAsterixText"] = asterixTextForPriceTable(rows);
  map["priceListTotalSum"] = total_sum;
  map["priceListSumPerMonth"] = ValueList(per_month.begin(), per_month.end());
}

// Prepares the fields in three steps that build on each other: a default is filled in, deadlines
// are cut to the date, and then a flag is made from each field as it now stands.
void prepareAdditionalFieldsForContractReport(ValueMap& fields) {
  if (!fields.contains("hideCertificationAgreementFromSkogeieravtale")) {
    // Set before the flags are made, so an order without this field also gets a flag for it.
    fields["hideCertificationAgreementFromSkogeieravtale"] = false;
  }
  for (auto& [key, value] : fields) {
    if (!key.ends_with("Deadline")) continue;
    const std::string printed = value.String();
    // Keeps what stands before the T: "2024-05-01T00:00:00" becomes "2024-05-01". A deadline
    // without a T is left alone.
    if (const size_t t = printed.find('T'); t != std::string::npos) value = printed.substr(0, t);
  }
  // The names are gathered first because inserting during the walk could make it visit the new
  // flags too, or invalidate its iterator, depending on the map.
  std::vector<std::string> flags;
  // Key and value become one name, so a field road with the text "winter" gives road_winter =
  // true. A template that can only test for a key can then ask for a certain value.
  for (const auto& [key, value] : fields) flags.push_back(key + "_" + value.String());
  for (std::string& flag : flags) fields[std::move(flag)] = true;
}

// Joins the distinct names of the order's supply points in the order they are found: A, B and A
// again give "A/B".
Result<std::string> pickupLocationName(PlannerEnv&, const PlannerStatePtr& state,
                                       std::string_view head_id) {
  if (state->syncDbs == nullptr) return Errorf("no sync databases");
  const std::string collection = plannersupply::supplyPointsCollection(state);
  ASSIGN_OR_RETURN(const auto db, state->syncDbs->GetSyncDb(collection));
  model::DBQuery query{
      .Where = model::DBQueryWhere{.Wheres = {{"_headId", {std::string(head_id)}}}},
      .AllAttributes = true};
  ASSIGN_OR_RETURN(const model::AttributeFeatures features,
                   store::GetAttributeFeaturesForDbQuery(db->db(), std::move(query)));
  // No supply points at all gives the empty-result kind of error, while supply points without a
  // usable name give a plain error further down.
  if (features.empty()) {
    return NewEmptyResult(Sprintf("fant ikke hentested for dette oppdraget %v", head_id));
  }
  std::vector<std::string> names;
  for (const model::AttributeFeature& feature : features) {
    const auto name = feature.Attributes.find("name");
    if (name == feature.Attributes.end() || name->second.IsNull()) continue;
    std::string text = name->second.String();
    if (text.empty() || std::ranges::find(names, text) != names.end()) continue;
    names.push_back(std::move(text));
  }
  if (names.empty()) return Errorf("mangler hentested");
  return text::Join(names, "/");
}

Result<ValueMap> createReportMapForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id, std::string_view watermark) {
  log::Debugf("createReportMapForHeadID %v, watermark %v", head_id, watermark);
  // The watermark alone decides the kind of report, and the choice governs the title, the price
  // table and the pickup location below.
  const bool offer = !watermark.empty();
  Result<purchaseorder::StoredPurchaseOrder> stored =
      orderdb::getOrderFromLocalSyncDB(state, head_id);
  if (!stored) {
    return Errorf("unable to fetch order %v from local sync db: %v", head_id, stored.error());
  }
  purchaseorder::SDPurchaseOrder order = std::move(stored->order);
  KeepActiveLines(order);
  // Parsed from the stored bytes and not made from the order, so the map begins with the keys as
  // they were stored.
  ASSIGN_OR_RETURN(ValueMap map, ParseJson<ValueMap>(stored->bytes));

  if (offer) {
    log::Debugf("Report watermark '%v'", watermark);
    map["watermark"] = std::string(watermark);
  } else {
    log::Debugf("No report watermark");
  }

  const pb::Config* config = state->orgConfig.get();
  const Result<std::vector<Value>> images = mapImageAttachmentHtmlForHeadId(
      state, orgconfig::CollectionNameForFeature(config, "Ordre"), head_id);
  if (images) {
    map["mapImages"] = ValueList(images->begin(), images->end());
  } else {
    log::Infof("Missing image: %v", images.error());
  }

  // Only a contract for a company with Vsys requires a pickup location. For an offer, or for
  // another company, the error is logged and the key left out.
  if (Result<std::string> pickup = pickupLocationName(env, state, head_id); pickup) {
    map["pickupLocationName"] = std::move(*pickup);
  } else if (!offer && companies::HasVsys(state->orgNum)) {
    return pickup.error();
  } else {
    log::Debugf("Missing pickup location: %v", pickup.error());
  }

  const Time now = DocumentTime(*state);
  map["signatureDate"] = oqtime::Format(now, "02/01 2006", oqtime::DeviceLocation());
  // Without signature bytes the key is simply not set, and the report goes on.
  if (const ByteResult signature = GetSignature(env, state); !signature.Bytes.empty()) {
    map["signatureBase64"] = "data:image/png;base64," + text::Base64Encode(signature.Bytes);
  }

  HarvestAreas areas = featuresArray(env, state, head_id, offer ? "TILBUD" : "AVTALE",
                                     orgconfig::CollectionNameForFeature(config, "Tømmerdrift"));
  map["title"] = std::move(areas.title);
  map["features"] = std::move(areas.features);

  if (IsCohesiveLargeArea(order.AdditionalFields)) map["isAreaCohesiveProductiveAreaSet"] = true;
  AddContractorOrder(order, map);
  map["purchaseOrderNum"] = PurchaseOrderNum(order.Head);

  // Declared here because the rows are used twice: for the price table now, and for the Kvistra
  // fields further down.
  std::vector<PriceListContractRow> rows;
  RETURN_IF_ERROR(AddPriceTableOf(env, state, order, offer, map, rows));

  FeatureReportMaps environment = createMiljoSectionsMaps(env, state, head_id);
  map["miljoSections"] = std::move(environment.Sections);
  map["miljo"] = std::move(environment.Values);
  map["tommerdriftSections"] = createTommerdriftSections(env, state, head_id);

  for (const auto& [key, phase] :
       {std::pair{"ovrakontrollDrift", "Drift"}, std::pair{"ovrakontrollAvsluttet", "Avsluttet"}}) {
    auto rows_of_phase = fieldControlReportMap(env, state, head_id, phase);
    // A phase that gives no result becomes null, which stays distinct from an empty list of rows.
    map[key] = rows_of_phase ? Value(ValueList(std::make_move_iterator(rows_of_phase->begin()),
                                               std::make_move_iterator(rows_of_phase->end())))
                             : Value(nullptr);
  }
  // Three outcomes leave the key unset: an error, no notice, and an empty notice. Only the error
  // is logged as a warning.
  if (const auto notice = foreVarReportMap(env, state, head_id); !notice) {
    log::Warnf("Unable to include foreVar: %v", notice.error());
  } else if (*notice && !(*notice)->empty()) {
    map["foreVar"] = **notice;
  }

  // Looking up the key creates it when it is missing; the new value is no map, so the preparation
  // is then skipped.
  if (ValueMap* additional = map["additionalFields"].IfMap()) {
    prepareAdditionalFieldsForContractReport(*additional);
  }
  if (Result<ValueMap> attributes = orderdb::getOrderAttributesFromLocalSyncDB(state, head_id);
      !attributes) {
    log::Debugf("Unable to get POrdre attributes: %v", attributes.error());
  } else {
    // An attribute replaces a key of the same name from the stored JSON or the steps above. This
    // must come before the dates below, which may read a key set here.
    for (auto& [key, value] : *attributes) map[key] = std::move(value);
  }
  // Cutting the five characters of "_Date" gives the target key, so operationStartDate_Date fills
  // operationStartDate. A value that is not held as a double, or is 10000 or less, is not
  // converted and leaves the target as it was.
  for (const std::string_view key : {"operationStartDate_Date", "operationEndDate_Date"}) {
    const auto found = map.find(key);
    if (found == map.end()) continue;
    if (const double* seconds = found->second.IfDouble(); seconds != nullptr && *seconds > 10000) {
      map[std::string(key.substr(0, key.size() - 5))] = ContractDate(*seconds);
    }
  }

  const std::string& kvistra = companies::Kvistra().orgnum();
  // Without the test for an empty number, a state with no organisation number would match a
  // Kvistra entry that has none either.
  if (!kvistra.empty() && state->orgNum == kvistra) addKvistraContractFields(map, rows);

  // Reads the map as it stands before Reportify, with the attributes, dates and company fields in
  // place, so it cannot move above those steps.
  AddSections(StructToArrMap(generateResponsibilitySections(env, state, map)),
              "responsibilitySections", map);
  Reportify(map);

  // Works on the map after Reportify, so its sections see the values in the form the report uses.
  // The keys added from here on are not passed through Reportify.
  const RemainingFieldSections remaining = generateRemainingFieldSections(env, state, map);
  AddSections(StructToArrMap(remaining.remaining), "remainingFieldSections", map);
  AddSections(StructToArrMap(remaining.extraWork), "extraWorkSections", map);
  AddSections(StructToArrMap(remaining.innmelding), "innmeldingSection", map);
  ValueList extra_rows;
  // The extra work goes into the map in two forms: as sections above, and here as flat rows with
  // fixed column names.
  for (const RemainingFieldSection& section : remaining.extraWork) {
    extra_rows.emplace_back(ExtraWorkRow(section));
  }
  // Must be set before the next line, which moves the rows out of the list.
  map["hasExtraWork"] = !extra_rows.empty();
  map["extraWorkRows"] = std::move(extra_rows);
  map["company"] = companies::ContractJsonForOrgNum(state->orgNum);

  // The JSON text itself is thrown away. Writing it here shows that the map can be encoded, so a
  // value that cannot be gives an error from this function instead of a map that fails later.
  if (Result<std::string> json = ToJson(map, {.indent = "  "}); !json) {
    log::Debugf("Unable to marshal indent: %v", json.error());
    return json.error();
  }
  return map;
}

}  // namespace ovra::planner
