// Reading by id, by grid cell and through the indexes.
#include "store/features/reader.h"

#include <limits>

#include "base/task/task.h"
#include "model/collection/read_values.h"
#include "store/features/store_test.h"

namespace ovra::store {
namespace {

using ReaderTest = StoreTest;
using enum IndexKind;

// Ids come back in the order asked for, across lists long enough that no single small batch covers
// them. The quote in each global id would break a statement that had the id pasted into its text.
TEST_F(ReaderTest, ListsOfIdsMayBeLong) {
  std::vector<InsertOrUpdateItem> items;
  Texts global_ids;
  Ids ids;
  for (int i = 0; i < 1201; ++i) {
    items.push_back(Item(global_ids.emplace_back(Sprintf("o'%d", i)), {{"trees", i}}));
    // Relies on new features getting ids that count up from kNow in the order of the items. Odd
    // places hold the id reduced by kObjectIdModulus, so one list mixes both forms and each must
    // find its row.
    ids.push_back(i % 2 == 0 ? kNow + i : (kNow + i) % kObjectIdModulus);
  }
  // BulkSave commits at most 500 items at a time, so these go in as 500, 500 and 201.
  ASSERT_OK(db->BulkSave({}, items).status);

  EXPECT_EQ(GlobalIdsOf(db->GetGeometriesByIds({}, ids)), global_ids);
  EXPECT_EQ(db->GetGlobalIdsForGeometryIds(ids), global_ids);
  // 1201 is no multiple of 700, so the last chunk is a short one of 501, and the order must hold
  // across the seam.
  EXPECT_EQ(db->GetChunkedGlobalIdsForGeometryIds(ids, 700), global_ids);
  EXPECT_EQ(db->GetGeometriesByGlobalIds(global_ids).value().size(), 1201);
  ASSERT_OK_AND_ASSIGN(const auto by_id, db->GetFeaturesForGlobalIds({}, global_ids));
  EXPECT_EQ(by_id.size(), 1201);
  EXPECT_EQ(fixture::StoredValue(*stands, by_id.at("o'1200").Values, "trees"), 1200);
  EXPECT_THAT(GlobalIdsOf(db->GetLatestFeatures({}, 2)), ElementsAre("o'1200", "o'1199"));
  EXPECT_EQ(db->GetGeometries({}, 5).value().size(), 5);

  // The rows are there, so only the ended context can fail these reads. An empty or partial list
  // would pass for a true answer.
  const CancelContext ended;
  ended.Cancel();
  EXPECT_THAT(db->GetGeometriesByIds(ended, ids), FailsWith("context canceled"));
  EXPECT_THAT(db->GetLatestFeatures(ended), FailsWith("context canceled"));
}

// Three cases are kept apart: an unknown feature is an empty optional, a missing attributes row is
// a feature without values, and bytes that cannot be parsed are an error.
TEST_F(ReaderTest, MissingValuesAreEmptyAndDamagedOnesAnError) {
  const int64_t id = Save(Item("a"));
  EXPECT_FALSE(db->GetFeatureForGlobalId("b").value());
  Exec("UPDATE attributes SET attributes = x'FF'");
  EXPECT_THAT(db->GetValues(id), FailsWith("Unable to unmarshal attributes: "));
  // The damage must also come out of a lookup that reads the feature as part of a list, not only
  // out of GetValues.
  EXPECT_THAT(db->GetFeaturesByIndexedAttribute({}, "_globalId", "a"), FailsWith("unmarshal"));

  // The geometry row alone makes a feature exist. With its attributes row gone, GetValues has
  // nothing to answer, yet the feature is still found, with empty Values.
  Exec("DELETE FROM attributes");
  EXPECT_FALSE(db->GetValues(id).value());
  EXPECT_THAT(Stored("a").Values.values(), IsEmpty());
  EXPECT_THAT(GlobalIdsOf(db->getFeaturesForGeometries({}, db->GetGeometries({}).value())),
              ElementsAre("a"));
}

// A decoder that is handed gets each attributes row once, with its feature's geometry row in.
TEST_F(ReaderTest, ADecoderFillsTheValues) {
  const int64_t a = Save(Item("a", {{"trees", 1}}));
  const int64_t b = Save(Item("b", {{"trees", 2}}));
  const int64_t bare = Save(Item("bare"));
  Exec(Sprintf("DELETE FROM attributes WHERE geometryid = %d", bare));
  std::vector<std::string> handed;
  // Noting the global id shows that the geometry was filled in before the call. Entry 0 exists
  // although only "trees" is set, because an item has an entry for every field, and the text
  // written there marks the values as the decoder's.
  const ValuesDecoder decode = [&](std::string_view bytes, model::DBFeature& feature) -> Status {
    handed.push_back(feature.Geometry.GlobalId);
    ASSIGN_OR_RETURN(feature.Values, DecodeValues(bytes));
    feature.Values.mutable_values(0)->set_stringval("decoded " + feature.Geometry.GlobalId);
    return {};
  };
  // The feature without an attributes row has no entry 0 to read, so it is named by an empty
  // string.
  const auto name = [&](const model::DBFeature& feature) {
    return feature.Values.values().empty() ? std::string() : feature.Values.values(0).stringval();
  };

  DBGeometries rows;
  // Fetched one by one to fix the order and to have "b" twice, which a single query for the ids
  // need not give.
  for (const int64_t id : {b, bare, a, b}) {
    ASSERT_OK_AND_ASSIGN(DBGeometries row, db->GetGeometriesByIds({}, Ids{id}));
    rows.push_back(row.at(0));
  }
  ASSERT_OK_AND_ASSIGN(const auto features, db->getFeaturesForGeometries({}, rows, decode));
  // Four rows lead to two calls: "bare" has no bytes to decode, and "b" is decoded once for both
  // of its places. The order of the calls is left open, unlike that of the features below.
  EXPECT_THAT(handed, UnorderedElementsAre("a", "b"));
  std::vector<std::string> names;
  for (const model::DBFeature& feature : features) {
    names.push_back(feature.Geometry.GlobalId + ": " + name(feature));
  }
  EXPECT_THAT(names, ElementsAre("b: decoded b", "bare: ", "a: decoded a", "b: decoded b"));
  // Index 2 is "a". Its number survives beside the marked entry, so the decoder's whole result was
  // kept.
  EXPECT_EQ(fixture::StoredValue(*stands, features[2].Values, "trees"), 1);

  // The lookups pass it on, whether they go through an index or the global id.
  handed.clear();
  ASSERT_OK_AND_ASSIGN(const auto by_id, db->GetFeaturesForGlobalIds({}, Texts{"a", "b"}, decode));
  EXPECT_EQ(name(by_id.at("a")), "decoded a");
  ASSERT_OK_AND_ASSIGN(const auto found, db->GetFeaturesByIndexedAttribute(
                                             {}, "_globalId", "b", kPlain, kNoLimit, decode));
  // The first two calls come from the lookup by global id and the last from the one through the
  // index, so neither decodes a feature twice.
  EXPECT_THAT(handed, ElementsAre("a", "b", "b"));
  EXPECT_EQ(name(found.at(0)), "decoded b");

  // A decoder's failure has to fail the whole read, not leave a feature without values in the
  // list.
  const ValuesDecoder refuse = [](std::string_view, model::DBFeature&) -> Status {
    return Errorf("refused");
  };
  EXPECT_THAT(db->getFeaturesForGeometries({}, rows, refuse), FailsWith("refused"));
}

// Shows what the cell cache may keep: changes made behind the store's back stay unseen, while a
// save, a deletion and a removal by id each make the next read fresh.
TEST_F(ReaderTest, CellsAreKeptUntilTheNextWrite) {
  const int64_t both = Save(Item("both", {}, Square(950, 0)));
  const int64_t east = Save(Item("east", {}, Square(1500, 0)));
  const Texts keys = {"0_0", "1_0", "9_9"};
  const auto in_cells = [&] { return GlobalIdsOf(db->GetGeometriesForCacheKeys(keys)); };
  // "both" lies in 0_0 and 1_0 and so has a row for each key. The ids are answered per key,
  // repeats included, while the geometries below are listed once each.
  EXPECT_THAT(db->GeometryIdsForCacheKey(keys).value(), UnorderedElementsAre(both, both, east));
  EXPECT_THAT(in_cells(), ElementsAre("both", "east"));
  // A cell with nothing in it is remembered as an empty list, which differs from the null of a
  // cell that is not cached.
  EXPECT_THAT(db->CachedGeometriesForCacheKey("9_9"), ::testing::Pointee(IsEmpty()));

  // Plain SQL does not pass through the writer, so the old name still being answered proves that
  // the cells came from memory.
  Exec("UPDATE geometry SET globalid = 'renamed' WHERE globalid = 'east'");
  EXPECT_THAT(in_cells(), ElementsAre("both", "east"));
  // The new square is in 9_9 only, yet the renamed feature in 1_0 shows up too: a write drops
  // cells that it does not touch. It also drops the remembered emptiness of 9_9.
  Save(Item("far", {}, Square(9000, 9000)));
  EXPECT_THAT(in_cells(), ElementsAre("both", "renamed", "far"));
  ASSERT_OK(db->SetDeleted("far", "me"));
  EXPECT_THAT(in_cells(), ElementsAre("both", "renamed"));
  ASSERT_OK(db->DeleteGeometriesNoSyncByGeometryIds(Ids{both}));
  EXPECT_THAT(in_cells(), ElementsAre("renamed"));
}

TEST_F(ReaderTest, LookupsByValue) {
  // One feature is there before the indexes, and the others come after.
  const int64_t a = Save(Item("a", {{"name", "Bjørn Åsen"}, {"trees", 5}, {"area", 1.5}}));
  // Making an index has to take in "a", which is already stored. The features after it are entered
  // by their own saves.
  for (const char* name : {"name", "trees", "area"}) {
    ASSERT_OK(db->CreateAttributeIndexForFieldName(name));
  }
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name", kFullText));
  const int64_t b = Save(Item("b", {{"name", "Bjørnar Berg"}, {"trees", 5}, {"area", 2.5}}));
  // The area that is not a number must not turn up in the lookup by minimum further down.
  Save(Item("c", {{"name", "50%"}, {"area", std::numeric_limits<double>::quiet_NaN()}}));
  Save(Item("d", {{"name", "500"}}));
  Reopen();

  // `found` is compared in order, so a case with several features lists the one saved first in
  // front.
  struct Case {
    std::string field;
    Value value;
    IndexKind kind;
    Texts found;
  };
  // A plain lookup compares the whole value, case included. A full text one ignores case and needs
  // every word, of which only the last may be cut short: "bjørn" finds both names, but in "Bjørn
  // Be" the first word must be whole, which rules out "b", and "a" has no word starting with "Be".
  const Case cases[] = {
      {"name", "Bjørn Åsen", kPlain, {"a"}},
      {"name", "bjørn Åsen", kPlain, {}},
      // A name or a number that holds a "%" or a "_" is itself, never a pattern for others.
      {"name", "bj%", kPlain, {}},
      {"name", "50%", kPlain, {"c"}},
      {"name", "Bj_rn %", kPlain, {}},
      {"name", TextList{"Bj%", "50%"}, kPlain, {"c"}},
      {"name", TextList{}, kPlain, {}},
      {"name", Value(), kPlain, {}},
      {"trees", 5, kPlain, {"a", "b"}},
      {"trees", "5", kPlain, {"a", "b"}},
      {"trees", TextList{"5"}, kPlain, {"a", "b"}},
      {"area", 2.5, kPlain, {"b"}},
      {"name", "bjørn", kFullText, {"a", "b"}},
      {"name", "BJØRN å", kFullText, {"a"}},
      {"name", "Bjørn Be", kFullText, {}},
      {"name", "\"berg'(:\f", kFullText, {"b"}},
      {"name", "Åsen OR Berg", kFullText, {"a", "b"}},
      {"_globalId", "b", kPlain, {"b"}},
      {"photo", "x", kPlain, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.String());
    const auto features = db->GetFeaturesByIndexedAttribute({}, c.field, c.value, c.kind);
    ASSERT_OK(features);
    EXPECT_EQ(GlobalIdsOf(features), c.found);
    // At most one, not exactly one, since some of the cases find nothing.
    const auto limited = db->GetGeometriesByIndexedAttribute({}, c.field, c.value, c.kind, 1);
    EXPECT_LE(limited.value().size(), 1);
  }
  EXPECT_THAT(logged.Text(), HasSubstr("Indexed attribute 'photo' in 'Stand' not found"));
  // Only an index of the kind asked for serves.
  EXPECT_THAT(db->GetGeometriesByIndexedAttribute({}, "trees", 5, kFullText).value(), IsEmpty());
  EXPECT_THAT(logged.Text(), HasSubstr("Indexed attribute 'trees' in 'Stand' not found"));
  // The lookup by field name answers nothing when the index is missing. This one goes straight to
  // the table and so fails.
  EXPECT_THAT(db->GetGeometryIdsByIndexedAttributeValue({}, kTrees, 5, kFullText),
              FailsWith("no such table"));
  // Nothing is left to search for once the punctuation is gone, and that is refused instead of
  // matching everything or nothing.
  EXPECT_FALSE(db->GetGeometriesByIndexedAttribute({}, "name", "?!", kFullText));
  EXPECT_THAT(db->GetGlobalIdsByIndexAttributeValue("colour", "x"),
              FailsWith("unknown field name"));

  // The bound is inclusive: "a" has exactly 1.5. "b", with 2.5, comes first, and it is also the
  // one kept by a limit of 1 when both have 5 trees.
  EXPECT_EQ(db->GetGeometryIdsByIndexedAttributeMin(kArea, 1.5), (Ids{b, a}));
  EXPECT_EQ(db->GetGeometryIdsByIndexedAttributeMin(kTrees, 0, 1), Ids{b});
  EXPECT_EQ(db->GetAttributeIndexCount(*stands->FieldForName("trees")), 2);
  // Three plain indexes and the full text one on "name". The lookup by "_globalId" above needed
  // none to be made.
  EXPECT_EQ(db->GetIndexes().value().size(), 4);
}

// The engine splits a stored text into words at punctuation, so what is sought is split there too:
// a name, a number or an address is found as it was written.
TEST_F(ReaderTest, AFullTextSearchSplitsWordsWhereTheStoredTextIsSplit) {
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name", kFullText));
  Save(Item("a", {{"name", "Ole-Martin Hansen"}}));
  Save(Item("b", {{"name", "2023-15"}}));
  Save(Item("c", {{"name", "ola@skog.no"}}));
  Save(Item("d", {{"name", "O'Brien"}}));
  // Only the last word may be a beginning: "2023-1" becomes 2023 and 1, and 1 begins 15.
  // "OleMartin" is a single word, which the stored text, split into Ole and Martin, does not have.
  const std::pair<std::string, Texts> cases[] = {
      {"Ole-Martin", {"a"}}, {"ole-martin han", {"a"}}, {"Ole-", {"a"}},    {"2023-15", {"b"}},
      {"2023-1", {"b"}},     {"ola@skog.no", {"c"}},    {"O'Brien", {"d"}}, {"OleMartin", {}},
  };
  for (const auto& [sought, found] : cases) {
    SCOPED_TRACE(sought);
    EXPECT_EQ(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "name", sought, kFullText)), found);
  }
}

