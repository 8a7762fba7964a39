// The price lists that the trade client offers a buyer and seller, the assortments of one price
// list with the price that applies to a purchase order, and two settings shared by everyone of
// the organisation: the price lists that are switched off, and fixed prices that replace a price
// list's own. The settings are records of the organisation's "SharedObjects" collection, which
// syncs like any other; of two writers of one key the last one stays.
//
// Free functions over the planner's state; threads may call them at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/record.h"
#include "planner/planner/env.h"
#include "planner/planner/results.h"
#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::pricelists {

using planner::PlannerStatePtr;

// One assortment of a price list with its price for an order.
struct PriceListAssortment {
  int64_t AssNum = 0;
  std::string AssName;
  std::optional<double> Price;
  // "(enhet)" for a price per unit, the dimension of the base-log price, why no price was found,
  // or empty.
  std::string PriceAnnotation;
  std::string Description;  // Of the whole price list.
};
RECORD(PriceListAssortment) = {
    FIELD(AssNum, "assNum"),           FIELD(AssName, "assName"),
    FIELD(Price, "price", kOmitEmpty), FIELD(PriceAnnotation, "priceAnnotation"),
    FIELD(Description, "description"),
};

// A switched-off price list of one year.
struct PriceListRow {
  int64_t year = 0;
  int64_t num = 0;
};
RECORD(PriceListRow) = {FIELD(year, "year"), FIELD(num, "num")};

// A whole-number price that replaces the prices of every assortment of a price list.
struct PriceOverrideRow {
  int64_t num = 0;
  int64_t price = 0;
};
RECORD(PriceOverrideRow) = {FIELD(num, "num"), FIELD(price, "price")};

// The shared objects' keys after the organisation's collection prefix.
inline constexpr char kDisabledPriceListsKey[] = "PPriceListFlags";
inline constexpr char kPriceListOverridesKey[] = "PPriceListOverrides";

// Reads a purchase order from the local store by its head id.
using OrderReader = std::function<Result<purchaseorder::SDPurchaseOrder>(std::string_view head_id)>;

// The price lists of year or number `price_list_num` for the buyer and seller, without the
// forest-owner ("K") lists and, with `use_disabled_filter`, without those switched off.
planner::PriceListResults GetPriceLists(const PlannerStatePtr& state, int64_t price_list_num,
                                        int64_t buyer_vsys_num, int64_t seller_vsys_num,
                                        bool use_disabled_filter);

// The assortments of the price list priced for the order; `assortment_num` 0 or less means all.
Result<std::vector<PriceListAssortment>> GetAssortmentForPriceListPO(
    const PlannerStatePtr& state, const purchaseorder::SDPurchaseOrder& order,
    int64_t price_list_num, int64_t assortment_num);
// The same for the stored order with this head id.
Result<std::vector<PriceListAssortment>> GetAssortmentsForPriceList(const PlannerStatePtr& state,
                                                                    const OrderReader& orders,
                                                                    std::string_view head_id,
                                                                    int64_t price_list_num,
                                                                    int64_t assortment_num);
// Their JSON: the list, or its first entry alone.
planner::ByteResult GetAssortmentsForPriceList_AssortmentJSON(const PlannerStatePtr& state,
                                                              const OrderReader& orders,
                                                              std::string_view head_id,
                                                              int64_t price_list_num,
                                                              int64_t assortment_num);
planner::ByteResult GetAssortmentForPriceList_AssortmentJSON(const PlannerStatePtr& state,
                                                             const OrderReader& orders,
                                                             std::string_view head_id,
                                                             int64_t price_list_num,
                                                             int64_t assortment_num);

// The stored JSON of each setting, "[]" when nothing is stored.
planner::ByteResult DisabledPriceLists(const PlannerStatePtr& state);
planner::ByteResult PriceListOverride(const PlannerStatePtr& state);
// Stores the bytes as they are, when they are empty or a JSON array of the setting's rows; other
// bytes are refused with "Invalid price settings" and the stored value stays.
planner::BoolResult SaveDisabledPriceLists(const PlannerStatePtr& state, std::string_view json);
planner::BoolResult SavePriceListOverride(const PlannerStatePtr& state, std::string_view json);
// The settings decoded; of two fixed prices for one price list the later wins.
Result<std::vector<PriceListRow>> DisabledPriceListRows(const PlannerStatePtr& state);
Result<std::map<int64_t, int64_t>> PriceListOverrideRows(const PlannerStatePtr& state);

// A shared object's stored text: none without error when nothing is stored under the key.
Result<std::optional<std::string>> valueForSharedObject(const PlannerStatePtr& state,
                                                        std::string_view key);
planner::BoolResult persistSharedObject(const PlannerStatePtr& state, std::string_view key,
                                        std::string_view bytes);

}  // namespace ovra::pricelists
