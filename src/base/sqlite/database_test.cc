/*
 * Checks the database layer against real SQLite files in a temporary folder: how values are
 * stored, how misuse is refused, what a rollback leaves, and how connections are shared among
 * threads. The fixture opens one database with a parent and a child table; a test that needs other
 * options or a closed database opens the same file again. Some tests infer cache behaviour from
 * the engine's memory use, and others use a latch or a closing thread to force an overlap. What
 * Ids() reports is what has been committed, since it reads through a connection of its own.
 */
#include "base/sqlite/database.h"

#include <sqlite3.h>

#include <latch>
#include <numeric>
#include <thread>

#include "base/file/file.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::string_view kInsert = "INSERT INTO job VALUES(?,?)";
constexpr int64_t kMiB = 1 << 20;

// What the engine holds in this process: pages, schemas and prepared statements.
int64_t EngineMemory() {
  sqlite3_int64 used = 0;
  sqlite3_int64 most = 0;
  // The counter covers the whole process, so a test compares two readings instead of judging one.
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &most, /*resetFlag=*/0);
  return used;
}

class DatabaseTest : public ::testing::Test {
 protected:
  // The id column is the table's rowid, so inserting NULL there picks the next number. The data
  // column has no declared type, so a value is stored as it was bound. The comment that ends the
  // script checks that a tail without a statement is accepted.
  void SetUp() override {
    ASSERT_OK_AND_ASSIGN(db_, Database::Open(dir_.Path("test.db")));
    ASSERT_OK(db_->Write().ExecScript(
        "CREATE TABLE job (id INTEGER PRIMARY KEY, data);"
        "CREATE TABLE part (job REFERENCES job(id) ON DELETE CASCADE); -- the end"));
  }

  std::vector<int64_t> Ids() { return db_->Read().QueryInts("SELECT id FROM job").value(); }

  // Declared before the database, so that it is destroyed after it: the file is closed before its
  // folder goes.
  const fixture::TempDir dir_;
  std::unique_ptr<Database> db_;
};

TEST_F(DatabaseTest, ValuesKeepTheirKindAndBytes) {
  // The length is given because the zero byte would otherwise end the string after "a".
  const std::string binary("a\0\xFF", 3);
  // An empty optional is NULL, but a default string_view, whose pointer is null, must become empty
  // text, and an empty Blob an empty blob.
  const Params values = {nullptr, std::optional<int>(), true,
                         1.5,     std::string_view(),   binary,
                         Blob{},  Blob{binary},         std::string("'; --")};
  Connection connection = db_->Write();
  // The NULL ids become 1 to 9, one for each value, hence the last row id below.
  for (const Param& value : values) ASSERT_OK(connection.Exec(kInsert, {nullptr, value}));
  EXPECT_EQ(connection.LastInsertRowId(), 9);
  EXPECT_THAT(
      connection.QueryTexts("SELECT typeof(data) FROM job").value(),
      ElementsAre("null", "null", "integer", "real", "text", "text", "blob", "blob", "text"));
  // Read as text, NULL, empty text and an empty blob all give "", so only the typeof query above
  // tells them apart.
  EXPECT_THAT(connection.QueryTexts("SELECT data FROM job").value(),
              ElementsAre("", "", "1", "1.5", "", binary, "", binary, "'; --"));
  // No row gives nullopt, which a caller can tell from a stored 0.
  EXPECT_EQ(connection.QueryInt("SELECT id FROM job WHERE id > 9").value(), std::nullopt);
  EXPECT_EQ(connection.QueryText("SELECT unicode_upper(?)", {"Bjørn"}).value(), "BJØRN");
}

TEST_F(DatabaseTest, RefusesMisuse) {
  EXPECT_THAT(db_->Write().Exec(kInsert, {1}), FailsWith("expected 2 parameters, got 1"));
  // The text is refused while it is being prepared, so not even the first statement runs.
  EXPECT_THAT(db_->Write().Exec("SELECT 1; DELETE FROM job"), FailsWith("exactly one statement"));
  EXPECT_THAT(db_->Write().Exec("DELETE FROM none"), FailsWith("no such table: none"));
  EXPECT_THAT(Database::Open(dir_.Path("none.db"), {.create = false}), FailsWith("unable to open"));
}

