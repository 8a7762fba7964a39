/*
 * Keeps cached answers in one SQLite table and holds copies of map tiles in memory. Once the store
 * is open, connections are reached through Reading and Writing, which take db_lock_ shared or
 * exclusive and log slow work. ReadSharing tries the memory first, then the file, and Keep stores
 * what the file gave. The file's change count ties the two together, so a write need not touch the
 * kept tiles. Every delete except the cleaning passes through Delete.
 */
#include "proxy/server/store.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "base/file/file.h"
#include "base/file/path.h"
#include "base/http/redact.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "proxy/server/options.h"
#include "proxy/server/request.h"

namespace ovra::proxy {
namespace {

using cache::CacheServerResponse;
using sqlite::Connection;

// A map view asks for this many tiles at once.
constexpr size_t kReaders = 20;

// The tiles kept in memory: a few screens full, of a few dozen tiles each. A larger answer is
// not kept, so that they take at most 32 MiB.
constexpr size_t kKeptTiles = 512;
constexpr size_t kKeptBodyBytes = 64 << 10;

constexpr Duration kSlowLock = 1s;
constexpr double kKeepSeconds = 90 * 24 * 60 * 60;

// Production files that are waiting to be sent. Like the key/value state, they exist nowhere else.
constexpr char kUploadQueue[] = "upload_queue_3";

std::string FilePath(std::string_view path) {
  return path.ends_with(".db") ? std::string(path) : file::JoinPath(path, "cache.db");
}

// Opening fails here, rather than at the first save, if a column is still missing: the closing
// query reads no rows, but SQLite cannot prepare it without all three columns.
Status CreateTable(sqlite::Database& db) {
  // A tile then takes two reads from the file instead of six. An existing file keeps its pages.
  RETURN_IF_ERROR(db.Write().ExecScript(
      "PRAGMA page_size = 16384;"
      "CREATE TABLE IF NOT EXISTS cache (url text NOT NULL, coll NOT NULL, data, Updated REAL, "
      "PRIMARY KEY (url, coll))"));
  // Only the tag gets an index: DeleteTag searches by it alone, where the primary key is no help.
  sqlite::EnsureColumnExists(db, "cache", "tag", "TEXT NULL", /*create_index=*/true);
  sqlite::EnsureColumnExists(db, "cache", "header", "TEXT NULL", /*create_index=*/false);
  sqlite::EnsureColumnExists(db, "cache", "code", "INTEGER", /*create_index=*/false);
  // A column that could not be added has only been logged so far.
  return db.Read().Query("SELECT tag, header, code FROM cache LIMIT 0", {},
                         [](const sqlite::Row&) {});
}

template <class T>
Result<T> LogIfFailed(Result<T> result,
                      std::source_location where = std::source_location::current()) {
  if (!result) return log::Failure({result.error(), where});
  return result;
}

// Runs `work` under `lock`, and afterwards logs a long wait for it and a long hold on it.
template <class Lock, class Label, class Work>
auto Timed(Lock lock, std::string_view side, const Clock& clock, const Label& label,
           const Work& work) {
  // The lock comes in unlocked (std::defer_lock); otherwise the wait would be over before the
  // clock is read.
  const Duration asked = clock.Monotonic();
  lock.lock();
  const Duration taken = clock.Monotonic();
  auto result = work();
  lock.unlock();
  const Duration held = clock.Monotonic() - taken;

  // Logging comes after the unlock, so that it holds up nobody. label() is called only for slow
  // work, which spares the other calls the text it builds.
  if (taken - asked > kSlowLock)
    log::Debugf("CACHE: Acquiring %v lock for %v took %v", side, label(), taken - asked);
  if (held > kSlowLock)
    log::Debugf("CACHE: Work under %v lock for %v took %v", side, label(), held);
  return result;
}

// Takes a copy, since fields are removed from it. On failure the row gets an empty text, which
// DecodeHeaders reads as no headers, so the body can still be stored.
std::string EncodeHeaders(http::Headers headers) {
  RemoveHopHeaders(headers);
  Result<std::string> json = ToJson(headers.ToMap());
  if (json) return *std::move(json);
  std::ignore = log::Failure(json.error(), "Unable to serialize header");
  return "";
}

http::Headers DecodeHeaders(std::string_view json, std::string_view key) {
  if (json.empty()) return {};
  const auto fields = ParseJson<http::Headers::Map>(json);
  if (!fields) {
    // Named by its row: the text itself may hold credentials.
    std::ignore =
        log::Failuref(fields.error(), "Unable to parse header %v from db", RedactedKey(key));
    return {};
  }
  http::Headers headers = http::Headers::FromMap(*fields);
  RemoveHopHeaders(headers);  // Older files have them.
  return headers;
}

}  // namespace

// The names are copied out first, because removing a field while the loop walks over the headers
// could invalidate its iterator.
void RemoveHopHeaders(http::Headers& headers) {
  std::vector<std::string> names;
  for (const auto& field : headers) {
    if (http::IsConnectionHeader(field.name)) names.push_back(field.name);
  }
  for (const std::string& name : names) headers.Remove(name);
}

template <class Label, class Work>
auto Store::Reading(const Label& label, const Work& work) {
  return Timed(std::shared_lock(db_lock_, std::defer_lock), "read", clock_, label,
               [&] { return work(db_->Read()); });
}

template <class Label, class Work>
auto Store::Writing(const Label& label, const Work& work) {
  return Timed(std::unique_lock(db_lock_, std::defer_lock), "write", clock_, label,
               [&] { return work(db_->Write()); });
}

Result<std::unique_ptr<Store>> Store::Open(std::string_view path, const Clock& clock) {
  const std::string file = FilePath(path);
  log::Debugf("Opening database at %v", file);
  ASSIGN_OR_RETURN(auto db,
                   LogIfFailed(sqlite::Database::Open(file, {.max_idle_connections = kReaders})));
  RETURN_IF_ERROR(LogIfFailed(CreateTable(*db)));
  log::Infof("Cache server created with db %v", file);
  // Opened after the table was created, when the file surely exists. A failure does not stop the
  // store: every read then goes to the file.
  Result<sqlite::ChangeCounter> changes = sqlite::ChangeCounter::Open(file);
  if (!changes) log::Warnf("Map tiles are not kept in memory: %v", changes.error());
  std::optional<sqlite::ChangeCounter> counted;
  if (changes) counted.emplace(*std::move(changes));
  return std::unique_ptr<Store>(new Store(std::move(db), std::move(counted), clock));
}

Store::Store(std::unique_ptr<sqlite::Database> db, std::optional<sqlite::ChangeCounter> changes,
             const Clock& clock)
    : db_(std::move(db)),
      clock_(clock),
      changes_(std::move(changes)),
      tiles_({.MaxEntriesKey = kKeptTiles}, clock) {}

void Store::Close() {
  // Set before the tiles are dropped: a read still under way may put one back, but from now on
  // ReadSharing no longer looks in memory and fails at the closed database.
  closed_ = true;
  tiles_.Truncate();
  db_->Close();
}

Result<int64_t> Store::DatabaseSize() const {
  const Result<file::FileInfo> info = file::Stat(path());
  if (!info) {
    std::puts(Sprintf("Error: %v", info.error()).c_str());
    return info.error();
  }
  log::Debugf("Cache db file size: %d bytes\n", info->size);
  return info->size;
}

Result<std::optional<CacheServerResponse>> Store::getUrlFromDb(std::string_view key,
                                                               std::string_view collection) {
  ASSIGN_OR_RETURN(std::optional<CacheServerResponse> answer, ReadSharing(key, collection));
  // The shared bytes are const and may be in use by other answers, so they are copied; the caller
  // then finds everything in Body.
  if (answer && answer->KeptBody) answer->Body = *std::exchange(answer->KeptBody, nullptr);
  return answer;
}

Result<std::optional<CacheServerResponse>> Store::ReadSharing(std::string_view key,
                                                              std::string_view collection) {
  // Read before the row, so that a commit in between makes the kept copy count as old.
  std::optional<uint32_t> changes;
  // Stays empty for other collections, without a counter and after Close; the memory is then
  // neither searched nor filled.
  if (collection == kMapCache && changes_ && !closed_) changes = changes_->Read();
  if (changes) {
    const Result<std::shared_ptr<const KeptTile>> kept = tiles_.Get(key);
    // One count covers the whole file, so a commit to any row makes all kept tiles old. A tile
    // kept at count 7 is passed over at 8, read from the file again and replaced. A hit does not
    // take db_lock_.
    if (kept && (*kept)->changes == *changes) {
      CacheServerResponse answer = (*kept)->answer;
      answer.KeptBody = (*kept)->body;
      return answer;
    }
  }

  std::optional<CacheServerResponse> answer;
  std::string headers;
  const auto keep = [&](const sqlite::Row& row) {
    // Rows from before this column existed have no code, which reads as 0 and is answered as 200.
    const int64_t code = row.Int(3);
    answer = {.Body = row.Text(0),
              .Updated = row.Double(1),
              .StatusCode = code > 0 ? static_cast<int>(code) : 200};
    headers = row.Text(2);
  };
  // A commit that fails halfway has written its count into the file before it takes it back, and
  // the next commit reaches that count again: a row read while the file showed such a count must
  // not be kept under it. So the count is read once more under the lock, after the read (which
  // also rolls back a commit that another connection left halfway), and both must agree.
  bool unchanged = false;
  RETURN_IF_ERROR(LogIfFailed(
      Reading([&] { return Sprintf("Do get url from db %v", RedactedKey(collection, key)); },
              [&](Connection db) -> Status {
                RETURN_IF_ERROR(
                    db.Query("SELECT data, updated, header, code from cache where url=? and coll=?",
                             {key, collection}, keep));
                // Say the count is 7, and a failing commit writes 8 and takes it back: a reader
                // that saw 8 at first sees 7 here and keeps nothing. Without a first count
                // `changes_` may be empty, so the test of `changes` has to come first.
                unchanged = changes && changes_->Read() == changes;
                return {};
              })));
  // Parsed once the lock is released, but before Keep, which copies the whole answer: the kept
  // tile would otherwise lack its headers.
  if (answer)
    answer->Response = {.status = answer->StatusCode, .headers = DecodeHeaders(headers, key)};
  if (answer && unchanged) Keep(key, *changes, *answer);
  return answer;
}

void Store::Keep(std::string_view key, uint32_t changes, CacheServerResponse& answer) {
  // A body of 65536 bytes is still kept; one of 65537 stays in Body. Callers of ReadSharing
  // therefore look at KeptBody first, and at Body if that is null.
  if (answer.Body.size() > kKeptBodyBytes) return;
  // The bytes are moved out before the answer is copied, so the tile's own copy has an empty Body
  // and the bytes exist once.
  auto body = std::make_shared<const std::string>(std::exchange(answer.Body, {}));
  auto tile = std::make_shared<const KeptTile>(
      KeptTile{.changes = changes, .answer = answer, .body = body});
  answer.KeptBody = std::move(body);
  std::ignore = tiles_.Set(std::string(key), std::move(tile));
}

Result<std::vector<std::string>> Store::GetCollectionNames() {
  return LogIfFailed(
      Reading([] { return "Get collection names"; },
              [](Connection db) { return db.QueryTexts("SELECT DISTINCT coll FROM cache"); }));
}

Result<std::vector<std::string>> Store::GetKeysFromColl(std::string_view collection) {
  return LogIfFailed(Reading([&] { return Sprintf("Get keys from %v", collection); },
                             [&](Connection db) {
                               return db.QueryTexts("SELECT url FROM cache WHERE coll = ?",
                                                    {collection});
                             }));
}

Result<KeyValues> Store::GetKeyValuesFromColl(std::string_view collection) {
  // Starting from now gives an empty collection the current time, and a row dated in the future
  // cannot raise it. Rows from 1634512345.5 and 12 give 12.
  KeyValues all{.oldest = oqtime::EpochD(clock_)};
  const auto keep = [&](const sqlite::Row& row) {
    all.rows.push_back({.Key = row.Text(0), .Value = row.Text(1), .updated = row.Double(2)});
    all.oldest = std::min(all.oldest, all.rows.back().updated);
  };
  // The keys are found in the index first, so that the rows of the map tiles are never read.
  constexpr std::string_view kSql =
      "SELECT url, data, updated FROM cache WHERE rowid IN (SELECT rowid FROM cache WHERE coll = "
      "?)";
  RETURN_IF_ERROR(
      LogIfFailed(Reading([&] { return Sprintf("Get keyed values from %v", collection); },
                          [&](Connection db) { return db.Query(kSql, {collection}, keep); })));
  return all;
}

Status Store::doSaveUrlDataToDb(const StoreEntry& entry) {
  const std::string headers = EncodeHeaders(entry.headers);
  RETURN_IF_ERROR(Writing(
      [&] {
        return Sprintf("Save to db: %v in coll %v", RedactedKey(entry.collection, entry.key),
                       entry.collection);
      },
      [&](Connection db) {
        // REPLACE drops the old row whole, so saving with an empty tag also clears the tag it had.
        // The body is bound as a blob, so zero bytes and bytes that are not text survive.
        return db.Exec(
            "INSERT OR REPLACE INTO cache (url,coll,data,updated,tag,header,code) "
            "VALUES(?,?,?,?,?,?,?)",
            {entry.key, entry.collection, sqlite::Blob{entry.body}, entry.updated, entry.tag,
             headers, entry.status});
      }));
  ++cache_writes_;
  return {};
}

Status Store::Rename(std::string_view old_key, std::string_view new_key,
                     std::string_view collection) {
  // Renaming a key that has no row succeeds and changes nothing. A new key already taken by
  // another row of the collection breaks the primary key, so the call fails and both rows stay.
  return Writing(
      [&] {
        return Sprintf("Rename from %v to %v in %v", RedactedKey(collection, old_key),
                       RedactedKey(collection, new_key), collection);
      },
      [&](Connection db) {
        return db.Exec("UPDATE cache SET url = ? WHERE url = ? AND coll = ?",
                       {new_key, old_key, collection});
      });
}

Result<int64_t> Store::Delete(const Filter& filter, std::string_view lock_label) {
  // Conditions and values grow in step, so that each ? meets its own value. Collection "c" and key
  // "a" give DELETE FROM cache WHERE coll = ? AND url = ?. Without any condition the text ends at
  // WHERE, which SQLite rejects, so an empty filter cannot empty the table.
  std::vector<std::string_view> conditions;
  sqlite::Params values;
  for (const auto& [condition, value] :
       {std::pair("coll = ?", filter.collection), std::pair("url = ?", filter.key),
        std::pair("tag = ?", filter.tag)}) {
    if (!value) continue;
    conditions.push_back(condition);
    values.emplace_back(*value);
  }
  const std::string sql = "DELETE FROM cache WHERE " + text::Join(conditions, " AND ");
  return Writing([&] { return lock_label; },
                 [&](Connection db) { return db.ExecCount(sql, values); });
}

Result<int64_t> Store::deleteWhere(const Filter& filter, const std::string& description) {
  ASSIGN_OR_RETURN(const int64_t rows,
                   LogIfFailed(Delete(filter, Sprintf("Delete '%v'", description))));
  log::Infof("Deleted %v from cache (%v rows)", description, rows);
  return rows;
}

Result<int64_t> Store::DeleteUrl(std::string_view collection, std::string_view key) {
  return deleteWhere(
      {.collection = collection, .key = key},
      Sprintf("coll = '%v' AND url = '%v'", collection, RedactedKey(collection, key)));
}

Result<int64_t> Store::DeleteTag(std::string_view tag) {
  return deleteWhere({.tag = tag}, Sprintf("tag = '%v'", tag));
}

Result<int64_t> Store::DeleteCollection(std::string_view collection) {
  return deleteWhere({.collection = collection},
                     Sprintf("coll = '%v'", http::CallerTextForLog(collection)));
}

Status Store::deleteFromColl(std::string_view collection, std::string_view key) {
  const std::string label =
      Sprintf("Delete from coll: %v (url: %v)", collection, RedactedKey(collection, key));
  RETURN_IF_ERROR(LogIfFailed(Delete({.collection = collection, .key = key}, label)));
  return {};
}

Status Store::CleanCache() {
  return cleaning_.Do("CleanCache", [&]() -> Status {
    const double cutoff = oqtime::EpochD(clock_) - kKeepSeconds;
    const Result<int64_t> rows =
        Writing([&] { return Sprintf("Cleaning cache older than %v", cutoff); },
                [&](Connection db) {
                  // The comparison is strict: a row exactly 90 days old stays.
                  return db.ExecCount("DELETE FROM cache WHERE coll NOT IN (?, ?) AND updated < ?",
                                      {cache::kLocalObjects, kUploadQueue, cutoff});
                });
    RETURN_IF_ERROR(rows);
    log::Infof("Cleaned %v rows from cache", *rows);
    // Deleting only leaves free pages in the file; the vacuum gives the space back. It takes the
    // write lock anew, after the delete has let it go. If it fails, the error is returned although
    // the rows are gone.
    return Vacuum();
  });
}

Status Store::Vacuum() {
  const Status done =
      Writing([] { return "Vacuum"; }, [](Connection db) { return db.ExecScript("VACUUM"); });
  if (!done) return log::Failure(done.error(), "Vacuum failed");
  log::Debug("Vacuum done!");
  return {};
}

}  // namespace ovra::proxy
