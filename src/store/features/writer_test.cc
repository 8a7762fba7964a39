// Saving and deleting features, and what sync then finds to push.
#include "store/features/writer.h"

#include "base/task/task.h"
#include "base/value/record.h"
#include "store/features/ags_writes.h"
#include "store/features/store_test.h"

namespace ovra::store {

// Saved through InsertModelNoGeom in the last test. RECORD ties the members to field names of the
// collection, so Trees = 7 is read back as the attribute trees.
struct StandRecord {
  std::string Name;
  int64_t Trees = 0;
};
RECORD(StandRecord) = {FIELD(Name, "name"), FIELD(Trees, "trees")};

namespace {

using WriterTest = StoreTest;

// A save is compared with the stored row first. An equal one writes nothing, and a differing one
// replaces the row under a new, higher geometry id.
TEST_F(WriterTest, ASaveReplacesTheFeatureUnlessItIsEqual) {
  const int64_t first = Save(Item("a", {{"name", "Lia"}, {"_modified_Date", 1.0}}));
  // A later _modified_Date and another client do not count as a difference. If they did, a copy
  // that merely came back from elsewhere would look like a new change.
  EXPECT_EQ(db->InsertOrUpdate({}, Item("a", {{"name", "Lia"}, {"_modified_Date", 2.0}},
                                        Square(100, 100), "other")),
            InsertResult::kEqual);
  // The row keeps both its geometry id and its client, so the equal save has not touched it.
  EXPECT_THAT(Query("SELECT geometryid || clientid FROM geometry"),
              ElementsAre(Sprintf("%dme", first)));

  // The name is the same as before, so the geometry alone makes this a change.
  EXPECT_EQ(db->InsertOrUpdate({}, Item("a", {{"name", "Lia"}}, geometry::Point{1500, 2500})),
            InsertResult::kSaved);
  EXPECT_GT(Stored("a").Geometry.GeometryId, first);
  // One row is left, which shows that the old one was replaced and not kept beside it. The style
  // id is -1 here, where the test has set up no styles.
  EXPECT_THAT(Query("SELECT hex(geom) || ' ' || styleid FROM geometry"),
              ElementsAre("0000000001409770000000000040A3880000000000 -1"));
  // The point (1500, 2500) gives the single key 1_2. Keys of the square that it replaced must be
  // gone, or the feature would still be found where it no longer is.
  EXPECT_THAT(db->GetCacheKeys().value(), ElementsAre("1_2"));
  EXPECT_THAT(Query("SELECT count(*) FROM attributes"), ElementsAre("1"));

  // A geometry without any parts is stored as NULL, not as an empty blob, and leaves no cache key
  // behind.
  Save(Item("a", {}, geometry::MultiPolygon{}));
  EXPECT_THAT(Query("SELECT typeof(geom) FROM geometry"), ElementsAre("null"));
  EXPECT_THAT(db->GetCacheKeys().value(), IsEmpty());
}

// A line broken in two, or two lines joined into one, keeps every vertex where it was and is still
// a change. The rings of a polygon may be grouped into polygons either way: only their winding
// tells a hole from an outline.
TEST_F(WriterTest, ALineBrokenOrJoinedIsSavedAndRegroupedRingsAreEqual) {
  using geometry::LineString;
  using geometry::MultiLineString;
  // ab and cd together have the same four vertices as abcd, in the same order. A comparison of the
  // vertices alone would therefore miss the break between 900 and 1800.
  const LineString ab{{{0, 0}, {900, 0}}}, cd{{{1800, 0}, {2700, 0}}};
  const LineString abcd{{{0, 0}, {900, 0}, {1800, 0}, {2700, 0}}};
  const int64_t whole = Save(Item("ditch", {}, MultiLineString{{abcd}}));
  EXPECT_EQ(db->InsertOrUpdate({}, Item("ditch", {}, MultiLineString{{ab, cd}})),
            InsertResult::kSaved);
  // The two lines are read back as two: storing them does not join them, although their vertices
  // could form one line.
  EXPECT_EQ(*Stored("ditch").Geometry.Geometry(), MultiLineString({ab, cd}));
  EXPECT_GT(Stored("ditch").Geometry.GeometryId, whole);
  EXPECT_EQ(db->InsertOrUpdate({}, Item("ditch", {}, MultiLineString{{abcd}})),
            InsertResult::kSaved);
  // The empty line in front adds neither a vertex nor a break between vertices, so the geometry
  // counts as equal.
  EXPECT_EQ(db->InsertOrUpdate({}, Item("ditch", {}, MultiLineString{{LineString{}, abcd}})),
            InsertResult::kEqual);

  // With y pointing up, the outline runs clockwise and the hole counter-clockwise. The comparison
  // relies on these opposite directions, so reversing one of the rings changes what the test
  // shows.
  const geometry::Ring outline = {{0, 0}, {0, 900}, {900, 900}, {900, 0}, {0, 0}};
  const geometry::Ring hole = {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}};
  using geometry::Polygon;
  // First the hole is a polygon of its own, then it is the second ring of the outline's polygon.
  // The rings and their order are the same both times.
  Save(Item("stand", {}, geometry::MultiPolygon{{Polygon{{outline}}, Polygon{{hole}}}}));
  EXPECT_EQ(
      db->InsertOrUpdate({}, Item("stand", {}, geometry::MultiPolygon{{Polygon{{outline, hole}}}})),
      InsertResult::kEqual);
}

// A row that cannot be read equals nothing: the next save of its feature replaces it. Were it kept,
// every save of that feature would fail, and so would every sync that brings the server's copy,
// with all the rows after it.
TEST_F(WriterTest, AStoredRowThatCannotBeReadIsReplacedByTheNextSave) {
  // Each of the two features gets one broken part: the first its attributes, the second its
  // geometry. Both columns must be covered, since either can make a row unreadable.
  Save(Item("values", {{"name", "Lia"}}));
  Save(Item("geometry", {{"name", "Lia"}}, std::nullopt));
  // A lone FF byte is the start of a number that never ends, so it cannot be parsed as a protobuf
  // message.
  Exec(
      "UPDATE attributes SET attributes = x'FF' WHERE geometryid = "
      "(SELECT geometryid FROM geometry WHERE globalid = 'values')");
  Exec("UPDATE geometry SET geom = x'99' WHERE globalid = 'geometry'");
  // What is received matches what was saved before the damage. Had the rows been readable they
  // would have counted as equal, so a save here can come only from their being unreadable.
  const auto received = [&](const std::string& id, std::optional<geometry::Geometry> geom) {
    return Item(id, {{"name", "Lia"}}, std::move(geom), "server");
  };
  const std::vector items = {received("values", Square(100, 100)),
                             received("geometry", std::nullopt), received("new", Square(0, 0))};
  const BulkResult result = db->BulkSave({}, items);
  EXPECT_OK(result.status);
  // Two replaced rows and one new one make three saved. The new feature comes last in the batch to
  // show that the broken rows before it do not stop the rest.
  EXPECT_EQ(std::tuple(result.saved, result.equal), std::tuple(3, 0));
  EXPECT_EQ(Attribute("values", "name"), "Lia");
  // The client is now the server in all three rows, so both damaged rows were written anew. The
  // geometry column of the second is NULL because the received copy has no geometry.
  EXPECT_THAT(Query("SELECT globalid || ' ' || typeof(geom) || ' ' || clientid FROM geometry "
                    "ORDER BY globalid"),
              ElementsAre("geometry null server", "new blob server", "values blob server"));
  EXPECT_THAT(logged.Text(), HasSubstr("Replacing the unreadable row of values"));
}

// Another writer may send a field twice, and the values are stored as they come: the first entry is
// the one read and set. A change of any entry, and of one that no field of the collection names, is
// a change to save.
TEST_F(WriterTest, AChangeOfAFieldHeldTwiceOrOfAnUnknownOneIsSaved) {
  // The message is built by hand from here on, because a map of names to values cannot hold a
  // field twice or an id that the collection lacks.
  pb::PBValues values = Item("a", {{"name", "Lia"}}).Values;
  pb::PBValue& again = *values.add_values();
  again.set_fieldid(kName);
  again.set_stringval("Ola");
  pb::PBValue& unknown = *values.add_values();
  unknown.set_fieldid(99);
  unknown.set_stringval("old");
  ASSERT_OK(db->InsertOrUpdateGeometry({}, "a", values, nullptr, "me"));

  // Each change alone, so that no other difference saves it.
  for (pb::PBValue* changed : {&again, &unknown}) {
    // The first pass turns Ola into "Ola again" and the second turns old into "old again". The
    // pointers refer to entries inside values, so the change is part of the next save.
    changed->set_stringval(changed->stringval() + " again");
    EXPECT_EQ(db->InsertOrUpdateGeometry({}, "a", values, nullptr, "me"), InsertResult::kSaved)
        << changed->fieldid();
    // Saving the same values once more gives equal, which proves that the changed entry was stored
    // and not just noticed.
    EXPECT_EQ(db->InsertOrUpdateGeometry({}, "a", values, nullptr, "me"), InsertResult::kEqual)
        << changed->fieldid();
  }
  // The name is now held as Lia and then "Ola again". Setting it must change the first entry,
  // because that is the one read: a change of the second would be saved and yet leave Lia showing.
  EXPECT_EQ(db->SetValueForKey("a", "name", "Kari"), InsertResult::kSaved);
  EXPECT_EQ(Attribute("a", "name"), "Kari");
}

// Entries are sorted by field id when stored, and the style is worked out from the values at the
// time of the save.
TEST_F(WriterTest, ValuesAreStoredByFieldIdWithTheirStyle) {
  model::CollectionRecord record = *stands;
  // Styles are chosen by the value of the name field. The field id of a style entry serves as the
  // style's id, so a feature named Lia gets style 4.
  record.Styles.emplace().set_fieldid(kName);
  pb::PBValue& style = *record.Styles->add_styles();
  style.set_fieldid(4);
  style.set_stringval("Lia");
  ASSERT_OK(db->InsertCollection(model::Collection::Create(record)));

  pb::PBValues values;
  // The entries come in the order area, name, area. Index 1 below is thus the name, the only entry
  // that gets a value.
  for (const int id : {kArea, kName, kArea}) values.add_values()->set_fieldid(id);
  values.mutable_values(1)->set_stringval("Lia");
  ASSERT_OK(db->InsertOrUpdateGeometry({}, "a", values, nullptr, "me"));

  const model::DBFeature stored = Stored("a");
  Ids order;
  for (const pb::PBValue& entry : stored.Values.values()) order.push_back(entry.fieldid());
  // Sorting moves the name to the front and keeps both area entries: a duplicate is reported in
  // the log but not dropped.
  EXPECT_THAT(order, ElementsAre(kName, kArea, kArea));
  EXPECT_EQ(stored.Geometry.StyleId, 4);
  EXPECT_THAT(logged.Text(), HasSubstr("duplicates for field(s) [3] in update for col Stand"));
}

// A save that fails at any stage, from the check of its ids to the writing of index rows, must
// leave the earlier version of the feature as it was.
TEST_F(WriterTest, ARefusedSaveLeavesTheStoredFeature) {
  // With an index on photo, a save has to write the value to an index table too, which fails for a
  // blob. The tests below use the same means to make a save fail late.
  ASSERT_OK(db->CreateAttributeIndexForFieldName("photo"));
  const int64_t id = Save(Item("a"));
  // In order: no client, no global id, a line with a single point, text that is not valid UTF-8,
  // and a blob in an indexed field.
  const std::pair<InsertOrUpdateItem, std::string> cases[] = {
      {Item("", {}, {}, ""), "clientId not set"},
      {Item(""), "globalId not set"},
      {Item("a", {}, geometry::LineString{{{0, 0}}}), "Unable to build cache keys"},
      {Item("a", {{"name", "\xFF"}}), "Failed marshaling attribute names: "},
      {Item("a", {{"photo", Bytes{"x"}}}), "unknown attribute type BLOB for field 4"},
  };
  for (const auto& [item, error] : cases) {
    EXPECT_THAT(db->InsertOrUpdate({}, item), FailsWith(error));
    // An unchanged geometry id means that the old row was neither replaced nor deleted, since a
    // replacement gets a new id.
    EXPECT_EQ(Stored("a").Geometry.GeometryId, id);
  }
}

// A failure ends the batch but does not undo it: the items before the failing one stay, and those
// after it are not tried.
TEST_F(WriterTest, ABulkSaveKeepsTheRowsBeforeAFailingOne) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("photo"));
  // f0 is stored beforehand so that the batch meets an equal item, and f600 so that the failing
  // item has an older version that must survive.
  Save(Item("f0"));
  const int64_t failing = Save(Item("f600"));
  std::vector<InsertOrUpdateItem> items;
  for (int i = 0; i < 1100; ++i) items.push_back(Item(Sprintf("f%d", i)));
  items[600] = Item("f600", {{"photo", Bytes{"fails when its rows are half written"}}});

  const BulkResult result = db->BulkSave({}, items);
  EXPECT_THAT(result.status, FailsWith("unknown attribute type"));
  // f0 is the equal one, and f1 to f599 are the 599 saved.
  EXPECT_EQ(result.equal, 1);
  EXPECT_EQ(result.saved, 599);
  // The counts are taken after reopening, so they show what has reached the file and not what an
  // open connection may still hold.
  Reopen();
  // f0 to f599 are 600 features, and the old version of f600 makes 601.
  EXPECT_EQ(db->GetGeometryCount(), 601);
  EXPECT_EQ(Stored("f600").Geometry.GeometryId, failing);
}

