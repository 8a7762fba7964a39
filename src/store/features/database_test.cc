// Opening, upgrading and closing; the change clock; the record and the key/values; transactions.
#include "store/features/database.h"

#include <atomic>
#include <limits>

#include "base/file/file.h"
#include "base/task/event.h"
#include "base/task/task.h"
#include "schema/wire/wire.h"
#include "store/features/store_test.h"

namespace ovra::store {
namespace {

using DatabaseTest = StoreTest;

TEST_F(DatabaseTest, OpeningACompleteFileDoesNotWriteToIt) {
  EXPECT_THAT(db->GetAllTableNames().value(),
              ElementsAre("collection", "geometry", "cachekey", "attributes", "keyvalues",
                          "deleted", "attachments"));
  // With a rollback journal, committed pages are in the main file itself, so comparing its bytes
  // is enough to notice a write.
  EXPECT_THAT(Query("PRAGMA journal_mode"), ElementsAre("delete"));
  const std::string before = file::ReadFile(path).value();
  Reopen();
  EXPECT_TRUE(file::ReadFile(path) == before);
}

TEST_F(DatabaseTest, AnOlderFileIsUpgradedAndReadsBack) {
  // Exec and Reopen work on `path`, so from here on they use the old file and not the one the
  // fixture made.
  path = dir.Path("Old.sync.db");
  // The old layout has no `deleted` table, no `modified` column in `keyvalues` and no secondary
  // indexes. The record has an empty global-id field and NULL styles, which the reads must cope
  // with as well.
  Exec(Sprintf(R"sql(
    CREATE TABLE collection (name TEXT PRIMARY KEY NOT NULL, globalidfield TEXT, styles BLOB,
      attributes BLOB, geometrytype INTEGER NOT NULL, json TEXT, objectversion INTEGER);
    CREATE TABLE geometry (geometryid INTEGER PRIMARY KEY, globalid TEXT NOT NULL UNIQUE, geom BLOB,
      styleid INTEGER, clientid TEXT);
    CREATE TABLE cachekey (geometryid INTEGER REFERENCES geometry(geometryid) ON DELETE CASCADE,
      cachekey TEXT, PRIMARY KEY(cachekey, geometryid));
    CREATE TABLE attributes (geometryid INTEGER PRIMARY KEY REFERENCES geometry(geometryid)
      ON DELETE CASCADE, attributes BLOB);
    CREATE TABLE keyvalues (key TEXT PRIMARY KEY NOT NULL, value BLOB);
    CREATE TABLE attachments (globalid TEXT, filename TEXT, data BLOB, created INTEGER,
      modified INTEGER, PRIMARY KEY (globalid, filename));
    CREATE TABLE attr_ix_1 (geometryid INTEGER NOT NULL, value TEXT NOT NULL,
      PRIMARY KEY (value, geometryid),
      FOREIGN KEY (geometryid) REFERENCES geometry (geometryid) ON DELETE CASCADE);
    INSERT INTO collection VALUES ('Old', '', NULL, x'%x', 1, '{}', 7);
    INSERT INTO geometry VALUES
      (1600000000000, 'a', x'0000000001409770000000000040A3880000000000', -1, 'old');
    INSERT INTO cachekey VALUES (1600000000000, '1_2');
    INSERT INTO attributes VALUES (1600000000000, x'%x');
    INSERT INTO attr_ix_1 VALUES (1600000000000, 'Lia');
    INSERT INTO keyvalues VALUES ('clientId', 'c_old');
    INSERT INTO attachments VALUES ('a', 'map.jpg', x'0102', 1000, 2000);)sql",
               wire::Encode(stands->Fields).value(),
               wire::Encode(Item("a", {{"name", "Lia"}}).Values).value()));
  Reopen();

