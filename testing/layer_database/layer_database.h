// A collection's database in a temporary folder, and shapes to fill it with. Whatever fails ends
// the process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geometry/geometry.h"
#include "store/features/database.h"
#include "testing/collection/collection.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// A layer that a map can draw, by the text field "kind" with the styles "Gran" and "Furu". It also
// has the integer field "age" and the text field "owner". `kind` is "Point", "Polyline" or
// "Polygon".
featurelayer::FeatureLayerInfo DrawableLayer(std::string_view kind,
                                             std::string_view name = "Stand");

// In the stored forms. The square has its south-west corner at (x, y).
geometry::MultiPolygon SquareAt(double x, double y, double side);
geometry::MultiLineString LineThrough(std::vector<geometry::Point> points);

class LayerDatabase {
 public:
  explicit LayerDatabase(model::CollectionPtr collection,
                         const std::vector<std::string>& indexed_fields = {});

  // Saves a feature, with the global id among its attributes, and answers its geometry id.
  int64_t Add(std::string_view global_id, ValueMap attributes = {},
              const std::optional<geometry::Geometry>& geom = std::nullopt,
              std::string_view client_id = "test");

  store::Database& db() const { return *db_; }
  const std::shared_ptr<store::Database>& shared() const { return db_; }
  const model::Collection& collection() const { return *collection_; }

 private:
  const TempDir dir_;
  const model::CollectionPtr collection_;
  const std::shared_ptr<store::Database> db_;
};

}  // namespace ovra::fixture