// Inside a caller's transaction the failing item alone must be undone, while the caller stays free
// to commit what came before it.
TEST_F(WriterTest, ABulkSaveInACommittedTransactionKeepsTheRowsBeforeAFailingOne) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("photo"));
  const int64_t failing = Save(Item("f2"));
  std::vector<InsertOrUpdateItem> items;
  for (int i = 0; i < 700; ++i) items.push_back(Item(Sprintf("f%d", i)));
  items[2] = Item("f2", {{"photo", Bytes{"fails when its rows are half written"}}});

  BulkResult result;
  ASSERT_OK(db->Transact("Bulk", [&](Writer& tx) -> Status {
    // The failed status is kept in result and not returned. The callback then ends with the status
    // of its own insert, so the transaction commits.
    result = tx.BulkSave({}, items);
    return tx.InsertValueForKey("after", "stored with the rows");
  }));
  EXPECT_THAT(result.status, FailsWith("unknown attribute type"));
  EXPECT_EQ(result.saved, 2);
  Reopen();
  // f0 and f1 from the batch, and f2 as it was saved before it.
  EXPECT_EQ(db->GetGeometryCount(), 3);
  EXPECT_EQ(Stored("f2").Geometry.GeometryId, failing);
  EXPECT_TRUE(db->ValueForKey("after").value());
}

