/*
 * Finds the forest stand under a clicked point by flood-filling a map image, and answers in the
 * form of an identify response. The image is fetched for the job's window, filled, traced into
 * loops, converted to map coordinates and smoothed. Attributes come from a second request to the
 * same map service, and volumes from an optional adder. Failure to get the outline fails the job,
 * while failure to get attributes or volumes is only logged. The window may be widened on the way,
 * and later steps use the widened one.
 */
#include "geo/floodfill/identify.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/image/codec.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/parse.h"
#include "base/value/json_util.h"
#include "geo/geometry/measure.h"
#include "geo/geometry/reshape.h"
#include "geo/reproj/reproj.h"

namespace ovra::floodfill {
namespace {

using agsidentify::AgsIdentifyResponse;
using geometry::PolygonGeometry;

// Counted in points of a loop: fewer than three cannot enclose an area.
constexpr size_t kLeastHoleSize = 3;

// The parameters that place a request on the map.
std::string WindowParameters(const FloodFillIdentify& job) {
  // Both requests take their window from here, so a pixel in the attribute request means the same
  // place as in the image. One size serves for width and height, so the image is square.
  const geometry::Extent& w = job.Window;
  return Sprintf("BBOX=%.3f,%.3f,%.3f,%.3f&WIDTH=%v&HEIGHT=%v", w.Xmin, w.Ymin, w.Xmax, w.Ymax,
                 job.ImageSize, job.ImageSize);
}

Result<image::Image> FetchMap(const FloodFillIdentify& job) {
  ASSIGN_OR_RETURN(const std::string base, GetSettings().Maps.ForestPlanWms.Require());
  const std::string url = Sprintf(
      "%s?SERVICE=WMS&REQUEST=GetMap&FORMAT=image/png&BGCOLOR=0xFFFFFF&TRANSPARENT=FALSE"
      "&VERSION=1.3.0&CRS=EPSG:25833&EXCEPTION=blank&%s&Layers=hogstklasser",
      base, WindowParameters(job));
  log::Debugf("Attempting to flood-fill bestand by parsing image from %v", url);
  ASSIGN_OR_RETURN(const http::Response response, job.WebClient.Do({.url = url}));
  if (response.status != 200) {
    return Errorf("skogbruksplan returned status code %v", response.status);
  }
  ASSIGN_OR_RETURN(image::Image map, image::DecodePng(response.body));
  // ToRings scales by ImageSize, so an image of another size would put the outline in the wrong
  // place.
  if (map.width() != job.ImageSize || map.height() != job.ImageSize) {
    return Errorf("skogbruksplan returned an image of %vx%v pixels, expected %vx%v", map.width(),
                  map.height(), job.ImageSize, job.ImageSize);
  }
  return map;
}

// The outer loop of the filled area, then those of its holes.
std::vector<Pixels> TraceLoops(const image::Image& map, const Mask& fill, ArtifactSaver* saver) {
  const Pixels edges = fill.Edges();
  const Pixels cleaned = SimplifyGrid(edges);
  std::vector<Pixels> loops = TraceEdges(cleaned);
  // Leaves before the erase below, which steps past the first loop and so needs one to exist.
  if (loops.empty()) return loops;
  const auto is_speck = [](const Pixels& loop) { return loop.size() < kLeastHoleSize; };
  // The search starts at the second loop, so the outer one stays however small it is.
  loops.erase(std::remove_if(loops.begin() + 1, loops.end(), is_speck), loops.end());

  if (saver != nullptr) {
    saver->Save("1_orig.png", [&] { return map; });
    saver->Save("2_filled.png", [&] { return fill.ToImage(); });
    saver->Save("4_edges.png", [&] { return DrawLinesBetweenPoints(edges); });
    saver->Save("5_cleaned.png", [&] { return DrawLinesBetweenPoints(cleaned); });
    // Numbering goes on from the files above: the outer loop becomes 6_outer.png, the first hole
    // 7_hull.png.
    for (size_t i = 0; i < loops.size(); ++i) {
      saver->Save(Sprintf("%d_%s.png", 6 + i, i == 0 ? "outer" : "hull"),
                  [&] { return DrawLinesBetweenPoints(loops[i]); });
    }
  }
  return loops;
}

// Pixels to map coordinates, to the centimetre. Holes are turned to run against the outline.
geometry::PointLists ToRings(const std::vector<Pixels>& loops, const FloodFillIdentify& job) {
  const geometry::Extent& window = job.Window;
  // Map units per pixel: a window 500 m wide drawn on 1000 pixels gives 0.5, and pixel 10 then
  // lies 5 m from the left edge.
  const double pixel_width = (window.Xmax - window.Xmin) / job.ImageSize;
  const double pixel_height = (window.Ymax - window.Ymin) / job.ImageSize;
  geometry::PointLists rings;
  for (const Pixels& loop : loops) {
    geometry::PointList& ring = rings.emplace_back();
    for (const Pixel& p : loop) {
      // Pixel rows count downwards from the top while y grows northwards, so y is taken from Ymax.
      ring.push_back({reproj::RoundToDecimals(window.Xmin + pixel_width * p.x, 2),
                      reproj::RoundToDecimals(window.Ymax - pixel_height * p.y, 2)});
    }
    if (rings.size() > 1) std::ranges::reverse(ring);
  }
  return rings;
}

// The smoothed outline of the stand at the centre of the window; no rings when there is no stand.
Result<geometry::PointLists> FindOutline(const FloodFillIdentify& job) {
  ASSIGN_OR_RETURN(const image::Image map, FetchMap(job));
  ASSIGN_OR_RETURN(const std::optional<Mask> fill, Fill(map));
  // No fill is a normal outcome and not an error. The empty list tells Do that there is no stand
  // here.
  if (!fill) {
    log::Debugf("No fill found, probably a transparent pixel at %v", job.ClickPoint);
    return geometry::PointLists();
  }
  return geometry::SmoothPolygonRings(ToRings(TraceLoops(map, *fill, job.Saver), job));
}

// Returns an empty map on failure, so that the outline can still be answered without attributes.
ValueMap FetchAttributes(const FloodFillIdentify& job) {
  const Result<HogstklasserFeature> feature = job.GetFeature();
  if (!feature) {
    log::Warnf("Error parsing attributes for hogstklasser");
    return {};
  }
  Result<ValueMap> attributes = StructToMap(*feature);
  if (!attributes) log::Warnf("Error converting feature to attribute map");
  return std::move(attributes).value_or(ValueMap());
}

// A fill that leaked into a neighbour of the same colour shows as too large an area.
void CompareAreas(const PolygonGeometry& stand, const ValueMap& attributes) {
  // This check only logs and does not change the answer. It ends quietly when the stated area is
  // missing or is not a whole number.
  const auto text = attributes.find("Arealm2");
  if (text == attributes.end()) return;
  const Result<int64_t> stated = text::ParseInt(text->second.AsText());
  if (!stated) return;
  // If the area cannot be calculated it counts as 0, and any positive stated area then brings the
  // warning.
  const double traced = geometry::PolygonCalcArea(stand).value_or(0);
  log::Debugf("*** Calclulated area from flood fill %v, area from attributes %v", traced, *stated);
  const auto area = static_cast<double>(*stated);
  // For a traced area of 10000, stated areas from 9800 to 10200 pass.
  if (area < 0.98 * traced || area > 1.02 * traced) {
    log::Warnf(
        "Flood-filled area differs by more than 2%% from area returned by WMS-service. Are we sure "
        "the flood-fill was successful?!");
  }
}

void AppendSr16Attributes(AdditionalAttributesAdder& adder, const PolygonGeometry& stand,
                          ValueMap& attributes) {
  const Result<ValueMap> volumes = adder.LookupSr16VolumesForFeatures(Context(), {stand});
  if (!volumes) {
    log::Errorf("Unable to fetch sr16 volumes: %v", volumes.error());
    return;
  }
  // A volume with the same name as an existing attribute replaces it. On failure, above, the
  // attributes stay as they were.
  for (const auto& [name, value] : *volumes) attributes[name] = value;
}

AgsIdentifyResponse ToResponse(PolygonGeometry stand, ValueMap attributes) {
  // Only the rings are moved out of the stand, so its spatial reference can still be read on the
  // next line.
  agsidentify::AgsIdentifyGeometry shape{
      .Rings = std::move(stand.Rings),
      .SpatialReference = agsidentify::AgsIdentifySpatialReference{stand.SpatialReference.Wkid}};
  return {.Results = {{.LayerName = "Aldersklasseriskog",
                       .DisplayFieldName = "Hogstklasser",
                       .Value = "Test",
                       .Attributes = std::move(attributes),
                       .GeometryType = "esriGeometryPolygon",
                       .Geometry = std::move(shape)}}};
}

}  // namespace

Result<std::optional<AgsIdentifyResponse>> FloodFillIdentify::Do() {
  Result<geometry::PointLists> rings = FindOutline(*this);
  // An out-of-bounds error gets one more try with a larger window; other errors, and a second
  // failure, are returned below.
  if (!rings && rings.error().Is(kOutOfBounds)) {
    const double width = Window.Xmax - Window.Xmin;
    // The old width becomes the distance from the click to each side: a window 200 m wide becomes
    // 400 m wide and square, with the click at its centre. ImageSize stays the same, so a pixel
    // covers more ground and the outline gets coarser. The member itself is changed, so GetFeature
    // later asks with this window too.
    Window = {.Xmax = ClickPoint.X + width,
              .Xmin = ClickPoint.X - width,
              .Ymax = ClickPoint.Y + width,
              .Ymin = ClickPoint.Y - width,
              .SpatialReference = ClickPoint.SpatialReference};
    rings = FindOutline(*this);
  }
  RETURN_IF_ERROR(rings);
  if (rings->empty()) return std::nullopt;

  PolygonGeometry stand{.Rings = *std::move(rings),
                        .SpatialReference = {.Wkid = ClickPoint.SpatialReference.Wkid}};
  ValueMap attributes = FetchAttributes(*this);
  // Runs before the volumes are merged in, since those may replace attributes of the same name.
  CompareAreas(stand, attributes);
  if (AttributesAdder != nullptr) AppendSr16Attributes(*AttributesAdder, stand, attributes);
  return ToResponse(std::move(stand), std::move(attributes));
}

// Asks about the middle pixel of the current window, so it describes the clicked stand only while
// the click lies at the window's centre. After a widening it has to run later than the new window
// is set, as it does in Do.
Result<HogstklasserFeature> FloodFillIdentify::GetFeature() const {
  ASSIGN_OR_RETURN(const std::string base, GetSettings().Maps.ForestPlanWms.Require());
  const std::string url = Sprintf(
      "%s?SERVICE=WMS&REQUEST=GetFeatureInfo&QUERY_LAYERS=hogstklasser"
      "&INFO_FORMAT=application/vnd.ogc.gml&CRS=EPSG:25833&VERSION=1.3.0&%s&i=%v&j=%v"
      "&Layers=hogstklasser",
      base, WindowParameters(*this), ImageSize / 2, ImageSize / 2);
  log::Debugf("Add attributes to flood-filled bestand, by getting %v", url);
  ASSIGN_OR_RETURN(const http::Response response, WebClient.Do({.url = url}));
  if (response.status != 200) {
    log::Warnf("Unexepectedly got status %v from %v", response.StatusLine(), url);
    return Errorf("got status %v from Aldersklasseriskog", response.StatusLine());
  }
  // An answer without a matching feature also succeeds, with all members empty.
  return ParseHogstklasserGml(response.body);
}

}  // namespace ovra::floodfill