  EXPECT_THAT(logged.Text(), HasSubstr("Adding column modified to keyvalues table"));
  // SQLite keeps no SQL text for the indexes it makes itself for PRIMARY KEY and UNIQUE, so the
  // condition leaves just those created by a statement.
  EXPECT_THAT(Query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql NOT NULL"),
              UnorderedElementsAre("geometryglobalidindex", "cachekeygeometryidindex",
                                   "deletedglobalidindex", "attr_ix_1geometryidindex"));
  ASSERT_OK_AND_ASSIGN(const auto collection, db->GetTheCollection());
  // The stored field is empty, and the name `Old` is not the one special case, so the general
  // default is filled in.
  EXPECT_EQ(collection->GlobalIdField, "_globalId");
  EXPECT_EQ(collection->GeometryType, pb::POINT);
  EXPECT_EQ(collection->ObjectVersion, 7);
  // The column is NULL, but reading a record creates the styles before decoding into them, so they
  // are set though empty.
  EXPECT_TRUE(collection->Styles.has_value());

  EXPECT_EQ(*Stored("a").Geometry.Geometry(), geometry::Geometry(geometry::Point{1500, 2500}));
  EXPECT_EQ(Attribute("a", "name"), "Lia");
  EXPECT_THAT(GlobalIdsOf(db->GetGeometriesForCacheKeys(Texts{"1_2"})), ElementsAre("a"));
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "name", "Lia")), ElementsAre("a"));
  EXPECT_EQ(db->GetClientId(), "c_old");
  // The row was written before the column existed, so its time is unknown and not zero.
  EXPECT_EQ(db->ValueForKey("clientId").value()->modified, std::nullopt);
  EXPECT_EQ(db->AttachmentsForGlobalID("a").value().at(0)->GetData(), "\x01\x02");
  EXPECT_OK(db->SetAttachmentDeleteFlag("a", "map.jpg"));
}

TEST_F(DatabaseTest, ADamagedFileIsRecognised) {
  db.reset();
  std::string bytes = file::ReadFile(path).value();
  // SQLite's file header takes the first 100 bytes and stays intact, so the damage starts in the
  // contents of the first page.
  bytes.replace(100, 3000, 3000, '\xFF');
  const auto opened = NewOrOpenDatabase(dir.Write("Bad.sync.db", bytes));
  ASSERT_FALSE(opened);
  EXPECT_TRUE(sqlite::IsCorrupt(opened.error()));
  EXPECT_THAT(NewOrOpenDatabase(dir.Path("no/folder.db")), FailsWith("Failed opening "));
}

TEST_F(DatabaseTest, ChangeIdsRiseAcrossARestartAndAClockSetBack) {
  EXPECT_EQ(db->GetHighestGeometryID(), 0);
  EXPECT_EQ(Save(Item("a")), kNow);
  // The clock stands still between the two saves, so the second id is the last one plus 1.
  EXPECT_EQ(Save(Item("b")), kNow + 1);
  clock.Advance(1s);
  // The delete draws an id as well, at one second past the start, and leaves the highest number in
  // the file in `deleted`, not in `geometry`.
  ASSERT_OK(db->SetDeleted("b", "me"));

  clock.Set(FakeClock::kDefaultStart - 1h);
  Reopen();
  // Had opening looked at the rows alone, the clock would start below the delete's stamp, and with
  // the time an hour back later ids could fall behind it.
  EXPECT_EQ(db->GetHighestGeometryID(), kNow + 1000);
  EXPECT_EQ(Save(Item("c")), kNow + 1001);

  db->RaiseChangeClock(kNow + 5000);
  db->RaiseChangeClock(kNow);
  // Only the first of the three calls counts: the second is lower than the clock, and the largest
  // int64 is ignored because no id could follow it. The next id is therefore 5000 + 1 past the
  // start.
  db->RaiseChangeClock(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Save(Item("d")), kNow + 5001);
}