// Features that the file does not hold yet are saved many to a savepoint, on their own and in the
// caller's transaction. One that fails among them still keeps those before it, and leaves nothing.
TEST_F(WriterTest, ABulkSaveOfNewFeaturesKeepsThoseBeforeAFailingOneAndNothingOfIt) {
  // No feature is stored beforehand here, which sets this batch apart from the two above.
  ASSERT_OK(db->CreateAttributeIndexForFieldName("photo"));
  const auto items = [&](const std::string& prefix) {
    std::vector<InsertOrUpdateItem> items;
    for (int i = 0; i < 250; ++i)
      items.push_back(Item(Sprintf("%s%d", prefix, i), {{"name", "1"}}));
    // This takes the place of item 60 and brings feature 5 a second time. The later values must
    // win even though the earlier ones were written in the same batch.
    items[60] = Item(prefix + "5", {{"name", "again"}});
    // The failing item has 170 items before it, well into the batch, so there is work both to keep
    // and to undo.
    items[170] = Item(prefix + "170", {{"photo", Bytes{"fails when its rows are half written"}}});
    return items;
  };
  const BulkResult own = db->BulkSave({}, items("own"));
  BulkResult in_caller;
  ASSERT_OK(db->Transact("Bulk", [&](Writer& tx) -> Status {
    // As above, the failure is taken out through the variable and the callback returns success, so
    // the rows are committed.
    in_caller = tx.BulkSave({}, items("caller"));
    return {};
  }));

  Reopen();
  for (const BulkResult& result : {own, in_caller}) {
    EXPECT_THAT(result.status, FailsWith("unknown attribute type"));
    // Items 0 to 169 were saved. The second version of feature 5 counts as a save of its own
    // because its name differs.
    EXPECT_EQ(std::tuple(result.saved, result.equal), std::tuple(170, 0));
  }
  // The 170 saves leave 169 features for each prefix: feature 5 was saved twice, and number 60 is
  // missing since its item was replaced.
  EXPECT_EQ(db->GetGeometryCount(), 2 * 169);
  for (const std::string prefix : {"own", "caller"}) {
    EXPECT_EQ(Attribute(prefix + "5", "name"), "again");
    EXPECT_EQ(db->GetFeatureForGlobalId(prefix + "170"), std::nullopt);
  }
  // The failing feature must leave no rows in the side tables either. A row whose geometry id has
  // no geometry row would be such a remnant. attr_ix_4 is the index on photo, where the failure
  // arises.
  for (const std::string table : {"cachekey", "attributes", "attr_ix_4"}) {
    EXPECT_THAT(Query(Sprintf("SELECT count(*) FROM %s WHERE geometryid NOT IN "
                              "(SELECT geometryid FROM geometry)",
                              table)),
                ElementsAre("0"))
        << table;
  }
}

