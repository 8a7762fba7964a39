// The price of an assortment for the base log: the log of diameter 200 and length 490 in the units
// of the price list's dimension matrix. A pure function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "rireroro/records/price_lists.h"

namespace ovra::rireroro {

// The measuring method by volume, which is assumed when none is given.
inline constexpr int64_t kPerVolumeMeasuringMethod = 9;

struct BaseLogPrice {
  double price = 0;
  // "(enhet)" for a price per unit, else the "diameter/length" of the dimension priced.
  std::string dimension;
};

// By volume, the first table's price, which all the assortment's entries must agree on to the
// whole number; otherwise, and when that price is not set, the base log's price in the matrix, or
// that of the largest dimension below it. Fails, in Norwegian, when nothing prices it.
Result<BaseLogPrice> PriceListForBaseLog(const SDPriceListSortList& sorts, int64_t assortment,
                                         std::optional<int64_t> measuring_method = std::nullopt);

}  // namespace ovra::rireroro
