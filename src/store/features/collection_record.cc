// The record of which collection a file holds.
#include "model/collection/local_definitions.h"
#include "schema/wire/wire.h"
#include "store/features/file.h"
#include "store/features/writer.h"

namespace ovra::store {
namespace {

using internal::Loan;
using internal::Logged;

// Early files were written without the name of the global-id field.
std::string AssumedGlobalIdField(std::string_view collection_name) {
  const std::string field = collection_name == "DUVurivuduvazi" ? "_orderId" : "_globalId";
  static_cast<void>(log::FailureMsgf(
      "Unexpected empty globalId field for collection %v, setting to %s", collection_name, field));
  return field;
}

Result<model::CollectionRecord> RecordFromRow(const sqlite::Row& row) {
  model::CollectionRecord record;
  record.Name = row.Text(0);
  record.GlobalIdField = row.Text(1);
  record.GeometryType = static_cast<pb::PBGeometryType>(static_cast<int32_t>(row.Int(4)));
  record.RawInfoJson = row.Text(5);
  record.ObjectVersion = row.Int(6);
  if (const Status decoded = wire::Decode(row.View(3), record.Fields); !decoded) {
    return log::Failure(decoded.error(), "Unable to unmarshal attributes: ");
  }
  if (const Status decoded = wire::Decode(row.View(2), record.Styles.emplace()); !decoded) {
    return log::Failure(decoded.error(), "Unable to unmarshal Styles: ");
  }
  if (record.GlobalIdField.empty()) record.GlobalIdField = AssumedGlobalIdField(record.Name);
  return record;
}

// A file written before it kept one record may hold more. The reads of the record and of its name
// both take the one written last, which a replace writes anew.
Result<model::CollectionPtr> ReadCollection(sqlite::Connection& connection) {
  std::optional<model::CollectionRecord> record;
  const Status read = connection.Query(
      "SELECT name, globalidfield, styles, attributes, geometrytype, json, objectversion "
      "FROM collection ORDER BY rowid DESC LIMIT 1",
      {}, [&](const sqlite::Row& row) -> Status {
        ASSIGN_OR_RETURN(record, RecordFromRow(row));
        return {};
      });
  RETURN_IF_ERROR(Logged(read, "Error in rows for collection"));
  if (!record) return nullptr;
  if (auto local = model::ReadCollectionFromLocal(record->Name)) return local;
  return model::Collection::Create(*std::move(record));
}

// The columns of a record that need encoding.
struct EncodedRecord {
  std::string fields;
  std::optional<std::string> styles;
  std::string json;
};

Result<EncodedRecord> Encode(const model::Collection& collection) {
  EncodedRecord encoded;
  auto fields = wire::Encode(collection.Fields);
  if (!fields) return log::Failure(fields.error(), "Failed marshaling attribute names: ");
  encoded.fields = *std::move(fields);
  if (collection.Styles) {
    auto styles = wire::Encode(*collection.Styles);
    if (!styles) return log::Failure(styles.error(), "Failed marshaling Styles: ");
    encoded.styles = *std::move(styles);
  }
  encoded.json = model::ReadLayerDefFromLocal(collection.Name).value_or(collection.RawInfoJson);
  return encoded;
}

}  // namespace

model::CollectionPtr Reader::CachedCollection() const {
  return pending_ != nullptr ? pending_->held.collection : file_.held.Lock()->collection;
}

Result<model::CollectionPtr> Reader::GetTheCollection() const {
  if (auto held = CachedCollection()) return held;
  const Loan loan(*this, "GetTheCollection");
  // A write may have come first while this waited for the lock.
  if (auto held = CachedCollection()) return held;
  ASSIGN_OR_RETURN(model::CollectionPtr collection, ReadCollection(*loan));
  if (pending_ != nullptr) {
    pending_->held.collection = collection;
  } else {
    file_.held.Lock()->collection = collection;
  }
  return collection;
}

Result<std::string> Reader::GetCollectionName() const {
  const Loan loan(*this, "GetCollectionName");
  ASSIGN_OR_RETURN(
      const auto name,
      Logged(loan->QueryText("SELECT name FROM collection ORDER BY rowid DESC LIMIT 1"),
             "Error in rows for collection name"));
  return name.value_or("");
}

Status Writer::InsertCollection(model::CollectionPtr collection) {
  if (!collection) return Errorf("collection not set");
  if (collection->GlobalIdField.empty()) {
    return log::FailureMsgf("GlobalIdField not set for collection %s", collection->Name);
  }
  ASSIGN_OR_RETURN(const EncodedRecord encoded, Encode(*collection));
  const sqlite::Param styles =
      encoded.styles ? sqlite::Param(sqlite::Blob{*encoded.styles}) : sqlite::Param(nullptr);

  return InTransaction("InsertCollection", [&](Writer& tx) -> Status {
    // The file holds one collection. A record under another name would stay beside this one, and
    // the reads, which take the first row, would answer with either of them.
    RETURN_IF_ERROR(
        Logged(tx.connection_->Exec("DELETE FROM collection WHERE name <> ?", {collection->Name}),
               "Failed executing query: "));
    const Status inserted = tx.connection_->Exec(
        "INSERT OR REPLACE INTO collection "
        "(name, globalidfield, styles, attributes, geometrytype, json, objectversion) "
        "VALUES(?,?,?,?,?,?,?)",
        {collection->Name, collection->GlobalIdField, styles, sqlite::Blob{encoded.fields},
         static_cast<int>(collection->GeometryType), encoded.json, collection->ObjectVersion});
    RETURN_IF_ERROR(Logged(inserted, "Failed executing query: "));
    // The list of indexes holds copies of the old record's fields.
    tx.pending_->held.collection = collection;
    tx.pending_->held.indexes = nullptr;
    return {};
  });
}

}  // namespace ovra::store