// Unpushed names a geometry id and a client. A change counts as unpushed when it is newer than
// that id and was made by someone other than that client, and such a change must not be
// overwritten or removed by what arrives.
TEST_F(WriterTest, ReceivedChangesAndRemovalsSpareWhatIsUnpushed) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name"));
  const auto received = [&](const std::string& id, const char* name) {
    return Item(id, {{"name", name}}, Square(0, 0), "server");
  };
  // The id of this save is itself the limit, so the feature counts as pushed.
  const Unpushed unpushed{Save(Item("pushed", {{"name", "x"}})), "server"};
  Save(received("pulled", "x"));
  // pulled is newer than the limit but came from the server, so there is nothing to push yet.
  EXPECT_EQ(db->HasUnpushedChanges(unpushed), false);
  ASSERT_OK(db->SetDeleted("deleted", "me"));
  // A deletion is a change to push as well, even though no geometry row is left to show it.
  EXPECT_EQ(db->HasUnpushedChanges(unpushed), true);
  const int64_t edited = Save(Item("edited", {{"name", "x"}}));
  // Only edited is listed: the deletion has no geometry row and therefore no id in this list.
  EXPECT_EQ(db->GetUnpushedGeometryIds(unpushed), Ids{edited});

  const std::vector items = {received("pushed", "y"),  received("pulled", "x"),
                             received("deleted", "y"), received("edited", "y"),
                             received("more", "y"),    received("rest", "z")};
  const BulkResult result = db->BulkSave({}, items, unpushed);
  EXPECT_OK(result.status);
  // pushed, more and rest are saved, and pulled is equal. The spared items count as neither.
  EXPECT_EQ(std::tuple(result.saved, result.equal), std::tuple(3, 1));
  // These are positions in items, not ids: 2 is deleted and 3 is edited.
  EXPECT_THAT(result.spared, ElementsAre(2, 3));

  // The result holds the ids that were in fact deleted, so the caller can tell that edited was
  // spared.
  EXPECT_EQ(db->SetDeleteds({}, Texts{"edited", "more"}, "server", unpushed), Texts{"more"});
  // The value is compared as it stands. As a pattern, % would match every name and empty the
  // collection.
  EXPECT_EQ(db->RemoveRowsNoSync("name", "%", unpushed), 0);
  // Both pulled and edited have the name x, but edited is unpushed and stays.
  EXPECT_EQ(db->RemoveRowsNoSync("name", "x", unpushed), 1);
  EXPECT_THAT(AllIds(), UnorderedElementsAre("pushed", "edited", "rest"));
  // pushed and rest go, and edited is spared once more.
  EXPECT_EQ(db->RemoveAllRowsNoSync(unpushed), 2);
  EXPECT_EQ(Stored("edited").Geometry.GeometryId, edited);

  // This call takes whole geometry ids. The shorter object id, which is the remainder by
  // kObjectIdModulus, matches nothing here.
  EXPECT_EQ(db->DeleteGeometriesNoSyncByGeometryIds(Ids{edited % kObjectIdModulus}), 0);
  EXPECT_EQ(db->DeleteGeometriesNoSyncByGeometryIds(Ids{edited}), 1);
  // The NoSync removals have left no record of a deletion, so a later sync does not pass them on.
  EXPECT_THAT(DeletedIds(), ElementsAre("deleted", "more"));
  EXPECT_THAT(db->RemoveRowsNoSync("colour", "x"),
              FailsWith("field colour does not exist in collection Stand"));
}

