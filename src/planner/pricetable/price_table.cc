/*
 * Builds the price rows and harvest-area list of a contract from a purchase order, the planner
 * state and a synced polygon collection. For the price table, the delivery months and the buyers
 * are fetched once per order; each line not deleted then gets its price and months from
 * getPriceAndMonths, and the finished rows are sorted. A price comes first from the order's
 * additional fields and otherwise from the line's price list. The area list is a separate path
 * that queries polygons by head and gathers their harvest forms for the title. Nothing is kept
 * between calls.
 */
#include "planner/pricetable/price_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "base/log/log.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "base/text/strings.h"
#include "base/value/json_util.h"
#include "base/value/number.h"
#include "model/agsfeature/feature.h"
#include "org/companies/registry.h"
#include "planner/pricelists/pricelists.h"
#include "rireroro/tradeclient/planner_client.h"
#include "store/queries/layer_queries.h"
#include "sync/registry/sync_dbs.h"

namespace ovra::planner {
namespace {

// Indexed by month number minus one, so callers check for 1 to 12 first: month 5 reads index 4,
// "Mai".
constexpr std::array<std::string_view, 12> kMonthNames = {
    "Jan.", "Feb.", "Mars", "April", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Des.",
};
constexpr char kAgreedPrice[] = "Avtalt pris";

// Exactly two forms are joined by a slash, as in "AVTALE - Sluttavvirkning/Tynning"; one form
// stands alone and three or more are separated by commas.
std::string HarvestTitle(std::string_view base, const std::vector<std::string>& forms) {
  if (forms.empty()) return std::string(base);
  if (forms.size() == 2) return Sprintf("%v - %v/%v", base, forms[0], forms[1]);
  return Sprintf("%v - %v", base, text::Join(forms, ", "));
}

// The entry of the additional fields' object `object` for the line, in its printed form.
std::optional<std::string> LineEntry(const rireroro::SDExtPurchaseLine& line,
                                     const purchaseorder::SDPurchaseOrder& order,
                                     std::string_view object) {
  // A line without an id has no key of its own, so an entry stored under the empty string must not
  // be taken for its value.
  if (!line.LineID || line.LineID->empty()) return std::nullopt;
  const auto found = order.AdditionalFields.find(object);
  if (found == order.AdditionalFields.end()) return std::nullopt;
  const Value* entry = found->second.Find(*line.LineID);
  // A null entry is one the planner cleared.
  if (found->second.IfMap() == nullptr || entry == nullptr || entry->IsNull()) return std::nullopt;
  return entry->String();
}

// Price is tested for presence, not for value: an entry priced at 0 is a real entry and yields
// "0".
bool IsEmptyEntry(const pricelists::PriceListAssortment& entry) {
  return entry.AssNum == 0 && entry.AssName.empty() && !entry.Price &&
         entry.PriceAnnotation.empty() && entry.Description.empty();
}

// The buyers per assortment of the order's harvesting contractor order; none when it cannot be
// asked, or when the trade system has not numbered that order yet.
rireroro::SDAssortmentBuyersList Buyers(const PlannerStatePtr& state,
                                        const purchaseorder::SDPurchaseOrder& order) {
  // The first contractor order that is not forwarding is used, whatever other service item it
  // carries.
  const auto contractor = std::ranges::find_if(order.ContractorOrders, [](const auto& c) {
    return c.ServiceItemNum != rireroro::kServiceItemForwarding;
  });
  // Tested before the client, so an order that has no number yet causes neither a call nor a log
  // entry.
  if (contractor == order.ContractorOrders.end() || !contractor->OrderID ||
      contractor->OrderID->empty()) {
    return {};
  }
  if (state->sdClient == nullptr) {
    log::Errorf("Unable to get buyers per ass: %v", "no trade client");
    return {};
  }
  Result<rireroro::SDAssortmentBuyersList> buyers =
      state->sdClient->GetBuyersPerAssortment(*contractor->OrderID, std::nullopt);
  if (!buyers) {
    log::Errorf("Unable to get buyers per ass: %v", buyers.error());
    return {};
  }
  return std::move(*buyers);
}

}  // namespace

// Each polygon is converted to a map, given its derived keys and appended. The title is made last,
// since it needs the forms of all areas.
HarvestAreas featuresArray(PlannerEnv&, const PlannerStatePtr& state, std::string_view head_id,
                           std::string_view base_title, std::string_view collection) {
  if (state->syncDbs == nullptr) {
    log::Errorf("Unable to get db %v: %v", collection, "no sync databases");
    return {};
  }
  const auto db = state->syncDbs->GetSyncDb(collection);
  if (!db) {
    log::Errorf("Unable to get db %v: %v", collection, db.error());
    return {};
  }
  model::DBQuery query{
      .Where = model::DBQueryWhere{.Wheres = {{"_headId", {std::string(head_id)}}}},
      .AllAttributes = true,
      .AreaAndLength = true};
  const Result<model::PolygonFeatures> polygons =
      store::GetPolygonFeaturesForDbQuery((*db)->db(), std::move(query));
  if (!polygons) {
    log::Errorf("Unable to get features for %v: %v", collection, polygons.error());
    return {};
  }
  HarvestAreas areas;
  std::vector<std::string> forms;  // In the order they first appear.
  // Keeps each form once. The linear search over a vector preserves the order of first appearance,
  // which a sorted set would lose.
  const auto note = [&](std::string form) {
    if (std::ranges::find(forms, form) == forms.end()) forms.push_back(std::move(form));
  };
  for (const model::PolygonFeature& polygon : *polygons) {
    Result<ValueMap> entry = StructToMap(polygon);
    if (!entry) {
      log::Errorf("Unable to convert feature to struct %v", entry.error());
      // Skipping here, before the form is noted, keeps the title to forms of areas that are in the
      // list.
      continue;
    }
    (*entry)["volumeTreslag"] = polygon.SumIntValues({"volumeGran", "volumeFuru", "volumeLauv"});
    if (const auto form = polygon.NonEmptyStringAttr("hogstform")) {
      // Both of these forms appear in the title as "Sluttavvirkning", so a head with one area of
      // each names it once. The area's own attribute keeps the original form.
      if (*form == "Flate" || *form == "Foryngelseshogst") {
        (*entry)["showFrøtrær"] = true;
        note("Sluttavvirkning");
      } else {
        note(*form);
      }
    }
    // The date is that of the last modification, and is set only when the cleared flag is a
    // nonzero integer and the modification time is a double.
    const auto cleared = polygon.Attributes.find("environment_cleared_Boolean");
    const auto modified = polygon.Attributes.find("_modified_Date");
    if (cleared != polygon.Attributes.end() && cleared->second.IfInt() != nullptr &&
        *cleared->second.IfInt() != 0 && modified != polygon.Attributes.end() &&
        modified->second.IfDouble() != nullptr) {
      const double seconds = *modified->second.IfDouble();
      // Infinity and NaN have no integer value, so such a time gets no date.
      if (std::isfinite(seconds)) {
        (*entry)["miljoDate"] = oqtime::Format(oqtime::FromUnix(TruncateToInt64(seconds)),
                                               "02/01 2006", oqtime::DeviceLocation());
      }
    }
    areas.features.emplace_back(std::move(*entry));
  }
  areas.title = HarvestTitle(base_title, forms);
  return areas;
}

// An entry holding an empty string comes back as an empty string, not as nullopt, so callers must
// test for both.
std::optional<std::string> getOfferedPrice(const rireroro::SDExtPurchaseLine& line,
                                           const purchaseorder::SDPurchaseOrder& order) {
  return LineEntry(line, order, "purchaseLineOfferPrice");
}

// Volumes are first summed per period, then one entry is made per requested start, in the order
// given. A schedule whose period is not requested is left out.
std::vector<PriceListMonth> newPriceListMonths(const rireroro::SDExtPurchaseLine& line,
                                               const std::vector<int64_t>& period_starts) {
  std::map<int64_t, int64_t> planned;
  for (const auto& schedule : line.DeliveryScheduleList) {
    int64_t& sum = planned[schedule.PeriodStart];
    // A new period starts at 0. Deliveries of 40 and 10 for 202407 give 50, and a sum beyond the
    // int64_t range stays at its limit.
    sum = SaturatingAdd(sum, schedule.Vol);
  }
  std::vector<PriceListMonth> months;
  months.reserve(period_starts.size());
  for (const int64_t start : period_starts) {
    // 202405 % 100 gives month 5, and 202405 / 100 % 100 gives year 24. The year is not padded:
    // 200911 becomes "Nov. 9".
    const int64_t month = start % 100;
    const std::string name = month >= 1 && month <= 12
                                 ? std::string(kMonthNames[static_cast<size_t>(month - 1)])
                                 : std::to_string(month);
    PriceListMonth entry{.PeriodStart = start,
                         .MonthName = Sprintf("%v %d", name, (start / 100) % 100)};
    // A period planned with volume 0 shows "0", while an unplanned one keeps an empty string;
    // Volume is 0 in both.
    if (const auto found = planned.find(start); found != planned.end()) {
      entry.VolumeStr = std::to_string(found->second);
      entry.Volume = found->second;
    }
    months.push_back(std::move(entry));
  }
  return months;
}

Result<PriceAndMonths> getPriceAndMonths(PlannerEnv&, const PlannerStatePtr& state,
                                         const rireroro::SDExtPurchaseLine& line,
                                         const purchaseorder::SDPurchaseOrder& order,
                                         const std::vector<int64_t>& period_starts) {
  // The months are filled before any price is sought, so every successful return below carries
  // them.
  PriceAndMonths out{.months = newPriceListMonths(line, period_starts)};
  // A non-empty agreed price wins over the list and needs no lookup. An empty one falls through to
  // the price list.
  if (const auto agreed = getOfferedPrice(line, order); agreed && !agreed->empty()) {
    out.price = *agreed;
    out.priceList = kAgreedPrice;
    return out;
  }
  if (!line.PriceListNum) {
    if (companies::HasVsys(state->orgNum)) return Errorf("line missing price list num");
    return out;
  }
  const int64_t number = *line.PriceListNum;
  // Set before the lookup, so a row whose price cannot be found still shows its list number.
  out.priceList = std::to_string(number);
  const Result<std::vector<pricelists::PriceListAssortment>> found =
      pricelists::GetAssortmentForPriceListPO(state, order, number, line.AssortmentNum);
  if (!found) {
    log::Warnf("Unable to fetch price list for %v: %v", number, found.error());
    return out;
  }
  if (found->empty() || IsEmptyEntry(found->front())) {
    log::Warnf("Unable to fetch price list for %v", number);
    return out;
  }
  const pricelists::PriceListAssortment& entry = found->front();
  if (!entry.Price || !std::isfinite(*entry.Price)) return out;
  // 412.5 becomes "413", and "413*" when the annotation is not "(enhet)". A price of 0 stays "0"
  // without the asterisk.
  out.price = std::to_string(RoundToInt64(*entry.Price));
  if (entry.PriceAnnotation != "(enhet)" && *entry.Price > 0) out.price += "*";
  return out;
}

Result<std::vector<PriceListContractRow>> createPriceListTableForPo(
    PlannerEnv& env, const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order,
    bool lenient) {
  const rireroro::SDExtPurchaseOrder& head = order.Head;
  // Taken from all lines, deleted ones included, so every row has the same month columns.
  const std::vector<int64_t> period_starts = purchaseorder::AllPeriodStarts(head.Products);
  const rireroro::SDAssortmentBuyersList buyers = Buyers(state, order);
  const bool checked = !lenient && companies::HasVsys(state->orgNum);
  std::vector<PriceListContractRow> rows;
  for (const rireroro::SDExtPurchaseLine& line : head.Products) {
    // Inside the loop and ahead of the deletion test: an order without lines passes, while one
    // whose only line is deleted is still checked.
    if (checked && (!head.BuyerPartyVSYSNum || !head.SellerPartyVSYSNum || !head.DeliveryTypeNum)) {
      return Errorf("ordren mangler vsysNum eller leveringstype");
    }
    if (line.Delete.value_or(false)) continue;
    // An error here ends the whole table, not just the row. Lenient does not prevent that for a
    // missing price-list number.
    ASSIGN_OR_RETURN(PriceAndMonths price,
                     getPriceAndMonths(env, state, line, order, period_starts));
    // Volume is the line's own total and is not derived from the monthly sums.
    PriceListContractRow row{
        .AssNum = line.AssortmentNum,
        .AssName = line.AssortmentName.empty() ? "ikke angitt" : line.AssortmentName,
        .Price = std::move(price.price),
        .PriceList = std::move(price.priceList),
        .Volume = line.Vol.value_or(0),
        .Months = std::move(price.months),
        .Comment = LineEntry(line, order, "purchaseLineComments").value_or(""),
    };
    // Buyers must match on both assortment and price list, so a line without a list number gets
    // none.
    if (line.PriceListNum) {
      const auto match = std::ranges::find_if(buyers, [&](const rireroro::SDAssortmentBuyers& b) {
        return b.AssNum == line.AssortmentNum && b.PriceList == *line.PriceListNum;
      });
      if (match != buyers.end()) row.Buyers = text::Join(match->Buyers, ", ");
    }
    rows.push_back(std::move(row));
  }
  std::ranges::stable_sort(rows, {}, &PriceListContractRow::AssNum);
  return rows;
}

}  // namespace ovra::planner
