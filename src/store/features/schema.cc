/*
 * Brings a collection's SQLite file up to the tables, columns and indexes that the store needs,
 * and ties index tables to the fields they serve. Opening runs the fixed script first, then adds
 * two columns, because CREATE TABLE IF NOT EXISTS leaves an older table as it is, and last the
 * indexes for removals. Index tables are recognised by name alone: Name() builds what FromName()
 * takes apart, and AddRemovalIndexes() relies on that to pick them out of the table list.
 */
#include "store/features/schema.h"

#include <utility>

#include "base/log/failure.h"
#include "base/text/parse.h"
#include "base/text/strings.h"

namespace ovra::store::internal {
namespace {

// A deferred transaction: a new file gets all or nothing, and a complete one is not written to.
constexpr std::string_view kFixedTables = R"sql(
BEGIN;
CREATE TABLE IF NOT EXISTS collection (
  name TEXT PRIMARY KEY NOT NULL,
  globalidfield TEXT,
  styles BLOB,
  attributes BLOB,
  geometrytype INTEGER NOT NULL,
  json TEXT,
  objectversion INTEGER
);
CREATE TABLE IF NOT EXISTS geometry (
  geometryid INTEGER PRIMARY KEY,
  globalid TEXT NOT NULL UNIQUE,
  geom BLOB,
  styleid INTEGER,
  clientid TEXT
);
CREATE INDEX IF NOT EXISTS geometryglobalidindex ON geometry(globalid);
CREATE TABLE IF NOT EXISTS cachekey (
  geometryid INTEGER REFERENCES geometry(geometryid) ON DELETE CASCADE,
  cachekey TEXT,
  PRIMARY KEY(cachekey, geometryid)
);
CREATE TABLE IF NOT EXISTS attributes (
  geometryid INTEGER PRIMARY KEY REFERENCES geometry(geometryid) ON DELETE CASCADE,
  attributes BLOB
);
CREATE TABLE IF NOT EXISTS keyvalues (
  key TEXT PRIMARY KEY NOT NULL,
  value BLOB,
  modified REAL
);
CREATE TABLE IF NOT EXISTS deleted (
  stamp INTEGER,
  globalid TEXT,
  clientid TEXT,
  PRIMARY KEY(stamp, globalid)
);
CREATE TABLE IF NOT EXISTS attachments (
  globalid TEXT,
  filename TEXT,
  data BLOB,
  created INTEGER,
  modified INTEGER,
  deleted INTEGER,
  PRIMARY KEY (globalid, filename)
);
COMMIT;
)sql";

// In both, "$table" stands for the table's name.
constexpr std::string_view kPlainIndexTable =
    "CREATE TABLE IF NOT EXISTS $table (\n"
    "\t\t\t\t\tgeometryid INTEGER NOT NULL,\n"
    "\t\t\t\t\tvalue $type NOT NULL,\n"
    "\t\t\t\t\tPRIMARY KEY (value, geometryid),\n"
    "\t\t\t\t\tFOREIGN KEY (geometryid) REFERENCES geometry (geometryid) ON DELETE CASCADE\n"
    "\t\t\t\t);";
// A virtual table cannot carry a foreign key, so a trigger does what ON DELETE CASCADE does for
// the plain kind. It matches by rowid, which for `geometry` is the geometryid, so rows here must
// be written with the geometry id as their rowid.
constexpr std::string_view kFullTextIndexTable =
    "CREATE VIRTUAL TABLE IF NOT EXISTS  $table USING fts5(value);\n\n"
    "\tCREATE TRIGGER IF NOT EXISTS $table_delete AFTER DELETE ON geometry\t\n"
    "\tBEGIN\n"
    "\t\tDELETE FROM $table WHERE $table.rowid = OLD.rowid;\n"
    "\tEND;\n\t";

std::string_view TablePrefix(IndexKind kind) {
  return kind == IndexKind::kFullText ? "fts_ix_" : "attr_ix_";
}

std::string_view ColumnType(pb::PBField::Type type) {
  switch (type) {
    case pb::PBField::STRING:
      return "TEXT";
    case pb::PBField::INT:
      return "INTEGER";
    case pb::PBField::FLOAT:
      return "REAL";
    // Leaves the column without a declared type, so SQLite stores such values without converting
    // them.
    default:
      return "";
  }
}

// For "attr_ix_7" and "geometryid" the index is attr_ix_7geometryidindex. New index tables and
// upgrades both get the name here, so IF NOT EXISTS recognises an index that the other made.
std::string CreateColumnIndex(std::string_view table, std::string_view column) {
  return Sprintf("CREATE INDEX IF NOT EXISTS %s%sindex ON %s(%s);", table, column, table, column);
}

// A save removes the feature's old rows by these columns, none of which leads its table's primary
// key. Without the indexes every save would scan those tables.
Status AddRemovalIndexes(sqlite::Database& db) {
  sqlite::Connection connection = db.Write();
  ASSIGN_OR_RETURN(const auto tables, TableNames(connection));
  std::string script =
      CreateColumnIndex("cachekey", "geometryid") + CreateColumnIndex("deleted", "globalid");
  for (const std::string& name : tables) {
    const auto table = IndexTable::FromName(name);
    // Full-text tables are passed over: SQLite cannot index a virtual table, and their rows are
    // found by rowid.
    if (table && table->kind == IndexKind::kPlain) script += CreateColumnIndex(name, "geometryid");
  }
  return connection.ExecScript(text::Concat({"BEGIN;", script, "COMMIT;"}));
}

}  // namespace

