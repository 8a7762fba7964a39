// Selecting geometry rows and features on a connection that the caller holds the lock for. Private
// to this module.
//
// A `clause` is what follows "FROM geometry" in the statement. Where there are `ids`, it has an
// "IN (?*)" for them.
#pragma once

#include <string_view>

#include "base/error/error.h"
#include "base/sqlite/connection.h"
#include "base/task/context.h"
#include "store/features/reader.h"

namespace ovra::store::internal {

Result<DBGeometries> SelectGeometries(const Context& ctx, sqlite::Connection& connection,
                                      std::string_view clause, const sqlite::Params& params);
Result<DBGeometries> SelectGeometriesIn(const Context& ctx, sqlite::Connection& connection,
                                        std::string_view clause, const sqlite::IdList& ids);

Result<model::DBFeatures> SelectFeatures(const Context& ctx, sqlite::Connection& connection,
                                         std::string_view clause, const sqlite::Params& params,
                                         const ValuesDecoder& decode = {});
Result<model::DBFeatures> SelectFeaturesIn(const Context& ctx, sqlite::Connection& connection,
                                           std::string_view clause, const sqlite::IdList& ids,
                                           const ValuesDecoder& decode = {});

// The first column of each row of `sql`, which has an "IN (?*)".
Result<std::vector<int64_t>> SelectIntsIn(sqlite::Connection& connection, std::string_view sql,
                                          const sqlite::IdList& ids);
Result<std::vector<std::string>> SelectTextsIn(sqlite::Connection& connection, std::string_view sql,
                                               const sqlite::IdList& ids);

// The content of an attributes row into the feature, through `decode` where there is one.
Status DecodeValues(std::string_view bytes, model::DBFeature& feature, const ValuesDecoder& decode);

}  // namespace ovra::store::internal
