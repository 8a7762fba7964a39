/*
 * Draws coloured rectangles on a white map and tells which of them lies under a pixel. Answer
 * turns the query into a View, which ties pixels to map coordinates, and then calls GetMap for a
 * PNG or, with the stand that StandAt finds, GetFeatureInfo for GML. Both kinds of request go by
 * pixel centres and give a later stand precedence over an earlier one. Errors come back as a
 * Result, which the route's handler turns into a 400.
 */
#include "testing/forestplan/forest_plan_service.h"

#include "base/image/codec.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::standin {
namespace {

using Stand = ForestPlanService::Stand;

constexpr char kPath[] = "/cgi-bin/skogbruksplan";

// The piece of the map that a request is about.
struct View {
  geometry::Bounds box;
  int width = 0;
  int height = 0;

  // Rows count downwards while y grows upwards, so y is measured from max_y. For a box from 0 to
  // 100 both ways and 10 by 10 pixels, pixel (0, 0) has its centre at (5, 95) and pixel (9, 9) at
  // (95, 5).
  geometry::Point CentreOfPixel(int x, int y) const {
    return {box.min_x + (x + 0.5) * (box.max_x - box.min_x) / width,
            box.max_y - (y + 0.5) * (box.max_y - box.min_y) / height};
  }
};

Result<View> ParseView(const http::Query& query) {
  if (query.Get("CRS") != "EPSG:25833" || query.Get("Layers") != "hogstklasser") {
    return Errorf("unknown CRS or layer");
  }
  const std::string bbox = query.Get("BBOX");
  std::vector<double> numbers;
  for (const auto& text : text::Split(bbox, ",")) {
    ASSIGN_OR_RETURN(numbers.emplace_back(), text::ParseFiniteDouble(text));
  }
  if (numbers.size() != 4) return Errorf("BBOX needs four numbers");
  View view{.box = {numbers[0], numbers[1], numbers[2], numbers[3]}};
  ASSIGN_OR_RETURN(view.width, text::ParseInt32(query.Get("WIDTH")));
  ASSIGN_OR_RETURN(view.height, text::ParseInt32(query.Get("HEIGHT")));
  // The size comes from the caller and GetMap allocates an image of it, so it is checked before
  // the view is handed on.
  RETURN_IF_ERROR(image::CheckSize(view.width, view.height));
  return view;
}

const Stand* StandAt(const std::vector<Stand>& stands, geometry::Point p) {
  // Searches from the last stand added, because GetMap paints that one on top.
  for (auto stand = stands.rbegin(); stand != stands.rend(); ++stand) {
    // A box whose corners coincide stands for the point.
    if (stand->area.Overlaps({p.x, p.y, p.x, p.y})) return &*stand;
  }
  return nullptr;
}

Result<http::Response> GetMap(const std::vector<Stand>& stands, const View& view) {
  // Each stand over those before it, on the pixels whose centres it holds. A pixel's centre has its
  // column's x and its row's y, so the columns and the rows are each found once.
  image::Image map(view.width, view.height, {255, 255, 255, 255});
  for (const Stand& stand : stands) {
    if (stand.area.IsEmpty()) continue;
    const geometry::Bounds& a = stand.area;
    std::vector<int> columns, rows;
    for (int x = 0; x < view.width; ++x) {
      const double cx = view.CentreOfPixel(x, 0).x;
      // Both edges count as inside. With pixels 10 wide starting at 0, a stand from 20 to 40 takes
      // columns 2 and 3, whose centres are 25 and 35.
      if (a.min_x <= cx && cx <= a.max_x) columns.push_back(x);
    }
    for (int y = 0; y < view.height; ++y) {
      const double cy = view.CentreOfPixel(0, y).y;
      if (a.min_y <= cy && cy <= a.max_y) rows.push_back(y);
    }
    for (const int y : rows) {
      for (const int x : columns) map.Set(x, y, stand.colour);
    }
  }
  ASSIGN_OR_RETURN(std::string png, image::EncodePng(map));
  return http::Response{.headers = {{"Content-Type", "image/png"}}, .body = std::move(png)};
}

// A null stand gives the root element with nothing in it. An info entry of "alder" and "85"
// becomes <alder>85</alder>; neither part is escaped, so both must already be valid in XML.
http::Response GetFeatureInfo(const Stand* stand) {
  std::string gml = R"(<?xml version="1.0" encoding="UTF-8"?><msGMLOutput>)";
  if (stand != nullptr) {
    gml += "<hogstklasser_layer><hogstklasser_feature>";
    for (const auto& [name, text] : stand->info) gml += Sprintf("<%s>%s</%s>", name, text, name);
    gml += "</hogstklasser_feature></hogstklasser_layer>";
  }
  return {.headers = {{"Content-Type", "application/vnd.ogc.gml"}}, .body = gml + "</msGMLOutput>"};
}

Result<http::Response> Answer(const std::vector<Stand>& stands, const http::Query& query) {
  ASSIGN_OR_RETURN(const View view, ParseView(query));
  if (query.Get("REQUEST") == "GetMap") return GetMap(stands, view);
  if (query.Get("REQUEST") != "GetFeatureInfo") return Errorf("unknown REQUEST");
  // These count pixels within the view, which is why this request needs the box and the size as
  // well.
  ASSIGN_OR_RETURN(const int x, text::ParseInt32(query.Get("i")));
  ASSIGN_OR_RETURN(const int y, text::ParseInt32(query.Get("j")));
  return GetFeatureInfo(StandAt(stands, view.CentreOfPixel(x, y)));
}

}  // namespace

ForestPlanService::ForestPlanService() {
  server_.Route(std::string("GET ") + kPath, [this](const Call& call) {
    Result<http::Response> response = Answer(stands_.Load(), call.QueryParameters());
    return response ? *std::move(response) : http::TextResponse(400, response.error().text());
  });
}

std::string ForestPlanService::url() const { return server_.url() + kPath; }

}  // namespace ovra::standin
