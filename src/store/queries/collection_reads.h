// Reads that concern a collection as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error/error.h"
#include "base/task/context.h"
#include "geo/geometry/records.h"
#include "model/agsfeature/feature.h"
#include "store/features/reader.h"
#include "store/features/writer.h"

namespace ovra::store {

// The collection record, never null: a database that has not been given one is an error.
Result<model::CollectionPtr> RequireCollection(const Reader& db);

// Every feature with all its attributes, in EPSG:25833.
Result<model::Features> GetAllFeatures(const Reader& db);

// In storage order. It is an error when the database has no collection record.
Result<model::DBFeatures> GetAllDBFeatures(const Reader& db, const Context& ctx = {},
                                           int64_t limit = kNoLimit);

// The box around the geometries whose indexed field holds the value, grown by `buffer` metres. None
// when there are no such geometries.
Result<std::optional<geometry::Extent>> GetExtentForGeometries(const Reader& db, int32_t field_id,
                                                               std::string_view value,
                                                               double buffer);

// The definition of the field with exactly that name.
Result<pb::PBField> AttributeForKey(const Reader& db, std::string_view name);

// The time by the database's clock, in milliseconds since 1970.
int64_t GetDbTimeMs(const Writer& db);

}  // namespace ovra::store
