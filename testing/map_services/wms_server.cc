/*
 * Answers "/wms" by turning the pixel asked about into map coordinates and writing an HTML table
 * for each feature there in the layers asked for. FeatureTables checks the kind of request and
 * SpotAskedAbout the box and the pixel. An error from either becomes text in the same page, so a
 * client must read the body to tell failure from success.
 */
#include "testing/map_services/wms_server.h"

#include <array>

#include "base/text/lists.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::standin {
namespace {

struct Spot {
  double x = 0;
  double y = 0;
};

// The pixels are counted from the upper left corner of the box.
Result<Spot> SpotAskedAbout(const http::Query& query) {
  std::vector<std::string> texts = text::Split(query.Get("BBOX"), ",");
  if (texts.size() != 4 || query.Get("CRS") != "EPSG:25833") return Errorf("invalid BBOX or CRS");
  // Joins the pixel and the image size to the four box values, in the order in which the names are
  // bound below.
  for (const char* key : {"i", "j", "WIDTH", "HEIGHT"}) texts.push_back(query.Get(key));

  std::array<double, 8> numbers;
  for (size_t n = 0; n < numbers.size(); ++n) {
    ASSIGN_OR_RETURN(numbers[n], text::ParseFiniteDouble(texts[n]));
  }
  const auto [left, bottom, right, top, i, j, width, height] = numbers;
  // Pixel rows run down while y runs up, hence the subtraction. For the box 0,0,200,100 on an
  // image of 100 by 50, the pixel i = 25, j = 10 is x = 50, y = 80.
  return Spot{left + (right - left) * i / width, top - (top - bottom) * j / height};
}

}  // namespace

WmsServer::WmsServer() {
  server_.Route("GET /wms", [this](const Call& call) {
    const Result<std::string> tables = FeatureTables(call.QueryParameters());
    return http::Response{
        .headers = {{"Content-Type", "text/html"}},
        .body = Sprintf("<html><head></head>\n<body>\n%s</body></html>",
                        tables ? *tables : "WMS server error. " + tables.error().text())};
  });
}

void WmsServer::AddFeature(const std::string& layer, MapFeature feature) {
  features_.Lock()->emplace(layer, std::move(feature));
}

Result<std::string> WmsServer::FeatureTables(const http::Query& query) const {
  if (query.Get("SERVICE") != "WMS" || query.Get("VERSION") != "1.3.0" ||
      query.Get("REQUEST") != "GetFeatureInfo" || query.Get("INFO_FORMAT") != "text/html") {
    return Errorf("unsupported request");
  }
  ASSIGN_OR_RETURN(const Spot spot, SpotAskedAbout(query));
  const std::vector<std::string> layers = text::Split(query.Get("QUERY_LAYERS"), ",");

  std::string html;
  const auto features = features_.Lock();
  for (const auto& [layer, feature] : *features) {
    // The tables come in the order of the layer names in the multimap, not in that of
    // QUERY_LAYERS.
    if (!text::ContainsString(layers, layer) || !feature.Holds(spot.x, spot.y)) continue;
    html += "<table>";
    for (const auto& [name, value] : feature.attributes) {
      html += Sprintf("<tr><th>%s</th><td>%v</td></tr>", name, value);
    }
    html += "</table>\n";
  }
  return html;
}

}  // namespace ovra::standin
