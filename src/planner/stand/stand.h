// The forest stands at a point of the map: for each of the organisation's stand layers, the first
// stand that the layer has there, with its site class, number, cutting class, age, species shares
// and volume. The layers are the organisation's, or a built-in list chosen by its number. A layer
// of vector tiles or of the forest-plan map needs the network; a local collection does not.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/value/record.h"
#include "geo/agsidentify/response.h"
#include "geo/floodfill/identify.h"
#include "geo/geometry/records.h"
#include "schema/messages/messages.h"

namespace ovra::planner::stand {

// What a stand identify asks of the map's identify.
class IdentifyHandler {
 public:
  virtual ~IdentifyHandler() = default;
  // The local feature databases' answer for the collection.
  virtual Result<agsidentify::AgsIdentifyResponse> PerformFeatureDatabaseIdentify(
      std::string_view layer) const = 0;
  // The answer of one layer of vector tiles.
  virtual Result<agsidentify::AgsIdentifyResponse> PerformSingleOvraGisVectorLayerIdentify(
      std::string_view layer) const = 0;
  // In EPSG:25833.
  virtual const geometry::PointGeometry& Point() const = 0;
};

// One stand. Shares are in per cent.
struct StandResult {
  ValueMap Attributes;
  geometry::PolygonGeometry Geometry;
  double Area = 0;  // m²
  std::string Title;
  std::string Bonitet;
  std::string TeigNum;
  std::string StandNum;
  int64_t Hogstklasse = 0;
  int64_t Alder = 0;
  double PercGran = 0;
  double PercFuru = 0;
  double PercLauv = 0;
  double TotalVolume = 0;
  std::string TotalVolumeType;
  std::string LayerName;
};
RECORD(StandResult) = {
    FIELD(Attributes, "attributes"),
    FIELD(Geometry, "geometry"),
    FIELD(Area, "area"),
    FIELD(Title, "title"),
    FIELD(Bonitet, "bonitet", kOmitEmpty),
    FIELD(TeigNum, "teigNum", kOmitEmpty),
    FIELD(StandNum, "standNum", kOmitEmpty),
    FIELD(Hogstklasse, "hogstklasse", kOmitEmpty),
    FIELD(Alder, "alder", kOmitEmpty),
    FIELD(PercGran, "percGran"),
    FIELD(PercFuru, "percFuru"),
    FIELD(PercLauv, "percLauv"),
    FIELD(TotalVolume, "totalVolume"),
    FIELD(TotalVolumeType, "totalVolumeType"),
    FIELD(LayerName, "layerName"),
};

// The built-in stand layers of an organisation; never empty.
std::vector<pb::ConfigMapIdentifyConfig> getHardCodedConfigForOrgNum(std::string_view org_num);

// One stand identify. It refers to the handler, which must outlive it; use it on one thread.
class Identify {
 public:
  Identify(std::vector<pb::ConfigMapIdentifyConfig> layers, const IdentifyHandler& handler,
           std::shared_ptr<http::InternetClient> client,
           std::shared_ptr<floodfill::AdditionalAttributesAdder> volumes)
      : layers_(std::move(layers)),
        handler_(handler),
        client_(std::move(client)),
        volumes_(std::move(volumes)) {}

  // Offline only the layers of local collections are asked. A layer that fails is logged and
  // passed over.
  std::vector<StandResult> Do(bool online);

  // Appends the stand of the layer's hit.
  void addNewResult(const pb::ConfigMapIdentifyConfig& layer,
                    const agsidentify::AgsIdentifyResult& hit);

 private:
  // The first hit of the layer, if it has a geometry.
  Result<std::optional<agsidentify::AgsIdentifyResult>> Query(
      const pb::ConfigMapIdentifyConfig& layer, bool online) const;

  const std::vector<pb::ConfigMapIdentifyConfig> layers_;
  const IdentifyHandler& handler_;
  const std::shared_ptr<http::InternetClient> client_;
  const std::shared_ptr<floodfill::AdditionalAttributesAdder> volumes_;  // May be null.
  std::vector<StandResult> results_;
};

// With no configured layers, the built-in ones. Fails with "no config for " + the organisation
// number when there are none.
Result<std::unique_ptr<Identify>> NewStandIdentify(
    std::string_view org_num, std::shared_ptr<http::InternetClient> client,
    std::vector<pb::ConfigMapIdentifyConfig> configured, const IdentifyHandler& handler,
    std::shared_ptr<floodfill::AdditionalAttributesAdder> volumes);

}  // namespace ovra::planner::stand
