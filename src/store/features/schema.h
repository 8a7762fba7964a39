// The tables of a collection's file. Private to this module.
//
// The file has no version number: every opening adds what it lacks. Other installations read these
// files too (initial dumps, support uploads), so tables and columns keep their names and types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error/error.h"
#include "base/sqlite/database.h"
#include "store/features/types.h"

namespace ovra::store::internal {

// Fails when a fixed table cannot be made. The upgrades of an older file only log their failures,
// so that a file which cannot be written can still be read.
Status CreateOrUpgradeSchema(sqlite::Database& db);

Result<std::vector<std::string>> TableNames(sqlite::Connection& connection);

// Each index of a field is a table that is named for its kind and the field's id.
struct IndexTable {
  int32_t field_id = 0;
  IndexKind kind = IndexKind::kPlain;

  // None for any other table, those that the engine keeps beside a full-text index included.
  static std::optional<IndexTable> FromName(std::string_view table_name);
  std::string Name() const;
};

// The statements that make an index's table, and that remove a feature's rows from it with the
// feature.
std::string CreateIndexScript(const Index& index);

}  // namespace ovra::store::internal
