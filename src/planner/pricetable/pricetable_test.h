// Product lines of a timber purchase order, for the tests of the price table and of what shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rireroro/purchaseorder/purchase_order.h"

namespace ovra::planner {

// The line of assortment `ass`, named "Sort ASS", planned for the months and volumes of `schedule`
// and with their sum as its volume. An empty id leaves the line without one.
inline rireroro::SDExtPurchaseLine Line(int64_t ass, std::string line_id,
                                        std::vector<std::pair<int64_t, int64_t>> schedule,
                                        std::optional<int64_t> price_list = std::nullopt) {
  rireroro::SDExtPurchaseLine line;
  line.AssortmentNum = ass;
  line.AssortmentName = "Sort " + std::to_string(ass);
  if (!line_id.empty()) line.LineID = std::move(line_id);
  line.PriceListNum = price_list;
  int64_t volume = 0;
  for (const auto& [start, vol] : schedule) {
    rireroro::SDExtDeliveryScheduleList entry;
    entry.PeriodStart = start;
    entry.Vol = vol;
    line.DeliveryScheduleList.push_back(entry);
    volume += vol;
  }
  line.Vol = volume;
  return line;
}

}  // namespace ovra::planner
