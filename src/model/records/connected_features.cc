/*
 * Carries connected flags over from one set of orders to another, leaving unmatched orders as they
 * are.
 */
#include "model/records/connected_features.h"

#include <algorithm>

namespace ovra::model {

void ConnectedFeatures::FlagExistingConnections(const ConnectedFeatures& existing) {
  for (ConnectedFeaturesOrder& order : Orders) {
    // The same id under another order type is a different order.
    const auto same = std::ranges::find_if(existing.Orders, [&](const auto& other) {
      return other.GlobalID == order.GlobalID && other.OrderType == order.OrderType;
    });
    if (same != existing.Orders.end() && same->Connected) order.Connected = true;
  }
}

}  // namespace ovra::model
