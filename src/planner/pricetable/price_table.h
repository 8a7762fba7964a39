// The two tables that a harvest contract shows of its timber purchase order: the harvest areas,
// under a title that names their harvest forms, and the price table, one row per product line with
// its price, volume per delivery month and buyers. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

struct PriceListMonth {
  int64_t PeriodStart = 0;  // Year × 100 + month.
  std::string MonthName;    // "Mai 24".
  std::string VolumeStr;    // Empty when the line plans nothing for the month.
  int64_t Volume = 0;
};
RECORD(PriceListMonth) = {
    FIELD(PeriodStart),
    FIELD(MonthName),
    FIELD(VolumeStr),
    FIELD(Volume),
};

struct PriceListContractRow {
  int64_t AssNum = 0;
  std::string AssName;    // "ikke angitt" when the line has none.
  std::string Price;      // As shown: "410", "413*" or empty.
  std::string PriceList;  // "Avtalt pris", the price-list number, or empty.
  int64_t Volume = 0;
  std::vector<PriceListMonth> Months;  // One per delivery month of the whole order.
  std::string Comment;
  std::string Buyers;  // Joined with ", ".
};
RECORD(PriceListContractRow) = {
    FIELD(AssNum), FIELD(AssName), FIELD(Price),   FIELD(PriceList),
    FIELD(Volume), FIELD(Months),  FIELD(Comment), FIELD(Buyers),
};

struct HarvestAreas {
  std::string title;   // The base title, with the harvest forms in the order they first appear.
  ValueList features;  // Each the area's JSON form with "volumeTreslag" and the keys below.
};

// The polygons of the collection that belong to the head. Never fails: what cannot be read is
// logged, and gives an empty title and no areas or leaves one area out.
HarvestAreas featuresArray(PlannerEnv& env, const PlannerStatePtr& state, std::string_view head_id,
                           std::string_view base_title, std::string_view collection);

// The rows, by assortment number (equal numbers keep the order of the lines). Unless lenient, an
// order of an organisation with the trade system must have its buyer and seller numbers and its
// delivery type. A failed price lookup only empties that row's price.
Result<std::vector<PriceListContractRow>> createPriceListTableForPo(
    PlannerEnv& env, const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order,
    bool lenient);

struct PriceAndMonths {
  std::string price;
  std::string priceList;
  std::vector<PriceListMonth> months;
};
Result<PriceAndMonths> getPriceAndMonths(PlannerEnv& env, const PlannerStatePtr& state,
                                         const rireroro::SDExtPurchaseLine& line,
                                         const purchaseorder::SDPurchaseOrder& order,
                                         const std::vector<int64_t>& period_starts);

// The price agreed for the line in the order's additional fields, in its printed form.
std::optional<std::string> getOfferedPrice(const rireroro::SDExtPurchaseLine& line,
                                           const purchaseorder::SDPurchaseOrder& order);

// The line's volume in each of the months. A month that is not 1 to 12 is named by its number.
std::vector<PriceListMonth> newPriceListMonths(const rireroro::SDExtPurchaseLine& line,
                                               const std::vector<int64_t>& period_starts);

}  // namespace ovra::planner
