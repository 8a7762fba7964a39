// Timber volumes of stand outlines, from a service built on the SR16 forest resource map.
#pragma once

#include <memory>
#include <string>

#include "base/http/internet_client.h"
#include "geo/floodfill/identify.h"

namespace ovra::sr16volumes {

// Threads may share it.
class Client final : public floodfill::AdditionalAttributesAdder {
 public:
  // `base_url` is the whole address that is posted to. Without `http`, a client of its own with a
  // limit of 60 seconds on each exchange.
  explicit Client(std::string base_url, std::shared_ptr<http::InternetClient> http = nullptr);

  // The service's attributes, under its own names. Nothing is retried.
  Result<ValueMap> LookupSr16VolumesForFeatures(
      const Context& ctx, const geometry::PolygonGeometries& polygons) override;

 private:
  const std::string base_url_;
  const std::shared_ptr<http::InternetClient> http_;
};

}  // namespace ovra::sr16volumes
