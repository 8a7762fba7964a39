// Finds the forest stand under a map point. The forest-plan service publishes its stands only as a
// picture, so the outline is traced from the area that has the colour of the point.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/image/image.h"
#include "base/task/context.h"
#include "geo/agsidentify/response.h"
#include "geo/floodfill/feature_info.h"
#include "geo/floodfill/outline.h"
#include "geo/geometry/records.h"

namespace ovra::floodfill {

// Is offered a picture of each step, for debugging. Drawing one is costly, so it happens only if
// the saver calls `render`, which it may do until Save returns.
class ArtifactSaver {
 public:
  virtual ~ArtifactSaver() = default;
  virtual void Save(std::string_view name, const std::function<image::Image()>& render) = 0;
};

class NoopArtifactSaver final : public ArtifactSaver {
 public:
  void Save(std::string_view, const std::function<image::Image()>&) override {}
};

// Knows more about a stand once its outline is found: the stand-volume service.
class AdditionalAttributesAdder {
 public:
  virtual ~AdditionalAttributesAdder() = default;
  virtual Result<ValueMap> LookupSr16VolumesForFeatures(
      const Context& ctx, const geometry::PolygonGeometries& polygons) = 0;
};

// One identify, on the caller's thread. The service's address is the setting maps.forestPlanWms.
struct FloodFillIdentify {
  geometry::PointGeometry ClickPoint;  // in EPSG:25833
  geometry::Extent Window;             // centred on ClickPoint
  int ImageSize = 0;                   // the width and height of the map image, in pixels
  http::InternetClient& WebClient;
  AdditionalAttributesAdder* AttributesAdder = nullptr;  // these two may be null
  ArtifactSaver* Saver = nullptr;

  // An answer with one result, or none when there is no stand at the point. For a stand that does
  // not fit, Window is doubled once; if it still does not fit, the error is kOutOfBounds.
  // Attributes that cannot be had are logged and left out.
  Result<std::optional<agsidentify::AgsIdentifyResponse>> Do();

  // What the service says about the stand at the centre of Window.
  Result<HogstklasserFeature> GetFeature() const;
};

}  // namespace ovra::floodfill
