// What a map layer asks of the feature store, and the reader of its where-clause.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/message.h"
#include "geo/geometry/records.h"
#include "model/collection/attribute_map.h"
#include "model/collection/collection.h"

namespace ovra::model {

// Holds when the attribute `Key` equals one of the texts. Both come from outside, unchecked.
struct DBQueryWhereKV {
  std::string Key;
  std::vector<std::string> Value;

  bool operator==(const DBQueryWhereKV&) const = default;
};

struct DBQueryWhere {
  std::vector<DBQueryWhereKV> Wheres;
  bool IsOr = false;  // Whether any clause suffices; else all must hold.

  bool operator==(const DBQueryWhere&) const = default;
};

// Reads clauses of the forms  name='a'  and  name IN ('a','b'),  joined all by " AND " or all by
// " OR ". Nothing else of SQL is known; blanks around names and quoted values are passed over. A
// clause of another form is logged and dropped. None, which is no filter, for a blank text and for
// "1=1", and with a log line for a text that has both kinds of joint.
std::optional<DBQueryWhere> WhereFromString(std::string_view text);
// The same for the request's parameter "where".
std::optional<DBQueryWhere> WhereFromRequest(const http::Request& request);
DBQueryWhere NewDBQueryWhere(std::span<const std::string> clauses, bool is_or);

// The last row delivered, after which a query continues.
struct DbObjectDelimiter {
  int64_t GeometryId = 0;
  int64_t Modified = 0;
};

// For one thread at a time.
struct DBQuery {
  std::vector<std::string> ObjectIds;  // Geometry ids in decimal, or global ids.
  std::vector<std::string> CacheKeys;  // The 1 km grid cells that cover the extent.
  std::optional<DBQueryWhere> Where;
  std::optional<DbObjectDelimiter> Delimiter;
  CollectionPtr Collection;
  bool AllAttributes = false;  // Every attribute, and not only those that the map draws by.
  mutable std::shared_ptr<const AttributeIdMaps> attributeIdMapCache;
  bool Out4326 = false;
  std::optional<geometry::Extent> InExtent;     // What every geometry answered must meet.
  std::optional<geometry::Extent> QueryExtent;  // What the request's CacheKeys were made from.
  bool AreaAndLength = false;                   // Whether geometries get "_area" and "_length".

  // The maps of the collection's fields, built on first use. Empty while there is no collection.
  const AttributeIdMaps& GetAttributeIdMap() const;

  // For logs: "Jobb, 3 objectIds, out4326".
  std::string String() const;
};

}  // namespace ovra::model
