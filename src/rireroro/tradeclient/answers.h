// What the trade clients answer beside a decoded record. Plain values.
#pragma once

#include <string>

#include "base/cache/request_handler.h"
#include "rireroro/records/contractor_orders.h"
#include "rireroro/records/key_figures.h"

namespace ovra::tradeclient {

// A decoded answer and the time of the proxy's copy of it, in seconds since 1970.
template <class T>
struct Fetched {
  T value;
  double Updated = 0;
};

// A contractor order and the body it was read from.
struct ContractorOrderWithBody {
  rireroro::SDContractorOrder order;
  std::string body;
};

// The contractor orders of a purchase head, and their bodies as one JSON list.
struct ContractorOrdersWithBody {
  rireroro::SDContractorOrders orders;
  std::string body;
};

struct KeyFiguresAnswer {
  cache::CacheServerResponse answer;
  rireroro::SDKeyFiguresResponse figures;
};

}  // namespace ovra::tradeclient