// A batch may bring a feature twice. The later item is compared with what the earlier one wrote,
// and a local change that spared the earlier one spares it too.
TEST_F(WriterTest, AFeatureReceivedTwiceInABatchTakesTheLaterUnlessItIsUnpushed) {
  const auto received = [&](const std::string& id, const char* name) {
    return Item(id, {{"name", name}}, Square(0, 0), "server");
  };
  Save(received("pulled", "x"));
  // The limit is taken after pulled and before the two local changes, which makes exactly these
  // two unpushed.
  const Unpushed unpushed{db->GetHighestGeometryID(), "server"};
  const int64_t edited = Save(Item("edited", {{"name", "mine"}}));
  ASSERT_OK(db->SetDeleted("deleted", "me"));

  // The order is edited, deleted, pulled, new with the name y, and then the same four with z.
  // Positions 0 and 4 are thus edited, and 1 and 5 are deleted.
  std::vector<InsertOrUpdateItem> items;
  for (const char* name : {"y", "z"}) {
    for (const std::string id : {"edited", "deleted", "pulled", "new"}) {
      items.push_back(received(id, name));
    }
  }
  const BulkResult result = db->BulkSave({}, items, unpushed);
  EXPECT_OK(result.status);
  EXPECT_THAT(result.spared, ElementsAre(0, 1, 4, 5));
  EXPECT_EQ(Stored("edited").Geometry.GeometryId, edited);
  // The outer result is a success and holds no feature: the received copies have not brought the
  // deleted one back.
  EXPECT_EQ(db->GetFeatureForGlobalId("deleted").value(), std::nullopt);
  EXPECT_THAT(DeletedIds(), ElementsAre("deleted"));
  for (const char* id : {"pulled", "new"}) EXPECT_EQ(Attribute(id, "name"), "z") << id;
}