Status CreateOrUpgradeSchema(sqlite::Database& db) {
  RETURN_IF_ERROR(db.Write().ExecScript(kFixedTables));
  sqlite::EnsureColumnExists(db, "keyvalues", "modified", "REAL", /*create_index=*/false);
  sqlite::EnsureColumnExists(db, "attachments", "deleted", "INTEGER", /*create_index=*/false);
  // The indexes affect only speed, so the file still opens without them.
  if (const Status added = AddRemovalIndexes(db); !added) {
    static_cast<void>(log::Failuref(added.error(), "Unable to add indexes to %v", db.path()));
  }
  return {};
}

Result<std::vector<std::string>> TableNames(sqlite::Connection& connection) {
  // Virtual tables and the tables behind them also have the type 'table', so callers get these too
  // and must filter.
  return connection.QueryTexts(
      "SELECT name FROM sqlite_master WHERE type ='table' AND name NOT LIKE 'sqlite_%'");
}

std::optional<IndexTable> IndexTable::FromName(std::string_view table_name) {
  for (const IndexKind kind : {IndexKind::kPlain, IndexKind::kFullText}) {
    const auto digits = text::CutPrefix(table_name, TablePrefix(kind));
    // Digits must make up the whole rest of the name. "fts_ix_5" passes, while "fts_ix_5_data",
    // which FTS5 keeps for itself, leaves "5_data" and is turned down.
    if (!digits || !text::IsDigits(*digits)) continue;
    // A number too large for int32 is no field id, and the name ends up as none.
    if (const auto id = text::ParseInt32(*digits)) return IndexTable{*id, kind};
  }
  return std::nullopt;
}

std::string IndexTable::Name() const {
  return text::Concat({TablePrefix(kind), std::to_string(field_id)});
}

std::string CreateIndexScript(const Index& index) {
  const std::string table = IndexTable{index.Field.fieldid(), index.Kind}.Name();
  if (index.Kind == IndexKind::kFullText) {
    // The trigger's name holds the placeholder too, so for field 5 it becomes fts_ix_5_delete, one
    // trigger per index.
    return text::ReplaceAll(kFullTextIndexTable, "$table", table);
  }
  return text::ReplaceEach(kPlainIndexTable,
                           {{"$table", table}, {"$type", ColumnType(index.Field.type())}}) +
         CreateColumnIndex(table, "geometryid");
}

}  // namespace ovra::store::internal
