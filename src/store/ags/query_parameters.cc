/*
 * Turns the URL of a layer query into a database query. The area is read from "geometry", kept as
 * sent for comparison with the answer, and converted where needed to find the grid cells to read.
 * Object ids are taken over separately. Whether all fields are wanted is settled last, because it
 * depends on whether any cells were found.
 */
#include "store/ags/query_parameters.h"

#include <optional>
#include <string>

#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "geo/geometry/transform.h"
#include "org/gridkeys/cache_keys.h"

namespace ovra::ags {
namespace {

constexpr int64_t kDefaultDistance = 200;

class StoredCells final : public gridkeys::CacheKeySource {
 public:
  // Keeps only a reference, so the layer must outlive this object.
  explicit StoredCells(const ServedLayer& layer) : layer_(layer) {}

  Result<std::vector<std::string>> GetCacheKeys() const override {
    return layer_.db->GetCacheKeys();
  }
  Result<model::CollectionPtr> GetTheCollection() const override { return layer_.collection; }

 private:
  const ServedLayer& layer_;
};

std::optional<geometry::Extent> RequestExtent(const http::Request& request) {
  const auto parameters = http::Query::ParseStrict(http::SplitUrl(request.url).query);
  if (!parameters || !parameters->Has("geometry")) return std::nullopt;
  const std::string json = parameters->Get("geometry");

  const auto extent = ParseJson<geometry::Extent>(json);
  // An extent without width or height is not accepted, and the same JSON is then tried as a point.
  if (extent && extent->Xmax > extent->Xmin && extent->Ymax > extent->Ymin) return *extent;

  const auto point = ParseJson<geometry::PointGeometry>(json);
  if (!point) {
    log::Error("Currently only supporting extent and point query geometries");
    return std::nullopt;
  }
  const int64_t side = text::ParseInt(parameters->Get("distance")).value_or(kDefaultDistance);
  // Halved as a double, so that an odd side keeps its half: 5 reaches 2.5 each way, and the
  // default 200 around x = 500 spans 400 to 600.
  const double reach = static_cast<double>(side) / 2;
  return geometry::Extent{.Xmax = point->X + reach,
                          .Xmin = point->X - reach,
                          .Ymax = point->Y + reach,
                          .Ymin = point->Y - reach};
}

// A map view that only draws names the object id and the render field.
bool AsksForAllFields(std::string_view out_fields) {
  // Two commas mean three names: "a,b" does not ask for all fields, "a,b,c" does.
  return out_fields == "*" || text::Count(out_fields, ",") >= 2;
}

}  // namespace

model::DBQuery QueryFromRequest(const http::Request& request, const ServedLayer& layer) {
  const http::Query parameters = request.QueryParameters();
  model::DBQuery query{.Where = model::WhereFromRequest(request),
                       .Collection = layer.collection,
                       .Out4326 = request.url.contains("outSr=4326"),
                       .InExtent = RequestExtent(request)};
  if (query.InExtent) {
    const bool in_degrees = parameters.Get("inSr") == "4326";
    query.QueryExtent =
        in_degrees ? geometry::ExtentFrom4326To25833(*query.InExtent) : *query.InExtent;
    const StoredCells cells(layer);
    query.CacheKeys = gridkeys::CacheKeysForExtent(&*query.QueryExtent, &cells);
  }
  if (parameters.Has("objectIds")) query.ObjectIds = text::Split(parameters.Get("objectIds"), ",");
  // Must follow the cell lookup: a query that has cells never asks for all fields, whatever
  // "outFields" says.
  query.AllAttributes = query.CacheKeys.empty() && AsksForAllFields(parameters.Get("outFields"));
  return query;
}

}  // namespace ovra::ags
