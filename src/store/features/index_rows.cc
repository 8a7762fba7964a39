#include "store/features/index_rows.h"

#include <cmath>

#include "base/text/strings.h"
#include "model/collection/read_values.h"
#include "store/features/schema.h"

namespace ovra::store::internal {

Status txInsertValueIntoIndex(sqlite::Connection& tx, const Index& index, int64_t geometry_id,
                              const pb::PBValue& entry) {
  const auto insert = [&](std::string_view id_column, const sqlite::Param& value) {
    const std::string table = IndexTable{index.Field.fieldid(), index.Kind}.Name();
    return tx.Exec(
        text::Concat({"INSERT OR REPLACE INTO ", table, " (", id_column, ", value) VALUES (?,?)"}),
        {geometry_id, value});
  };
  if (index.Kind == IndexKind::kFullText) return insert("rowid", entry.stringval());
  switch (index.Field.type()) {
    case pb::PBField::STRING:
      return insert("geometryid", entry.stringval());
    case pb::PBField::INT:
      return insert("geometryid", entry.intval());
    case pb::PBField::FLOAT:
      // The engine cannot store a NaN, and no lookup would find one.
      return std::isnan(entry.doubleval()) ? Status() : insert("geometryid", entry.doubleval());
    default:
      return Errorf("unknown attribute type %v for field %v",
                    pb::PBField::Type_Name(index.Field.type()), entry.fieldid());
  }
}

Status txInsertIndexedAttributes(sqlite::Connection& tx, int64_t geometry_id,
                                 const pb::PBValues& values, std::span<const Index> indexes) {
  for (const Index& index : indexes) {
    // Of a field that a row holds twice, the first entry is the feature's value: the one that
    // reads show and edits change. A later one indexed too would find the feature by a value that
    // it does not show, or in a full-text index replace the first.
    const pb::PBValue* entry = model::ValueForFieldID(values, index.Field.fieldid());
    if (!model::HoldsValue(entry)) continue;
    RETURN_IF_ERROR(txInsertValueIntoIndex(tx, index, geometry_id, *entry));
  }
  return {};
}

}  // namespace ovra::store::internal