TEST_F(DatabaseTest, VisitorsMayStopFailAndRunStatements) {
  constexpr std::string_view kAll = "SELECT id FROM job";
  Connection connection = db_->Write();
  ASSERT_OK(connection.Exec("INSERT INTO job(id) VALUES (1), (2), (3)"));
  std::vector<int64_t> seen;
  ASSERT_OK(connection.Query(kAll, {}, [&](const Row& row) {
    // The same statement again, and enough others to turn the cache over.
    EXPECT_EQ(connection.QueryInts(kAll)->size(), 3);
    // These 100 distinct texts exceed the 64 statements that are kept, so the outer query survives
    // only because it is out of the cache while it runs.
    for (int i = 0; i < 100; ++i) EXPECT_OK(connection.Exec(Sprintf("SELECT %d", i)));
    seen.push_back(row.Int(0));
    // False on the second row ends the query without an error, so id 3 is not visited.
    return seen.size() < 2;
  }));
  EXPECT_THAT(seen, ElementsAre(1, 2));
  EXPECT_THAT(connection.Query(kAll, {}, [](const Row&) -> Status { return Errorf("bad row"); }),
              FailsWith("bad row"));
}

TEST_F(DatabaseTest, OnlyCommittedAndReleasedChangesStay) {
  {
    // Leaving the block without a commit undoes row 99 and gives up the turn to write, without
    // which the next Begin would wait forever.
    ASSERT_OK_AND_ASSIGN(Transaction tx, db_->Begin());
    ASSERT_OK(tx.Exec(kInsert, {99, "abandoned"}));
  }
  ASSERT_OK_AND_ASSIGN(Transaction tx, db_->Begin());
  // Each round adds rows id and id + 10. The inner savepoint is never released, so 11, 12 and 13
  // go; the outer one is kept for 1 and 3, while 2 is undone with it.
  for (int id : {1, 2, 3}) {
    ASSERT_OK_AND_ASSIGN(Savepoint outer, tx.BeginSavepoint());
    ASSERT_OK(tx.Exec(kInsert, {id, "outer"}));
    {
      ASSERT_OK_AND_ASSIGN(const Savepoint inner, tx.BeginSavepoint());
      ASSERT_OK(tx.Exec(kInsert, {id + 10, "inner"}));
    }
    if (id != 2) {
      ASSERT_OK(outer.Release());
    }
  }
  // Rows 1 and 3 exist only inside the open transaction, which another connection cannot see.
  EXPECT_THAT(Ids(), IsEmpty());
  ASSERT_OK(tx.Commit());
  EXPECT_THAT(Ids(), ElementsAre(1, 3));
}

TEST_F(DatabaseTest, NothingRunsAfterTheEngineHasRolledBack) {
  ASSERT_OK_AND_ASSIGN(Transaction tx, db_->Begin());
  // Ten pages cannot hold a value of 1 MiB, whatever the page size. The engine answers a full file
  // by rolling back the whole transaction, so row 1 is lost as well.
  ASSERT_OK(tx.Exec("PRAGMA max_page_count = 10"));
  ASSERT_OK(tx.Exec(kInsert, {1, "first"}));
  EXPECT_THAT(tx.Exec(kInsert, {2, std::string(1 << 20, 'x')}), FailsWith("disk is full"));
  // Without this refusal the statement would run outside any transaction and row 3 would stay,
  // although the caller believes it part of the failed one.
  EXPECT_THAT(tx.Exec(kInsert, {3, "third"}), FailsWith("rolled back"));
  EXPECT_THAT(tx.Commit(), FailsWith("rolled back"));
  // Nothing is open any more, and rolling back still succeeds, so cleaning up needs no check
  // first.
  EXPECT_OK(tx.Rollback());
  EXPECT_THAT(Ids(), IsEmpty());
}