// Features and deletions take their numbers from one rising sequence, so a single number can mark
// how far a client has come in both.
TEST_F(WriterTest, ChangesAreListedAfterADelimiter) {
  const int64_t a = Save(Item("a"));
  ASSERT_OK(db->SetDeleted("x", "me"));
  Save(Item("pulled", {}, {}, "server"));
  ASSERT_OK(db->SetDeleted("y", "server"));
  const int64_t b = Save(Item("b"));
  ASSERT_OK(db->SetDeleted("z", "me"));
  Save(Item("anonymous"));
  // The row is given no client at all, which a save refuses to write.
  Exec("UPDATE geometry SET clientid = NULL WHERE globalid = 'anonymous'");

  // The delimiter itself is left out, so a is missing. An empty client excludes nobody, and the
  // row without a client is included.
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesForGeometryIdDelimiter(a, "")),
              ElementsAre("pulled", "b", "anonymous"));
  // Excluding the server drops pulled and also the row without a client, since a comparison with
  // NULL is never true in SQL.
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesForGeometryIdDelimiter(0, "server")),
              ElementsAre("a", "b"));
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesForGeometryIdDelimiter(0, "server", 1)), ElementsAre("a"));

  // The last argument is an upper limit. z was deleted after b was saved, so its stamp lies above
  // the limit, and y was deleted by the server.
  EXPECT_THAT(db->GetDeletedGlobalIds(0, "server", b).value().global_ids, ElementsAre("x"));
  ASSERT_OK_AND_ASSIGN(const auto all, db->GetDeletedGlobalIds(0, "server"));
  EXPECT_THAT(all.global_ids, ElementsAre("x", "z"));
  // The deletion of z takes the number right after b. This is the value from which a caller can go
  // on.
  EXPECT_EQ(all.max_stamp, b + 1);
  // With nothing after the delimiter the highest stamp is 0, so it must not be taken as the next
  // delimiter.
  EXPECT_EQ(db->GetDeletedGlobalIds(b + 1, "").value().max_stamp, 0);
}

TEST_F(WriterTest, DeletionsAreRecordedOnceAndUndoneByASave) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name"));
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name", IndexKind::kFullText));
  Save(Item("f0", {{"name", "Lia"}}));
  Texts ids = {"f0"};
  // f0 is already in the list, so there are 251 entries for 250 features.
  for (int i = 0; i < 250; ++i) ids.push_back(Sprintf("f%d", i));
  // An empty client stands for the database's own client id, as the query below shows.
  ASSERT_OK(db->SetDeleteds({}, ids, ""));
  ASSERT_OK(db->SetDeleted("f0", "other"));

  // The entries are handled in groups of 100, each with one stamp. The first group holds f0 twice
  // and records 99, the second 100, and the last the remaining 51.
  EXPECT_THAT(Query("SELECT count(*) FROM deleted GROUP BY stamp"), ElementsAre("99", "100", "51"));
  // The second deletion of f0 by another client has changed nothing: the first record stays.
  EXPECT_THAT(Query("SELECT DISTINCT clientid FROM deleted"),
              ElementsAre(db->GetClientId().value()));
  // Deleting a feature must also clear its attributes, cache keys, and both kinds of index.
  for (const char* table : {"geometry", "attributes", "cachekey", "attr_ix_1", "fts_ix_1"}) {
    EXPECT_THAT(Query(Sprintf("SELECT * FROM %s", table)), IsEmpty()) << table;
  }
  Save(Item("f0"));
  // Saving f0 again takes back its deletion. Otherwise the feature would be stored and reported as
  // deleted at once.
  EXPECT_EQ(DeletedIds().size(), 249);
}

TEST_F(WriterTest, AnEmptyGlobalIdIsNoFeatureToDelete) {
  // No save stores a feature under it, and the server never issued it.
  Save(Item("a"));
  // Empty ids are skipped without an error, and the valid one between them is still deleted and
  // returned.
  EXPECT_THAT(db->SetDeleteds({}, Texts{"", "a", ""}, "me").value(), ElementsAre("a"));
  ASSERT_OK(db->SetDeleted("", "me"));
  EXPECT_THAT(DeletedIds(), ElementsAre("a"));
}

TEST_F(WriterTest, ADeletionIsAllOrNothing) {
  Save(Item("a"));
  // The trigger makes the removal of the geometry row fail. The record in deleted must then be
  // undone too, or sync would pass on a deletion that did not take place.
  Exec("CREATE TRIGGER keep BEFORE DELETE ON geometry BEGIN SELECT RAISE(ABORT, 'kept'); END");
  EXPECT_THAT(db->SetDeleted("a", "me"), FailsWith("kept"));
  EXPECT_THAT(DeletedIds(), IsEmpty());
}

TEST_F(WriterTest, AHalfDoneDeletionInAnOlderFileCanBeFinishedOrUndone) {
  Save(Item("a"));
  Save(Item("b"));
  // Both features are now stored and recorded as deleted at the same time.
  Exec("INSERT INTO deleted VALUES (5, 'a', 'me'), (5, 'b', 'me')");
  ASSERT_OK(db->SetDeleted("a", "me"));
  // The item equals the stored row, yet it is saved: were it reported as equal, the record of the
  // deletion would remain.
  EXPECT_EQ(db->InsertOrUpdate({}, Item("b")), InsertResult::kSaved);
  EXPECT_THAT(AllIds(), ElementsAre("b"));
  EXPECT_THAT(DeletedIds(), ElementsAre("a"));
}

