// How much of a property is forest, by NIBIO's farm map at the setting registers.areaStatistics.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/task/context.h"
#include "model/records/gbnr.h"

namespace ovra::propertyinfo {

// The operator's forwarding proxy, which holds the service's token in the client's place.
struct ProxyConfig {
  std::string URL;                               // Empty means that there is no proxy.
  std::shared_ptr<http::InternetClient> Client;  // One that is logged in.
  std::string AuthCollection;
};

// In square metres.
struct AreaCalculations {
  double ProductiveForestArea = 0;
  double TotalForestArea = 0;
  double TotalArea = 0;

  bool operator==(const AreaCalculations&) const = default;
};

// Its requests ask a caching proxy on their way to keep the answer for a week. Threads may share
// it.
struct ForestAreaService {
  std::shared_ptr<http::InternetClient> Client;  // Needed unless there is a proxy.
  std::optional<ProxyConfig> Proxy;
  std::string Token;  // Reaches no error, log, cache key or forwarding proxy.
  bool RequireToken = false;

  // The sums over the whole farm that the property belongs to, or else over the property. One that
  // the service does not know is an EmptyResult error.
  Result<AreaCalculations> GetAllAreasFromAPI(const model::GBNR& property,
                                              const Context& ctx = {}) const;
};

}  // namespace ovra::propertyinfo