// Every feature has an entry for each field, most of them empty. An empty one is no value: a
// lookup for "" or 0 does not find it, whether it was stored before the index was made or after.
TEST_F(ReaderTest, AFeatureWithoutAValueIsInNoIndex) {
  Save(Item("before"));
  // A 0 or an empty text that was set is a value and is indexed, unlike the entries of "before"
  // and "after", which hold nothing.
  Save(Item("zero", {{"trees", 0}, {"name", ""}}));
  for (const char* name : {"name", "trees", "area"}) {
    ASSERT_OK(db->CreateAttributeIndexForFieldName(name));
  }
  Save(Item("after"));
  EXPECT_EQ(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "trees", 0)), Texts{"zero"});
  EXPECT_EQ(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "name", "")), Texts{"zero"});
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "area", 0.0)), IsEmpty());
  EXPECT_EQ(db->GetAttributeIndexCount(*stands->FieldForName("trees")), 1);
  // An empty entry read as 0.0 would satisfy this minimum and bring in all three features.
  EXPECT_EQ(db->GetGeometryIdsByIndexedAttributeMin(kArea, 0).value().size(), 0);
}

// A row from the server may hold a field twice. The feature's value is its first entry, which the
// forms show and edit, so the index holds that one alone, whether it was made before or after.
TEST_F(ReaderTest, AFieldHeldTwiceIsIndexedByItsFirstEntry) {
  // Appends the second set behind the complete first one, leaving out entries without a value so
  // that only the named fields repeat. The save sorts entries by field id with a stable sort, so
  // the first of a pair stays first.
  const auto twice = [&](const std::string& global_id, ValueMap first, ValueMap second) {
    InsertOrUpdateItem item = Item(global_id, std::move(first));
    const pb::PBValues more = fixture::ValuesOf(*stands, second);
    for (const pb::PBValue& entry : more.values()) {
      if (model::HoldsValue(&entry)) *item.Values.add_values() = entry;
    }
    return item;
  };
  Save(twice("before", {{"name", "Lia"}, {"trees", 1}}, {{"name", "Berg"}, {"trees", 2}}));
  for (const IndexKind kind : {kPlain, kFullText}) {
    ASSERT_OK(db->CreateAttributeIndexForFieldName("name", kind));
  }
  ASSERT_OK(db->CreateAttributeIndexForFieldName("trees"));
  Save(twice("after", {{"name", "Lia"}, {"trees", 1}}, {{"name", "Berg"}, {"trees", 2}}));
  // The first entries are empty and the second ones are not. The feature counts as having no
  // value, so a later entry must not stand in for it.
  Save(twice("unset", {}, {{"name", "Berg"}, {"trees", 2}}));

  for (const IndexKind kind : {kPlain, kFullText}) {
    EXPECT_THAT(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "name", "Lia", kind)),
                UnorderedElementsAre("before", "after"));
    EXPECT_THAT(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "name", "Berg", kind)),
                IsEmpty());
  }
  EXPECT_THAT(GlobalIdsOf(db->GetFeaturesByIndexedAttribute({}, "trees", 2)), IsEmpty());
  // "before" and "after", each entered once with 1. "unset" is not counted.
  EXPECT_EQ(db->GetAttributeIndexCount(*stands->FieldForName("trees")), 2);
}

