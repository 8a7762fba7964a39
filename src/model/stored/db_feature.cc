#include "model/stored/db_feature.h"

#include <unordered_map>
#include <utility>

#include "base/text/oqstring.h"
#include "model/collection/read_values.h"
#include "model/messages/geometries.h"

namespace ovra::model {

DecodedGeometry::DecodedGeometry(geometry::Geometry geom)
    : geom_(std::make_shared<const geometry::Geometry>(std::move(geom))) {}

DecodedGeometry& DecodedGeometry::operator=(DecodedGeometry other) noexcept {
  geom_ = std::move(other.geom_);
  return *this;
}

std::shared_ptr<const geometry::Geometry> DecodedGeometry::Shared() const {
  const std::lock_guard lock(mutex_);
  return geom_;
}

const geometry::Geometry* DBGeometry::Geometry() const {
  if (const auto held = decoded.Shared()) return held.get();

  // Not under the lock, because a failure is logged and the log may call the host.
  std::optional<geometry::Geometry> geom = DecodeStoredGeometry(GeomBytes);
  if (!geom) return nullptr;
  const std::lock_guard lock(decoded.mutex_);
  if (!decoded.geom_) decoded.geom_ = std::make_shared<const geometry::Geometry>(*std::move(geom));
  return decoded.geom_.get();
}

std::shared_ptr<const geometry::Geometry> DBGeometry::GeometryNotKept() const {
  if (auto held = decoded.Shared()) return held;
  std::optional<geometry::Geometry> geom = DecodeStoredGeometry(GeomBytes);
  if (!geom) return nullptr;
  return std::make_shared<const geometry::Geometry>(*std::move(geom));
}

namespace {

std::string CountOfValues(const pb::PBValues& values) {
  return Sprintf("%d values", values.values_size());
}

}  // namespace

std::string DBFeature::String() const {
  return Sprintf("{%v %v %v}", Geometry.GeometryId, Geometry.GlobalId, CountOfValues(Values));
}

void MarshalJSON(JsonWriter& writer, const DBFeature& feature) {
  const DBGeometry& row = feature.Geometry;
  writer.Write(ValueMap{{"GeometryId", row.GeometryId},
                        {"GlobalId", row.GlobalId},
                        {"StyleId", row.StyleId},
                        {"ClientId", text::ClientIdForLog(row.ClientId)},
                        {"Values", CountOfValues(feature.Values)}});
}

DBFeatures FilterByGlobalID(const DBFeatures& features, const DBFeatures& others) {
  std::unordered_map<std::string_view, size_t> counts;
  for (const DBFeature& other : others) ++counts[other.Geometry.GlobalId];

  DBFeatures kept;
  for (const DBFeature& feature : features) {
    const auto count = counts.find(feature.Geometry.GlobalId);
    if (count != counts.end()) kept.insert(kept.end(), count->second, feature);
  }
  return kept;
}

DBFeatures FilterDbFeatures(const Collection& col, DBFeatures features, std::string_view name,
                            std::string_view text) {
  std::erase_if(features, [&](const DBFeature& feature) {
    return StringValueForAttrNameNoErr(col, feature.Values, name) != text;
  });
  return features;
}

}  // namespace ovra::model
