// A feature as the store keeps it: a geometry row beside the attribute values.
//
// Both are plain values. convert.h turns them into messages and ArcGIS features, and back.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/value/json_writer.h"
#include "geo/geometry/geometry.h"
#include "model/collection/collection.h"
#include "schema/messages/messages.h"

namespace ovra::model {

// Where a row keeps its geometry once it is decoded. Copies made after that share the geometry.
class DecodedGeometry {
 public:
  DecodedGeometry() = default;
  explicit DecodedGeometry(geometry::Geometry geom);
  DecodedGeometry(const DecodedGeometry& other) : geom_(other.Shared()) {}
  DecodedGeometry(DecodedGeometry&& other) noexcept : geom_(std::move(other.geom_)) {}
  DecodedGeometry& operator=(DecodedGeometry other) noexcept;

 private:
  friend struct DBGeometry;
  std::shared_ptr<const geometry::Geometry> Shared() const;

  mutable std::mutex mutex_;
  mutable std::shared_ptr<const geometry::Geometry> geom_;
};

// Several threads may read one row, through Geometry() too, so a cache may hand rows out.
struct DBGeometry {
  int64_t GeometryId = 0;  // The row's change id.
  std::string GlobalId;
  std::string GeomBytes;  // WKB; empty for a feature without geometry.
  int32_t StyleId = 0;
  std::string ClientId;     // The client that wrote the row.
  DecodedGeometry decoded;  // Whoever changes GeomBytes after Geometry() resets this.

  // The geometry, decoded on first use and valid as long as the row. Null without bytes, and with
  // a log line for bytes that are no WKB.
  const geometry::Geometry* Geometry() const;
  // The same, but a geometry that the row does not hold yet is decoded for the caller alone. For a
  // row that lives long, such as one of a cached table, whose decoded form would outweigh its
  // bytes.
  std::shared_ptr<const geometry::Geometry> GeometryNotKept() const;
};

struct DBFeature {
  DBGeometry Geometry;
  pb::PBValues Values;

  // The ids and the number of values, for messages. The values themselves may name people (the
  // user who changed the row, owners, contractors), so messages leave them out.
  std::string String() const;
};
// The same for the log, with the client id as text::ClientIdForLog shows it: it may begin with the
// user's phone number.
void MarshalJSON(JsonWriter& writer, const DBFeature& feature);

using DBFeatures = std::vector<DBFeature>;

// The features that have the global id of one in `others`, once for each such.
DBFeatures FilterByGlobalID(const DBFeatures& features, const DBFeatures& others);

// The features whose attribute, read as text, is exactly `text`.
DBFeatures FilterDbFeatures(const Collection& col, DBFeatures features, std::string_view name,
                            std::string_view text);

}  // namespace ovra::model