// An object id is the remainder of a geometry id by kObjectIdModulus, so two features can share
// one. A deletion must not pick between them.
TEST_F(WriterTest, AnAmbiguousObjectIdDeletesNothing) {
  const int64_t a = Save(Item("a"));
  const int64_t b = Save(Item("b"));
  // Geometry ids follow the clock in milliseconds. Moving it on by the modulus gives twin a higher
  // id with the same remainder as that of a.
  clock.Advance(std::chrono::milliseconds(kObjectIdModulus));
  const int64_t twin = Save(Item("twin"));
  const int64_t shared_id = a % kObjectIdModulus;
  EXPECT_THAT(GlobalIdsOf(db->GetGeometriesByIds({}, Ids{shared_id})), ElementsAre("a", "twin"));

  // b is clear on its own, but the ambiguous id beside it refuses the whole call, and all three
  // features remain.
  EXPECT_THAT(db->DeleteFeatures(Ids{b, shared_id}, "me"), FailsWith("more than one feature"));
  EXPECT_EQ(db->GetGeometryCount(), 3);
  // b is named by both its object id and its geometry id and is deleted once. The whole geometry
  // id of twin is unambiguous, and 42 matches nothing and is passed over.
  ASSERT_OK(db->DeleteFeatures(Ids{b % kObjectIdModulus, b, twin, 42}, "me"));
  EXPECT_THAT(DeletedIds(), UnorderedElementsAre("b", "twin"));
}

TEST_F(WriterTest, SetValueForKeyChangesOneAttribute) {
  Save(Item("a", {{"name", "Lia"}}));
  // The text is converted to the type of the field, which is why the number 12 is equal in the
  // next call.
  EXPECT_EQ(db->SetValueForKey("a", "trees", "12"), InsertResult::kSaved);
  EXPECT_EQ(db->SetValueForKey("a", "trees", 12), InsertResult::kEqual);
  // A missing feature is a result of its own and not an error, unlike the text below that is no
  // number.
  EXPECT_EQ(db->SetValueForKey("b", "trees", 12), InsertResult::kNotFound);
  EXPECT_FALSE(db->SetValueForKey("a", "trees", "many"));
  EXPECT_EQ(Attribute("a", "name"), "Lia");
  EXPECT_EQ(*Stored("a").Geometry.Geometry(), Square(100, 100));
  // The row was saved by another client, but the change is the database's own, so it is stored
  // under its own client id.
  EXPECT_THAT(Query("SELECT clientid FROM geometry"), ElementsAre(db->GetClientId().value()));

  // A full save may replace an unreadable row because it brings the whole feature. Setting one
  // attribute has to keep the rest, so here the row that cannot be read is an error.
  Exec("UPDATE geometry SET geom = x'99'");
  EXPECT_THAT(db->SetValueForKey("a", "trees", 13), FailsWith("cannot be read"));
}

// Setting an attribute reads the feature and writes it back. Unless both happen as one step, one
// writer could put back an old value of the other's field.
TEST_F(WriterTest, AttributesThatAreSetAtOnceDoNotUndoEachOther) {
  Save(Item("a"));
  task::Group writers;
  for (const char* name : {"trees", "area"}) {
    writers.Spawn([this, name] {
      for (int i = 1; i <= 20; ++i) {
        EXPECT_OK(db->SetValueForKey("a", name, i));
        // No other task sets this field, so it must still hold the number just written. A smaller
        // one would mean that the other writer had saved a stale copy.
        EXPECT_EQ(Attribute("a", name).Number(), i);
      }
    });
  }
}

// A failure in one feature is returned in the end but does not stop the others from being changed.
TEST_F(WriterTest, AValueIsChangedEverywhereButWhereItFails) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name"));
  for (const char* id : {"a", "broken", "c"}) Save(Item(id, {{"name", "10%"}}));
  // As a pattern, 10% would match 100 as well. This feature must not be among those changed.
  Save(Item("other", {{"name", "100"}}));
  Exec("UPDATE geometry SET geom = x'99' WHERE globalid = 'broken'");

  EXPECT_THAT(db->SetAttributeValueForAttribute("name", "10%", "new", "me"), FailsWith("broken"));
  EXPECT_THAT(db->GetGlobalIdsByIndexAttributeValue("name", "new").value(), ElementsAre("a", "c"));
  EXPECT_THAT(logged.Text(), HasSubstr("Stand updating attribute name from 10% to new. Unable to "
                                       "update geometry broken"));
}

