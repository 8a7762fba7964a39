// The keys of the 1 km grid by which geometries are indexed: "COLUMN_ROW" in EPSG:25833.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/records.h"
#include "model/collection/collection.h"

namespace ovra::gridkeys {

inline constexpr double kCellSize = 1000;  // metres

// A list of keys is cut off at the first key beyond this many.
inline constexpr size_t kMaxKeys = 1000;

// What CacheKeysForExtent() asks of a collection's database.
class CacheKeySource {
 public:
  virtual ~CacheKeySource() = default;

  // Every key under which a geometry is stored.
  virtual Result<std::vector<std::string>> GetCacheKeys() const = 0;

  // The stored definition; null when there is none.
  virtual Result<model::CollectionPtr> GetTheCollection() const = 0;
};

// The key of the cell that holds the point. Cells are numbered towards minus infinity.
std::string CacheKeysForXY(double x, double y);

// The keys of the cells that the extent touches, and perhaps of one more column and row, by column
// and then by row. For an extent of more than kMaxKeys cells, or whose keys would be more than
// kMaxKeys, only those that the database holds, if it holds any. A list that had to be cut off is
// logged as an error. The time taken does not depend on the size of the extent. A null argument
// gives no keys.
std::vector<std::string> CacheKeysForExtent(const geometry::Extent* extent,
                                            const CacheKeySource* db);

}  // namespace ovra::gridkeys
