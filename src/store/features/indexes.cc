// Which fields have an index, and making one.
#include "store/features/file.h"
#include "store/features/index_rows.h"
#include "store/features/rows.h"
#include "store/features/schema.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

using internal::IndexTable;
using internal::Loan;
using IndexesPtr = std::shared_ptr<const std::vector<Index>>;

// Index tables are recognised by name: FromName() gives a field id and a kind, and the
// collection's field with that id completes the entry. A table whose field id the collection lacks
// adds nothing, and while the file has no collection record the list comes out empty without an
// error.
Result<IndexesPtr> DiscoverIndexes(const Reader& db) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, db.GetTheCollection());
  ASSIGN_OR_RETURN(const auto table_names, db.GetAllTableNames());
  std::vector<Index> indexes;
  for (const std::string& name : table_names) {
    const auto table = IndexTable::FromName(name);
    if (!table || !collection) continue;
    for (const pb::PBField& field : collection->Fields.fields()) {
      if (field.fieldid() == table->field_id) indexes.push_back({field, table->kind});
    }
  }
  return std::make_shared<const std::vector<Index>>(std::move(indexes));
}

// Each stored feature gets the rows that a save gives it. An entry without a value gets none:
// written as "" or 0 it would be found by a lookup for those, and only if it was stored before
// the index was made.
Status Fill(sqlite::Connection& tx, const Index& index) {
  return tx.Query("SELECT geometryid, attributes FROM attributes", {},
                  [&](const sqlite::Row& row) -> Status {
                    ASSIGN_OR_RETURN(const pb::PBValues values, DecodeValues(row.View(1)));
                    // A span of one index, so that the rows of the others are left as they are.
                    return internal::txInsertIndexedAttributes(tx, row.Int(0), values, {&index, 1});
                  });
}

}  // namespace

// In a transaction the list comes from pending_ and goes back there, so an index made in it is
// seen by its own later reads, while file_.held is left alone here. A null pointer means not
// known, and leads to a fresh look at the table names.
Result<IndexesPtr> Reader::SharedIndexes() const {
  if (auto held = pending_ != nullptr ? pending_->held.indexes : file_.held.Lock()->indexes) {
    return held;
  }
  const Loan loan(*this, "GetIndexes");
  ASSIGN_OR_RETURN(IndexesPtr indexes, DiscoverIndexes(loan.view()));
  if (pending_ != nullptr) {
    pending_->held.indexes = indexes;
  } else if (!indexes->empty()) {
    // An empty list is not kept, so a file without indexes has its table names read again at the
    // next call.
    file_.held.Lock()->indexes = indexes;
  }
  return indexes;
}

Result<std::vector<Index>> Reader::GetIndexes() const {
  ASSIGN_OR_RETURN(const IndexesPtr indexes, SharedIndexes());
  return *indexes;
}

// Asks the engine and not the held list, so it also finds a table made earlier in the same
// transaction. The table name depends on both field id and kind: a plain index does not answer for
// a full-text one.
Result<bool> Reader::AttributeIndexExists(const pb::PBField& field, IndexKind kind) const {
  const Loan loan(*this, "AttributeIndexExists");
  ASSIGN_OR_RETURN(
      const auto name,
      loan->QueryText("SELECT name FROM sqlite_master WHERE type ='table' AND name = ?",
                      {IndexTable{field.fieldid(), kind}.Name()}));
  return name.has_value();
}

Result<bool> Reader::AttributeIndexExistsForName(std::string_view field_name,
                                                 IndexKind kind) const {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  const pb::PBField* field = collection ? collection->FieldForName(field_name) : nullptr;
  if (field == nullptr) {
    return Errorf("unknown field name in attributeIndexExistsForName '%v'", field_name);
  }
  return AttributeIndexExists(*field, kind);
}

Result<int64_t> Reader::GetAttributeIndexCount(const pb::PBField& field) const {
  const Loan loan(*this, "GetAttributeIndexCount");
  ASSIGN_OR_RETURN(const auto count,
                   loan->QueryInt("SELECT count(*) FROM " + IndexTable{field.fieldid()}.Name()));
  return count.value_or(0);
}

Status Writer::CreateAttributeIndex(const pb::PBField& field, IndexKind kind) {
  // A list has no case in txInsertValueIntoIndex: a plain index would fail at the first row with a
  // value, and a full-text one, handled before the type is looked at, would take stringval().
  if (field.type() == pb::PBField::STRING_LIST) {
    return Errorf("cannot index field %v: %v is set-valued", field.name(),
                  pb::PBField::Type_Name(field.type()));
  }
  ASSIGN_OR_RETURN(const bool exists, AttributeIndexExists(field, kind));
  if (exists) return {};

  // Should another thread come first, making and filling the table again changes nothing.
  const Index index{field, kind};
  return InTransaction("CreateAttributeIndex", [&](Writer& tx) -> Status {
    RETURN_IF_ERROR(tx.connection_->ExecScript(internal::CreateIndexScript(index)));
    // The pending list may have been read before the table existed. With it dropped, the next
    // SharedIndexes() in this transaction finds the new table too.
    tx.pending_->held.indexes = nullptr;
    return Fill(*tx.connection_, index);
  });
}

Status Writer::CreateAttributeIndexForFieldName(std::string_view field_name, IndexKind kind) {
  ASSIGN_OR_RETURN(const model::CollectionPtr collection, GetTheCollection());
  const pb::PBField* field = collection ? collection->FieldForName(field_name) : nullptr;
  if (field == nullptr) {
    return Errorf("no field named '%v' in %v", field_name, collection ? collection->Name : "");
  }
  return CreateAttributeIndex(*field, kind);
}

// Runs no script, so the table has to exist already. As no table is added, the held list can stay.
Status Writer::RebuildAttributeIndex(const Index& index) {
  return InTransaction("RebuildAttributeIndex",
                       [&](Writer& tx) { return Fill(*tx.connection_, index); });
}

}  // namespace ovra::store
