// What the operations of a collection's database take and answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "geo/geometry/geometry.h"
#include "schema/messages/messages.h"

namespace ovra::store {

// The map knows a feature by its object id, which is its geometry id modulo this.
inline constexpr int64_t kObjectIdModulus = 1'000'000'000;

// As a limit on the number of rows. So is any other number that is not above 0.
inline constexpr int64_t kNoLimit = 0;

// Where a saved feature comes from. A geometry from the server whose outline is too large for all
// its grid keys is stored with the first of them; one made here is refused.
enum class Origin { kLocal, kServer };

// A feature to save.
struct InsertOrUpdateItem {
  std::string GlobalId;
  pb::PBValues Values;
  std::optional<geometry::Geometry> Geometry;  // In EPSG:25833.
  std::string ClientId;                        // To whom the change is attributed.
  store::Origin Origin = Origin::kLocal;
};

enum class InsertResult {
  kEqual,     // The stored feature is the same already, and keeps its change id and client id.
  kSaved,     // It was written under a new change id.
  kNotFound,  // Only from SetValueForKey.
};

// Picks out the changes that sync has yet to push: the rows and delete records whose change id is
// above `delimiter` and whose client id is not the server's.
struct Unpushed {
  int64_t delimiter = 0;
  std::string server_client_id;  // Empty leaves no client out.
};

// How far a bulk save came. The items that it counts are the first ones given, and are on disk.
struct BulkResult {
  size_t saved = 0;
  size_t equal = 0;
  // The items skipped for an unpushed change of the same feature, by their place among those given.
  std::vector<size_t> spared;
  Status status;  // The failure that ended it.
};

struct DeletedGlobalIds {
  std::vector<std::string> global_ids;
  int64_t max_stamp = 0;  // 0 when there are none.
};

struct CacheKeyRow {
  int64_t GeometryId = 0;
  std::string CacheKey;
};

struct KeyValue {
  std::string value;
  std::optional<double> modified;  // Seconds since 1970. Older files have none.
};

// A plain index finds whole values, and a full-text index words and their beginnings.
enum class IndexKind { kPlain, kFullText };

struct Index {
  pb::PBField Field;
  IndexKind Kind = IndexKind::kPlain;
};

enum class IncludeDeleted { kNo, kYes };

}  // namespace ovra::store
