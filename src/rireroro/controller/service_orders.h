// The service-order ids that one removal or repair has resolved, so that each order is looked up
// once however many collections ask. Internal to this module; one thread at a time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/error/error.h"
#include "rireroro/controller/controller.h"

namespace ovra::controller {

class ServiceOrderMemo {
 public:
  explicit ServiceOrderMemo(const Controller& controller) : controller_(controller) {}

  // Looked up as "CacheThenWeb"; a failure is kept too.
  const Result<std::string>& Resolve(std::string_view order_id, std::string_view org_num) {
    const auto key = std::make_pair(std::string(org_num), std::string(order_id));
    if (const auto found = ids_.find(key); found != ids_.end()) return found->second;
    return ids_.emplace(key, controller_.serviceOrderId(order_id, org_num, cache::kCacheThenWeb))
        .first->second;
  }

 private:
  const Controller& controller_;
  std::map<std::pair<std::string, std::string>, Result<std::string>> ids_;
};

}  // namespace ovra::controller
