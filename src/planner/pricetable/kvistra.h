// The price basis, estimated income and, in the newer cost model, the estimated costs and net
// result that the kvistra company's harvest contract shows, and the note below every contract's
// price table. Plain functions of their arguments; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/value.h"
#include "planner/pricetable/price_table.h"

namespace ovra::planner {

// Fixed decimals, rounded half to even on the double's exact value, blanks between groups of three
// digits and "," before the decimals: 1 234 567,89.
std::string formatKvistraAmount(double amount, int decimals);

// A finite number under the key: a number as it is, or a text with "," for "." and blanks around.
std::optional<double> contractNumber(const ValueMap& map, std::string_view key);

struct PriceSummary {
  double averagePrice = 0;
  double totalValue = 0;
};
// Over the rows with a volume: none when a price there is unreadable or negative, or without
// volume.
std::optional<PriceSummary> estimatedPriceSummary(const std::vector<PriceListContractRow>& rows);

// "* Basispris ut fra pristabell. " when a price carries the asterisk, else "".
std::string asterixTextForPriceTable(const std::vector<PriceListContractRow>& rows);

// Adds the kvistra company's keys to the contract's data map.
void addKvistraContractFields(ValueMap& data, const std::vector<PriceListContractRow>& rows);

}  // namespace ovra::planner