// Changing the global id stores the feature under the new id and deletes the old one. The order
// matters: a refused save must not cost the feature.
TEST_F(WriterTest, AGlobalIdIsDeletedOnlyAfterTheFeatureHasMoved) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("_globalId"));
  Save(Item("old", {{"name", "Lia"}}));
  // With the same id on both sides there must be no deletion, since it would remove the very
  // feature that was to be kept.
  EXPECT_OK(db->SetAttributeValueForAttribute("_globalId", "old", "old", "me"));
  EXPECT_THAT(db->SetAttributeValueForAttribute("_globalId", "old", "", "me"),
              FailsWith("globalId not set"));
  EXPECT_THAT(AllIds(), ElementsAre("old"));
  EXPECT_THAT(DeletedIds(), IsEmpty());

  ASSERT_OK(db->SetAttributeValueForAttribute("_globalId", "old", "new", "me"));
  EXPECT_THAT(AllIds(), ElementsAre("new"));
  // The old id is recorded as deleted, so that other clients do not keep the feature under both
  // ids.
  EXPECT_THAT(DeletedIds(), ElementsAre("old"));
  EXPECT_EQ(Attribute("new", "name"), "Lia");
}

TEST_F(WriterTest, ArcGisFeaturesAreSavedUpToTheFirstFailure) {
  const auto feature = [](ValueMap attributes) -> model::Feature {
    model::PolygonFeature polygon;
    polygon.Attributes = std::move(attributes);
    polygon.Geometry.Rings = {{{100, 100}, {100, 200}, {200, 200}, {200, 100}, {100, 100}}};
    return polygon;
  };
  // The attributes name people: the errors and the log name the collection and the field alone.
  const ValueMap personal = {{"name", "Kari Nordmann"}, {"_modifiedBy", "kari@skog.no"}};
  // The second feature has no global id and ends the call, so c is never tried. The ids saved so
  // far are returned together with the error.
  const model::SavedFeatures saved =
      PersistFeatures(*db,
                      {feature({{"_globalId", "a"}, {"trees", 3.0}}), feature(personal),
                       feature({{"_globalId", "c"}})},
                      "me");
  EXPECT_THAT(saved.status, FailsWith("Unable to insert feature : unable to insert feature  in "
                                      "collection Stand: Missing global id field '_globalId'"));
  EXPECT_THAT(saved.global_ids, ElementsAre("a"));
  // Empty text and null are both treated as an empty id, with another message than when the field
  // is missing.
  for (const Value& none : {Value(""), Value()}) {
    ValueMap attributes = personal;
    attributes["_globalId"] = none;
    const Status refused = HandleUpdatesAndAdds(*db, {feature(attributes)}, stands, "me");
    EXPECT_THAT(refused,
                FailsWith("Empty value for global id field _globalId in collection Stand"));
    EXPECT_THAT(refused.error().text(), Not(HasSubstr("Kari")));
  }
  // Any other kind has a printed form too, under which all such features would replace each
  // other: two map edits that carry a list as their id would leave one feature.
  for (const Value& no_id : {Value(true), Value(ValueMap{}), Value(ValueList{}),
                             Value(TextList{"a"}), Value(Bytes{"a"})}) {
    ValueMap attributes = personal;
    attributes["_globalId"] = no_id;
    EXPECT_THAT(HandleUpdatesAndAdds(*db, {feature(attributes)}, stands, "me"),
                FailsWith("global id field _globalId in collection Stand"))
        << no_id.TypeName();
  }
  // A number is accepted as an id and becomes the text 42. The deletion under that text, with only
  // a left further down, confirms the form it was stored in.
  ASSERT_OK(HandleUpdatesAndAdds(*db, {feature({{"_globalId", 42}})}, stands, "me"));
  ASSERT_OK(db->SetDeleted("42", "me"));
  EXPECT_THAT(saved.status.error().text() + logged.Text(), Not(HasSubstr("Kari")));
  EXPECT_THAT(logged.Text(), Not(HasSubstr("kari@skog.no")));
  EXPECT_THAT(AllIds(), ElementsAre("a"));
  EXPECT_EQ(Attribute("a", "trees"), 3);
  EXPECT_EQ(Stored("a").Geometry.Geometry()->GetBounds(), Square(100, 100).GetBounds());

  ASSERT_OK(InsertModelNoGeom(*db, StandRecord{"Lia", 7}, "record"));
  EXPECT_EQ(Attribute("record", "trees"), 7);
  // A record saved this way has no geometry at all, and the pointer to it is null.
  EXPECT_EQ(Stored("record").Geometry.Geometry(), nullptr);
}

}  // namespace
}  // namespace ovra::store
