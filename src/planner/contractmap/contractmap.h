// The data map that the harvest contract, its offer, the work order and the field-control report
// of a timber purchase order are rendered with: the stored order and everything the templates show
// beside it (map images, pickup locations, signature, harvest areas, price table, form sections,
// field controls, pre-notice and the organisation's company record). Any thread may call these;
// they read the sync databases and may ask the trade system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/value/value.h"
#include "planner/planner/env.h"
#include "planner/pricetable/price_table.h"

namespace ovra::planner {

// The map for the order with this head id. A watermark (an offer) lets missing pickup locations
// and price tables pass; without one (the contract) they fail the map for an organisation with the
// trade system. Other lookups that fail only leave their keys out.
Result<ValueMap> createReportMapForHeadID(PlannerEnv& env, const PlannerStatePtr& state,
                                          std::string_view head_id, std::string_view watermark);

// Cuts the "...Deadline" date-times to their dates, and adds the flag "KEY_VALUE" = true for every
// key, so that templates can test for one value.
void prepareAdditionalFieldsForContractReport(ValueMap& additional_fields);

// The price table's summary keys beside its rows: "priceListTableMonthsLength",
// "priceListTableMonths" (the first row's month names), "priceListTableAsterixText",
// "priceListTotalSum" (the rows' volumes) and "priceListSumPerMonth" (the j-th months' volumes
// over all rows, as long as the longest row).
void addPriceTableSummary(const std::vector<PriceListContractRow>& rows, ValueMap& map);

// The names of the order's supply points, each once, joined by "/". Fails with
// "fant ikke hentested for dette oppdraget HEAD" without any, and "mangler hentested" without
// names.
Result<std::string> pickupLocationName(PlannerEnv& env, const PlannerStatePtr& state,
                                       std::string_view head_id);

}  // namespace ovra::planner