TEST_F(DatabaseTest, TheRecordIsStoredAndHeld) {
  // Compares pointers: the collection held in memory is the very object that was inserted.
  EXPECT_EQ(db->GetTheCollection(), stands);
  Reopen();
  // Opening doesn't read the record; the first GetTheCollection does, and holds it for later
  // calls.
  EXPECT_EQ(db->CachedCollection(), nullptr);
  EXPECT_EQ(db->GetCollectionName(), "Stand");
  ASSERT_OK_AND_ASSIGN(const auto read, db->GetTheCollection());
  EXPECT_EQ(wire::Encode(read->Fields), wire::Encode(stands->Fields).value());
  EXPECT_EQ(read->RawInfoJson, stands->RawInfoJson);
  EXPECT_EQ(db->CachedCollection(), read);

  model::CollectionRecord record = *stands;
  record.GlobalIdField = "";
  EXPECT_THAT(db->InsertCollection(model::Collection::Create(record)),
              FailsWith("GlobalIdField not set for collection Stand"));

  // This changes the file without the Database knowing, so the held record stays as it was until
  // Reopen.
  Exec("UPDATE collection SET name = 'DUVurivuduvazi', globalidfield = ''");
  Reopen();
  EXPECT_EQ(db->GetTheCollection().value()->GlobalIdField, "_orderId");

  Exec("DELETE FROM collection");
  Reopen();
  // A file without a record is not an error for either read. Saving a feature, however, needs the
  // collection and fails.
  EXPECT_EQ(db->GetTheCollection(), nullptr);
  EXPECT_EQ(db->GetCollectionName(), "");
  EXPECT_THAT(db->InsertOrUpdate({}, Item("a")), FailsWith("collection not set"));
}

// The file holds one collection: the record written last is the one read after a restart.
TEST_F(DatabaseTest, ARecordUnderAnotherNameReplacesTheStoredOne) {
  model::CollectionRecord renamed = *stands;
  // The name is the table's key, so a record with a new name conflicts with nothing and would be
  // added beside the old one if InsertCollection didn't delete other names first.
  renamed.Name = "Bestand";
  renamed.RawInfoJson = R"({"name":"Bestand"})";
  ASSERT_OK(db->InsertCollection(model::Collection::Create(renamed)));
  Reopen();
  EXPECT_EQ(db->GetCollectionName(), "Bestand");
  EXPECT_EQ(db->GetTheCollection().value()->RawInfoJson, renamed.RawInfoJson);
}

// A file written before it kept one record may hold two. Both reads answer with the one written
// last, so that the name checked on opening is that of the record read.
TEST_F(DatabaseTest, OfTwoStoredRecordsBothReadsTakeTheOneWrittenLast) {
  // Goes round InsertCollection, which would remove the first record. The new row gets the higher
  // rowid.
  Exec(
      "INSERT INTO collection (name, globalidfield, styles, attributes, geometrytype, json, "
      "objectversion) SELECT 'Bestand', globalidfield, styles, attributes, geometrytype, "
      "'{\"name\":\"Bestand\"}', objectversion FROM collection");
  Reopen();
  EXPECT_EQ(db->GetCollectionName(), "Bestand");
  EXPECT_EQ(db->GetTheCollection().value()->Name, "Bestand");
  // An update keeps the rowid, so the same row must still win. `Bestand` sorts before `Stand` and
  // `Uttak` after it, so a read that ordered by name would fail one of the two checks.
  Exec("UPDATE collection SET name = 'Uttak' WHERE name = 'Bestand'");
  Reopen();
  EXPECT_EQ(db->GetCollectionName(), "Uttak");
  EXPECT_EQ(db->GetTheCollection().value()->Name, "Uttak");
}

