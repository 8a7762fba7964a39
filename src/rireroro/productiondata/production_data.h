// The client of the production-data service, which keeps the production of a contractor order for
// organisations without the timber-trade system: whether it is produced, whether everything is
// delivered to road, the shipped-to-road messages with their totals, and key figures.
//
// Every request goes through the caching proxy, in the organisation's own collection. Reads are
// answered from the proxy's copy when the service cannot be reached; writes always go to the
// service ("WebNoCache"), so that a write the service never saw is never reported done.
//
// A CachedClient holds no mutable state: threads may share it and call it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cache/request_handler.h"
#include "base/error/error.h"
#include "base/task/context.h"
#include "base/value/record.h"
#include "rireroro/records/production.h"

namespace ovra::productiondata {

// One key figure of an order: a product and its volume of one category.
struct KeyFigure {
  int64_t ProductKey = 0;
  std::string ProductNumber;
  std::string ProductName;
  double Volume = 0;
  std::string VolumeCategory;
};
RECORD(KeyFigure) = {
    FIELD(ProductKey, "ProductKey"),         FIELD(ProductNumber, "ProductNumber"),
    FIELD(ProductName, "ProductName"),       FIELD(Volume, "Volume"),
    FIELD(VolumeCategory, "VolumeCategory"),
};

// The kind of volume that key figures are asked for; the trade client asks for prices.
using VolumeCategory = std::string_view;
inline constexpr char kPriceVolume[] = "price";

// Cache modes of the proxy; a read takes the first one given where it lets the caller choose.
using Modes = std::vector<std::string>;

class ProductionFileClient {
 public:
  virtual ~ProductionFileClient() = default;

  virtual Result<bool> GetProduced(const Context& ctx, std::string_view contractor_order_id,
                                   const Modes& modes = {}) const = 0;
  virtual Status SetProduced(const Context& ctx, std::string_view contractor_order_id,
                             bool value) const = 0;
  virtual Result<bool> GetDeliveredToRoad(const Context& ctx, std::string_view contractor_order_id,
                                          const Modes& modes = {}) const = 0;
  virtual Status SetDeliveredToRoad(const Context& ctx, std::string_view contractor_order_id,
                                    bool value) const = 0;
  virtual Result<rireroro::SDReportedShippedToRoadMessage> AddShippedToRoadMessage(
      const Context& ctx, std::string_view contractor_order_id,
      const rireroro::SDPostShippedToRoadMessage& message) const = 0;
  // The totals per order line at one pickup location.
  virtual Result<rireroro::SDTotalShippedToRoadMessages> GetTotalShippedToRoadMessages(
      const Context& ctx, std::string_view contractor_order_id, std::string_view geoposition_id,
      const Modes& modes = {}) const = 0;
  virtual Result<std::vector<KeyFigure>> KeyFigures(const Context& ctx, std::string_view order_id,
                                                    VolumeCategory category,
                                                    const Modes& modes = {}) const = 0;
};

class CachedClient final : public ProductionFileClient {
 public:
  // `base_url` without a trailing slash. The organisation number names the proxy's collection.
  CachedClient(std::string base_url, std::shared_ptr<cache::CacheRequestHandler> cache,
               std::string org_num);

  // Always "WebThenCache", whatever the modes say.
  Result<bool> GetProduced(const Context& ctx, std::string_view contractor_order_id,
                           const Modes& modes = {}) const override;
  Status SetProduced(const Context& ctx, std::string_view contractor_order_id,
                     bool value) const override;
  // Always "WebThenCache", whatever the modes say.
  Result<bool> GetDeliveredToRoad(const Context& ctx, std::string_view contractor_order_id,
                                  const Modes& modes = {}) const override;
  Status SetDeliveredToRoad(const Context& ctx, std::string_view contractor_order_id,
                            bool value) const override;
  Result<rireroro::SDReportedShippedToRoadMessage> AddShippedToRoadMessage(
      const Context& ctx, std::string_view contractor_order_id,
      const rireroro::SDPostShippedToRoadMessage& message) const override;
  // Always "WebThenCache", whatever the modes say.
  Result<rireroro::SDTotalShippedToRoadMessages> GetTotalShippedToRoadMessages(
      const Context& ctx, std::string_view contractor_order_id, std::string_view geoposition_id,
      const Modes& modes = {}) const override;
  // In the first mode given, else "WebThenCache".
  Result<std::vector<KeyFigure>> KeyFigures(const Context& ctx, std::string_view order_id,
                                            VolumeCategory category,
                                            const Modes& modes = {}) const override;

 private:
  Status Send(const Context& ctx, std::string_view method, std::string_view path,
              std::string_view mode, std::string body, Ref target) const;
  // GETs a flag answer; one without its "val" fails.
  Result<bool> GetFlag(const Context& ctx, const std::string& path) const;

  const std::string base_url_;
  const std::shared_ptr<cache::CacheRequestHandler> cache_;
  const std::string org_num_;
};

// The client of the production service when `environment` is empty, else of the test service.
// Fails when that address is not set.
Result<std::shared_ptr<const ProductionFileClient>> NewCachedClient(
    std::string_view environment, std::shared_ptr<cache::CacheRequestHandler> cache,
    std::string org_num);

}  // namespace ovra::productiondata
