// What identify asks of the application, and how it answers. All of it is called from several
// threads at once, under no lock, and perhaps after the call that began the run has returned.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "map/identify/features_at_point.h"
#include "org/mapservices/server_json.h"
#include "org/orgconfig/map_config.h"
#include "schema/messages/messages.h"

namespace ovra::identify {

// The collections on this device.
class LocalIdentifySource {
 public:
  virtual ~LocalIdentifySource() = default;

  virtual std::string AliasForCollection(std::string_view collection) const = 0;

  // What the user may do with a feature. Without an answer, the feature is not shown.
  virtual Result<pb::PBEditConfig> EditConfig(
      std::string_view org_num, std::string_view collection,
      const featurelayer::FeatureAttributes& attributes) const = 0;

  // See features_at_point.h.
  virtual Result<FeaturesAtPoint> GetFeaturesForPoint(
      const geometry::PointGeometry& point, const std::optional<model::DBQueryWhere>& where,
      std::string_view collection, double map_width) const = 0;

  virtual bool HasCollection(std::string_view collection) const = 0;
};

// Takes each layer's answer. They may arrive in another order than that of their countdown.
using IdentifyCallbacks = std::function<void(pb::PBIdentifyCallback)>;

// The owners of the property at a point.
using MatrikkelQuerySource = std::function<Result<std::vector<pb::PBAgsIdentifyFeature>>(
    std::string_view org_num, const geometry::PointGeometry& point)>;

using CollectionFetcher = std::function<Result<model::CollectionPtr>(std::string_view name)>;

using IdentifyOverviewMapButtonProvider = std::function<std::vector<pb::PBOverviewMapButton>(
    std::string_view collection, std::string_view global_id,
    const featurelayer::FeatureAttributes& attributes)>;

// The functions must own what they capture.
struct IdentifySources {
  std::shared_ptr<const orgconfig::MapConfig> map;
  std::shared_ptr<const mapservices::Serverjson> services;
  std::shared_ptr<http::InternetClient> http;
  IdentifyCallbacks callbacks;  // Needed only by IdentifyHandler::Do().

  std::shared_ptr<const LocalIdentifySource> local;  // May be null.
  MatrikkelQuerySource matrikkel;                    // May be null.
  CollectionFetcher collections;                     // Needed with `local`.

  std::string token_server_url;  // For secured ArcGIS services; see map/tokens.
};

}  // namespace ovra::identify