TEST_F(DatabaseTest, KeyValuesAndTheClientId) {
  // A missing key is a successful read with no value.
  EXPECT_FALSE(db->ValueForKey("state").value());
  clock.Advance(250ms);
  // The explicit length keeps the zero byte, at which a plain literal would end.
  const std::string bytes("\0\xFF", 2);
  ASSERT_OK(db->InsertValueForKey("state", bytes));
  EXPECT_EQ(db->ValueForKey("state").value()->value, bytes);
  // The time is in seconds, so the 250 ms show up as the fraction .25.
  EXPECT_EQ(db->ValueForKey("state").value()->modified, 1'715'947'200.25);

  Texts ids(4);
  task::Group callers;
  // The file has no client id yet, so the four callers may all find it missing at once. They must
  // still agree on a single one.
  for (std::string& id : ids) callers.Spawn([&] { id = db->GetClientId().value(); });
  callers.Wait();
  EXPECT_THAT(ids[0], ::testing::MatchesRegex("c_[a-zA-Z0-9]{8}"));
  EXPECT_THAT(ids, ::testing::Each(ids[0]));

  ASSERT_OK(db->SetClientId("app"));
  // The old id is logged with its first character masked. The warning doesn't stop the change, as
  // the next line shows.
  EXPECT_THAT(logged.Text(), HasSubstr("Client ID already set to '*" + ids[0].substr(1) + "'"));
  EXPECT_EQ(db->GetClientId(), "app");
}

TEST_F(DatabaseTest, AFailedTransactionLeavesNothingOnDiskOrInMemory) {
  Save(Item("kept"));
  // Touches each thing that is held in memory beside the file: the collection, the list of
  // indexes, key/values and cells. A rollback of the file alone would leave these wrong.
  const Status outcome = db->Transact("test", [&](Writer& tx) -> Status {
    RETURN_IF_ERROR(tx.InsertCollection(fixture::CollectionWith({{"name"}})));
    RETURN_IF_ERROR(tx.CreateAttributeIndexForFieldName("name"));
    RETURN_IF_ERROR(tx.InsertOrUpdate({}, Item("new")));
    RETURN_IF_ERROR(tx.SetDeleted("kept", "me"));
    RETURN_IF_ERROR(tx.InsertValueForKey("key", "value"));
    // Inside the transaction its own changes are visible: `kept` is already gone from the cell and
    // `new` is in it.
    EXPECT_THAT(GlobalIdsOf(tx.GetGeometriesForCacheKeys(Texts{"0_0"})), ElementsAre("new"));
    return Errorf("changed my mind");
  });
  EXPECT_THAT(outcome, FailsWith("changed my mind"));
  EXPECT_EQ(db->GetTheCollection(), stands);
  EXPECT_THAT(db->GetIndexes().value(), IsEmpty());
  // The cell was read during the transaction, so a result cached from then would wrongly answer
  // `new` here.
  EXPECT_THAT(GlobalIdsOf(db->GetGeometriesForCacheKeys(Texts{"0_0"})), ElementsAre("kept"));
  EXPECT_THAT(DeletedIds(), IsEmpty());
  EXPECT_FALSE(db->ValueForKey("key").value());
}

TEST_F(DatabaseTest, KeyValuesReadAgainFollowEveryWriteAndNeedTheFileOnceClosed) {
  const auto value_of = [](const Reader& reader) {
    return reader.ValueForKey("key")->value().value;
  };
  ASSERT_OK(db->InsertValueForKey("key", "1"));
  EXPECT_EQ(value_of(*db), "1");
  ASSERT_OK(db->Transact("test", [&](Writer& tx) -> Status {
    RETURN_IF_ERROR(tx.InsertValueForKey("key", "2"));
    // A transaction within a transaction can fail on its own. Its value 3 is seen inside it, and
    // afterwards the outer one is back at its own 2, not at the 1 from before both.
    EXPECT_FALSE(tx.Transact("part", [&](Writer& part) -> Status {
      RETURN_IF_ERROR(part.InsertValueForKey("key", "3"));
      EXPECT_EQ(value_of(part), "3");
      return Errorf("no");
    }));
    EXPECT_EQ(value_of(tx), "2");
    return {};
  }));
  EXPECT_EQ(value_of(*db), "2");
  Reopen();
  EXPECT_EQ(value_of(*db), "2");

  // The value has just been read and may be held in memory. Closing drops held values, so the next
  // read fails and doesn't answer from memory.
  ASSERT_OK(db->Close());
  const auto closed = db->ValueForKey("key");
  ASSERT_FALSE(closed);
  EXPECT_TRUE(closed.error().Is(sqlite::kClosed));
}

TEST_F(DatabaseTest, AFailedPartOfATransactionLeavesTheRest) {
  const auto count = db->Transact("test", [&](Writer& tx) -> Result<int64_t> {
    RETURN_IF_ERROR(tx.InsertOrUpdate({}, Item("kept")));
    // The error stays with the inner transaction, since the outer one doesn't return it and so
    // goes on to commit.
    EXPECT_FALSE(tx.Transact("part", [&](Writer& part) -> Status {
      RETURN_IF_ERROR(part.InsertOrUpdate({}, Item("undone")));
      RETURN_IF_ERROR(part.InsertCollection(fixture::CollectionWith({})));
      return Errorf("no");
    }));
    return tx.GetGeometryCount();
  });
  // Counted before the commit, with `kept` in and `undone` already rolled back.
  EXPECT_EQ(count, 1);
  EXPECT_THAT(AllIds(), ElementsAre("kept"));
  EXPECT_EQ(db->GetTheCollection(), stands);
}

TEST_F(DatabaseTest, ASnapshotSeesNoWriteAndNoCellOutlivesOne) {
  Save(Item("a", {{"trees", 0}}));
  std::atomic<bool> done = false;
  task::Group readers;
  for (int i = 0; i < 3; ++i) {
    readers.Spawn([&] {
      while (!done) {
        EXPECT_TRUE(db->Snapshot("test", [](const Reader& view) {
          // The cell may be answered from memory, while the second read looks the feature up by
          // its global id. Each save gives the feature a new id, so the two differ if a cell
          // outlives a write or a write comes between the reads.
          const auto in_cell = view.GetGeometriesForCacheKeys(Texts{"0_0"}).value();
          const auto in_file = view.GetFeatureForGlobalId("a").value();
          return in_cell.size() == 1 && in_cell[0].GeometryId == in_file->Geometry.GeometryId;
        }));
      }
    });
  }
  for (int trees = 1; trees <= 40; ++trees) Save(Item("a", {{"trees", trees}}));
  done = true;
}

TEST_F(DatabaseTest, NoWriteComesBetweenTheCheckAndTheClosing) {
  // Neither a false answer nor an error closes the database, so the next CloseIf still has an open
  // file to work with.
  EXPECT_EQ(db->CloseIf([](const Reader&) { return false; }), false);
  EXPECT_THAT(db->CloseIf([](const Reader&) { return Errorf("unsure"); }), FailsWith("unsure"));

  task::Event saving;
  Result<InsertResult> saved;
  task::Group writer;
  const auto closed = db->CloseIf([&](const Reader& view) {
    // The save starts while the check holds the exclusive lock, so it has to wait until the
    // closing is over and then finds the file closed.
    writer.Spawn([&] {
      saving.Set();
      saved = db->InsertOrUpdate({}, Item("late"));
    });
    // Makes sure the other thread is running before the check answers; otherwise the save might
    // not even have been attempted by then.
    saving.Wait();
    return view.HasUnpushedChanges({}) == false;
  });
  // `saved` is written by the other thread, so it may be read only after this.
  writer.Wait();
  EXPECT_EQ(closed, true);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().Is(sqlite::kClosed));

  // Closing twice is allowed, and Delete relies on that, since it closes first.
  EXPECT_OK(db->Close());
  EXPECT_OK(db->Delete());
  EXPECT_FALSE(file::FileExists(path));
}

TEST_F(DatabaseTest, ALogSinkMayUseTheDatabase) {
  struct ReadingSink : log::Sink {
    // Reads through the Database and not through the transaction, so a message passed on while the
    // write lock is held would wait for its own thread.
    void Write(log::Level, std::string_view) override { count = db->GetGeometryCount().value(); }
    Database* db = nullptr;
    int64_t count = 0;
  };
  const auto sink = std::make_shared<ReadingSink>();
  sink->db = db.get();
  const auto previous = log::SetSink(sink);
  EXPECT_OK(db->Transact("test", [&](Writer& tx) {
    log::Info("under the lock");
    return tx.InsertOrUpdate({}, Item("a"));
  }));
  // The sink keeps a plain pointer to the database, so it must be taken out before the fixture
  // lets go of that.
  log::SetSink(previous);
  // The count is 1 only if the sink last ran after the commit; a read from before it would have
  // given 0.
  EXPECT_EQ(sink->count, 1);
}

}  // namespace
}  // namespace ovra::store
