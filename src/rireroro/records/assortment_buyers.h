// Who buys what an order line ships to the road. Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/value/record.h"

namespace ovra::rireroro {

// The buyers of one order line, gathered from its shipped-to-road totals.
struct SDAssortmentBuyers {
  int64_t AssNum = 0;
  std::string AssName;
  int64_t PriceList = 0;
  std::string LineID;
  std::vector<std::string> Buyers;
};
RECORD(SDAssortmentBuyers) = {
    FIELD(AssNum, "assNum"), FIELD(AssName, "assName"), FIELD(PriceList, "priceListNum"),
    FIELD(LineID, "lineID"), FIELD(Buyers, "buyers"),
};
using SDAssortmentBuyersList = std::vector<SDAssortmentBuyers>;

}  // namespace ovra::rireroro