TEST_F(DatabaseTest, LongIdListsGoInChunks) {
  ASSERT_OK(
      db_->Write().Exec("WITH n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                        "INSERT INTO job SELECT i, 'id' || i FROM n"));
  // The list runs from 40000 down to 1, with 1000 once more at its end: unsorted, with a duplicate
  // far from its twin, and longer than the 32766 parameters the engine allows by default.
  std::vector<int64_t> ids(40'000);
  std::iota(ids.rbegin(), ids.rend(), 1);
  ids.push_back(1000);
  constexpr std::string_view kSql = "SELECT id FROM job WHERE id > ? AND id IN (?*) AND id <= ?";
  int rows = 0;
  ASSERT_OK(db_->Read().QueryIn(kSql, ids, {100, 1400}, [&](const Row&) { ++rows; }));
  // Ids 101 to 1400 make 1300 rows, so the repeated 1000 counts once, and the bounds before and
  // after the list keep their places.
  EXPECT_EQ(rows, 1300);
  rows = 0;
  // The fifth row returns false, which must end the whole query and not just the current chunk, or
  // the count would pass 5.
  ASSERT_OK(db_->Read().QueryIn(kSql, ids, {0, 1400}, [&](const Row&) { return ++rows < 5; }));
  EXPECT_EQ(rows, 5);

  constexpr std::string_view kDelete = "DELETE FROM job WHERE data IN (?*)";
  // An empty list matches nothing and is no error.
  EXPECT_EQ(db_->Write().ExecIn(kDelete, std::vector<std::string>{}).value(), 0);
  EXPECT_EQ(db_->Write().ExecIn(kDelete, std::vector<std::string>{"id7", "id8", "x"}).value(), 2);
  // Of 1500 rows two are gone already, and the count is the sum over all chunks.
  EXPECT_EQ(db_->Write().ExecIn("DELETE FROM job WHERE id IN (?*)", ids).value(), 1498);
}

TEST_F(DatabaseTest, TheShortLastChunksOfLongListsAreNotKeptPrepared) {
  constexpr std::string_view kSql = "SELECT id FROM job WHERE id IN (?*)";
  Connection connection = db_->Read();
  std::vector<int64_t> ids(501);
  std::iota(ids.begin(), ids.end(), 1);
  // This first run loads the schema and whatever the connection keeps, so that the reading below
  // starts from a warmed state.
  ASSERT_OK(connection.QueryIn(kSql, ids, {}, [](const Row&) {}));
  const int64_t before = EngineMemory();
  // Kept, these four would hold some 150 KB.
  for (const size_t length : {600, 700, 800, 900}) {
    ids.resize(length);
    std::iota(ids.begin(), ids.end(), 1);
    ASSERT_OK(connection.QueryIn(kSql, ids, {}, [](const Row&) {}));
  }
  EXPECT_LT(EngineMemory() - before, 16 << 10);
}

TEST_F(DatabaseTest, ReadersHaveTheSmallerCacheButLeaveTheLastWritersPages) {
  constexpr std::string_view kAll = "SELECT sum(length(data)) FROM job";
  // Opens the file again with a reader cache of 256 KiB, far enough below the default for memory
  // use to show which size a connection has.
  ASSERT_OK_AND_ASSIGN(db_, Database::Open(dir_.Path("test.db"), {.reader_cache_kib = 256}));
  const int64_t before = EngineMemory();
  // Four times what the default cache holds.
  ASSERT_OK(
      db_->Write().Exec("WITH n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                        "INSERT INTO job SELECT i, randomblob(4000) FROM n"));
  const int64_t written = EngineMemory();
  EXPECT_GT(written - before, kMiB);
  {
    // The writer's connection, the only one idle, and a new one.
    Connection first = db_->Read();
    // Declared last, it is returned first. The writer's connection then becomes the most recently
    // returned one, which the next reader would get if it were not passed over.
    Connection second = db_->Read();
    EXPECT_EQ(second.QueryInt(kAll).value(), 8'000'000);
    EXPECT_EQ(first.QueryInt(kAll).value(), 8'000'000);
  }
  EXPECT_LT(EngineMemory() - written, kMiB / 2);
  // Now the other one reads, and the writer's pages stay.
  EXPECT_EQ(db_->Read().QueryInt(kAll).value(), 8'000'000);
  // Had that read shrunk the writer's cache, two caches of 256 KiB could not reach this bound.
  EXPECT_GT(EngineMemory() - before, kMiB);
  EXPECT_LT(EngineMemory() - written, kMiB / 2);
}

TEST_F(DatabaseTest, EveryConnectionEnforcesForeignKeys) {
  // Holding this connection forces the write onto a newly opened one; the engine's foreign key
  // setting belongs to a connection, not to the file.
  const Connection first = db_->Read();
  const Status orphan = db_->Write().Exec("INSERT INTO part VALUES(7)");
  ASSERT_FALSE(orphan.has_value());
  EXPECT_TRUE(IsConstraint(orphan.error()));
}

TEST_F(DatabaseTest, ErrorsCarryTheResultCode) {
  const auto error_of = [&](const std::string& path) {
    // With no busy timeout a locked file fails at once. The error is wrapped to show that its code
    // is still found.
    const auto db = Database::Open(path, {.busy_timeout = {}}).value();
    return db->Write().Exec(kInsert, {1, 1}).error().Wrap("saving");
  };
  std::string damaged = file::ReadFile(db_->path()).value();
  // The first 100 bytes are SQLite's file header. Left intact, they make the file pass for a
  // database, so the damage behind them is reported as corruption.
  std::fill(damaged.begin() + 100, damaged.end(), '\xFF');
  EXPECT_TRUE(IsCorrupt(error_of(dir_.Write("damaged.db", damaged))));
  EXPECT_TRUE(IsNotADatabase(error_of(dir_.Write("text.db", std::string(4096, 'x')))));

  // The transaction has run no statement, yet a second Database on the same file is locked out, so
  // Begin itself takes the write lock.
  ASSERT_OK_AND_ASSIGN(const Transaction tx, db_->Begin());
  EXPECT_TRUE(IsBusy(error_of(db_->path())));
  EXPECT_FALSE(IsCorrupt(error_of(db_->path())));
}

TEST_F(DatabaseTest, WritersTakeTurnsWhileReadersOverlap) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  // Each reader waits here inside its running query until all four have arrived. If queries took
  // turns, the test would hang.
  std::latch all_reading(kThreads);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      EXPECT_OK(db_->Read().Query("SELECT count(*) FROM job", {},
                                  [&](const Row&) { all_reading.arrive_and_wait(); }));
      for (int round = 0; round < kRounds; ++round) {
        ASSERT_OK_AND_ASSIGN(Transaction tx, db_->Begin());
        // The count becomes the new id, so two overlapping writers would pick the same one and
        // break the primary key. Taking turns gives ids 0 to 19.
        ASSERT_OK_AND_ASSIGN(const auto count, tx.QueryInt("SELECT count(*) FROM job"));
        ASSERT_OK(tx.Exec(kInsert, {count, "x"}));
        ASSERT_OK(tx.Commit());
      }
    });
  }
  // Destroying the threads joins them, so the count below sees finished work.
  threads.clear();
  EXPECT_EQ(Ids().size(), kThreads * kRounds);
}

TEST_F(DatabaseTest, CloseLetsARunningTransactionFinish) {
  // Outlives the block below, because Close returns only after the transaction there has ended;
  // joining inside it would deadlock.
  std::jthread closer;
  {
    ASSERT_OK_AND_ASSIGN(Transaction tx, db_->Begin());
    closer = std::jthread([&] { db_->Close(); });
    // Waits for the turn to write until the closing wakes it.
    EXPECT_TRUE(db_->Begin().error().Is(kClosed));
    // A connection lent before the closing stays usable to its end, including the commit.
    ASSERT_OK(tx.Exec(kInsert, {1, "saved"}));
    ASSERT_OK(tx.Commit());
  }
  closer.join();
  EXPECT_THAT(db_->Read().QueryInt("SELECT 1"), FailsWith("database is closed"));
  ASSERT_OK_AND_ASSIGN(db_, Database::Open(dir_.Path("test.db")));
  EXPECT_THAT(Ids(), ElementsAre(1));
}

TEST_F(DatabaseTest, EnsureColumnExistsAddsOnceAndOnlyLogsFailures) {
  const fixture::LogCapture log;
  EnsureColumnExists(*db_, "job", "tag", "TEXT NULL", true);
  EnsureColumnExists(*db_, "job", "tag", "TEXT NULL", true);
  EXPECT_THAT(log.Lines(), ElementsAre("INFO Adding column tag to job table",
                                       "INFO Added colum tag to job table, affected 0 rows",
                                       "INFO Index tagindex created"));
  // INDEXED BY makes the query fail unless that index exists and can be used.
  EXPECT_OK(db_->Read().QueryInts("SELECT id FROM job INDEXED BY tagindex WHERE tag = 'x'"));

  EnsureColumnExists(*db_, "none", "tag", "TEXT", false);
  EXPECT_THAT(log.Text(), HasSubstr("Unable to add column tag to none table"));
}

}  // namespace
}  // namespace ovra::sqlite