TEST_F(ReaderTest, AnIndexThatCannotBeFilledIsNotMade) {
  Save(Item("a", {{"name", "Lia"}}));
  const int64_t damaged = Save(Item("b"));
  Exec(Sprintf("UPDATE attributes SET attributes = x'FF' WHERE geometryid = %d", damaged));
  // Filling fails at the damaged row, after which no half-filled index may be left, since lookups
  // would trust it and miss features.
  for (const IndexKind kind : {kPlain, kFullText}) {
    EXPECT_FALSE(db->CreateAttributeIndexForFieldName("name", kind));
    // Compared with false because a bare truth test would also pass when the question itself
    // failed.
    EXPECT_EQ(db->AttributeIndexExistsForName("name", kind), false);
  }

  // With the damaged feature deleted, its bytes no longer stand in the way and the same index can
  // be made.
  ASSERT_OK(db->SetDeleted("b", "me"));
  ASSERT_OK(db->CreateAttributeIndexForFieldName("name"));
  EXPECT_EQ(db->GetGlobalIdsByIndexAttributeValue("name", "Lia"), Texts{"a"});
  EXPECT_THAT(db->CreateAttributeIndexForFieldName("tags"),
              FailsWith("cannot index field tags: STRING_LIST is set-valued"));
  EXPECT_THAT(db->CreateAttributeIndexForFieldName("colour"),
              FailsWith("no field named 'colour' in Stand"));
}

// Each save must land in every index whichever comes first: saved earlier, it is picked up when
// the index is filled; saved later, the writer enters it. That holds because the writer looks up
// the indexes under the write lock.
TEST_F(ReaderTest, FeaturesSavedWhileIndexesAreMadeAreInThem) {
  constexpr int kWriters = 3;
  constexpr int kSavesEach = 10;
  task::Group writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    writers.Spawn([this, writer] {
      for (int i = 0; i < kSavesEach; ++i) {
        Save(Item(Sprintf("%d-%d", writer, i), {{"name", "x"}, {"trees", i}, {"area", 1.0}}));
      }
    });
  }
  const Texts names = {"name", "trees", "area", "_globalId"};
  // A failure here does not leave the test, so the writers are still waited for.
  for (const std::string& name : names) EXPECT_OK(db->CreateAttributeIndexForFieldName(name));
  writers.Wait();
  for (const std::string& name : names) {
    // 3 writers with 10 saves each make 30 entries. The saves with 0 trees count too, as 0 is a
    // value.
    EXPECT_EQ(db->GetAttributeIndexCount(*stands->FieldForName(name)), kWriters * kSavesEach);
  }
}

}  // namespace
}  // namespace ovra::store
