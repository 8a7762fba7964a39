// Converts between zipped shapefiles and features, through an outside service built on GDAL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/task/context.h"
#include "geo/geometry/geojson.h"
#include "model/agsfeature/feature.h"

namespace ovra::gdalclient {

// An ArcGIS feature set.
struct FeatureCollection {
  std::string Type;
  std::string GeometryType;
  std::vector<model::AnyFeature> Features;
};
RECORD(FeatureCollection) = {
    FIELD(Type, "type"),
    FIELD(GeometryType, "geometryType"),
    FIELD(Features, "features"),
};

// A shapefile is the bytes of its ZIP archive. Nothing is retried. Threads may share a converter.
class Converter {
 public:
  virtual ~Converter() = default;

  virtual Result<std::string> ConvertFeaturesToShapefile(const Context& ctx,
                                                         const model::Features& features,
                                                         std::string_view filename,
                                                         int64_t source_epsg) = 0;

  // From longitude and latitude.
  virtual Result<std::string> ConvertGeoJsonToShapefile(
      const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
      std::string_view filename) = 0;

  virtual Result<std::string> ConvertGeoJsonToShapefileWithEPSG(
      const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
      std::string_view filename, int64_t source_epsg) = 0;

  // Bytes that are no ZIP archive are refused without asking.
  virtual Result<FeatureCollection> ConvertShapefileToEsri(const Context& ctx, std::string_view zip,
                                                           int64_t source_epsg,
                                                           int64_t target_epsg) = 0;

  virtual Status Ping(const Context& ctx) = 0;
};

class HTTPClient final : public Converter {
 public:
  // `base_url` has no closing "/". Without `http`, a client of its own with a limit of 60 seconds
  // on each exchange.
  explicit HTTPClient(std::string base_url, std::shared_ptr<http::InternetClient> http = nullptr);

  const std::string& BaseURL() const { return base_url_; }

  Result<std::string> ConvertFeaturesToShapefile(const Context& ctx,
                                                 const model::Features& features,
                                                 std::string_view filename,
                                                 int64_t source_epsg) override;
  Result<std::string> ConvertGeoJsonToShapefile(
      const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
      std::string_view filename) override;
  Result<std::string> ConvertGeoJsonToShapefileWithEPSG(
      const Context& ctx, const geometry::GeoJsonFeatureCollection& collection,
      std::string_view filename, int64_t source_epsg) override;
  Result<FeatureCollection> ConvertShapefileToEsri(const Context& ctx, std::string_view zip,
                                                   int64_t source_epsg,
                                                   int64_t target_epsg) override;
  Status Ping(const Context& ctx) override;

 private:
  Result<std::string> Post(const Context& ctx, std::string url, std::string_view content_type,
                           std::string body) const;

  const std::string base_url_;
  const std::shared_ptr<http::InternetClient> http_;
};

}  // namespace ovra::gdalclient
