// Lookups, whole-feature writes, searches by index and typed queries.
#include "base/error/kinds.h"
#include "geo/geometry/wkb.h"
#include "sync/features/indexed.h"
#include "sync/features/lookup.h"
#include "sync/features/persist.h"
#include "sync/features/typed_queries.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncfeatures {
namespace {

using geometry::Point;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::UnorderedElementsAre;

constexpr char kStand[] = "ABStand";

// The record that the typed queries fill: Id from _globalId, Note from the note field, and the
// geometry in the base.
struct Stand : model::ModelWithGeom {
  std::string Id;
  std::string Note;
};
RECORD(Stand) = {FIELD(Id, "_globalId"), FIELD(Note, "note")};

// Asks for note as an integer although the collection holds text there, so that reading it has to
// fail.
struct Misfit : model::ModelWithGeom {
  int64_t Note = 0;
};
RECORD(Misfit) = {FIELD(Note, "note")};

// Takes the id from the geometry message, which carries it even for a feature saved without a
// position. The order of the result is kept.
TextList IdsOf(const CollectionResult& result) {
  TextList ids;
  for (const auto& feature : result.Features.features()) {
    ids.push_back(feature.geometry().globalid());
  }
  return ids;
}

// Gives each test a server and a registry of its own, with kStand already added and indexed on
// job.
class OperationsTest : public ::testing::Test {
 protected:
  OperationsTest() { Add(kStand, "job"); }

  // Adds a collection with an index on `indexed` alone, which decides whether the searches across
  // collections look into it. The display field note supplies the titles: a feature saved with the
  // note Lia is titled Lia.
  void Add(std::string_view collection, std::string_view indexed) {
    auto layer = fixture::LayerWith({{"job"}, {"note"}, {"area", "Double"}, {"_orderId"}});
    layer.DisplayField = "note";
    server_.SetLayer(collection, layer);
    // ASSERT_OK needs a function that returns void. A failure here ends Add alone, not the test
    // that called it.
    ASSERT_OK(registry_.Add(collection)->db().CreateAttributeIndexForFieldName(indexed));
  }

  const fixture::LogCapture log_;
  // Declared before the registry, which is built from it. Members are destroyed in reverse, so the
  // registry goes first and never outlives its server.
  standin::SyncServer server_;
  fixture::Registry registry_{server_};
  const SyncDbs& dbs_ = *registry_;
};

// Only a is saved, so b is the absent feature throughout.
TEST_F(OperationsTest, LooksUpOneFeatureAndSaysInItsOwnWayThatThereIsNone) {
  registry_.Save(kStand, "a", {{"note", "Lia"}, {"area", 2.5}});

  ASSERT_OK_AND_ASSIGN(const auto slim, PBSlimFeatureForGlobalID(dbs_, "a", kStand));
  EXPECT_EQ(slim.Feature.title(), "Lia");
  EXPECT_EQ(slim.Feature.geometry().globalid(), "a");
  EXPECT_EQ(StringValue(dbs_, "a", kStand, "note"), "Lia");
  // job is a field for which a has no value; "unknown", further down, is no field at all.
  EXPECT_EQ(StringValue(dbs_, "a", kStand, "job"), "");
  EXPECT_EQ(DoubleValue(dbs_, "a", kStand, "area"), 2.5);
  EXPECT_FALSE(StringValue(dbs_, "a", kStand, "unknown"));

  // The same absent id gives an empty optional here, an error from the slim read, and a new
  // feature once CreateNew is set.
  EXPECT_FALSE(PBFeatureForGlobalID(dbs_, "b", kStand).value().Feature);
  EXPECT_THAT(PBSlimFeatureForGlobalID(dbs_, "b", kStand),
              FailsWith("col 'ABStand' missing feature 'b'"));
  ASSERT_OK_AND_ASSIGN(const auto blank,
                       PBSlimFeatureForGlobalID(dbs_, "b", kStand, {.CreateNew = true}));
  // Checks that there is some title, not which one.
  EXPECT_NE(blank.Feature.title(), "");
  const auto missing = Lookup(dbs_, "b", kStand);
  ASSERT_THAT(missing, FailsWith("struct feature for b ABStand not found"));
  EXPECT_TRUE(missing.error().As<EmptyResult>());
  // An unknown collection must not pass for an absent feature, or a caller that accepts
  // EmptyResult would hide the failure.
  EXPECT_FALSE(Lookup(dbs_, "a", "Unknown").error().As<EmptyResult>());
}

// A symbol is chosen by comparing the stored double with the renderer's entries. 1e6 has to find
// the entry 1000000 and 2.0 the entry 2, which a comparison of texts such as 1e+06 or 2.0 would
// miss.
TEST_F(OperationsTest, AFeatureStyledByADecimalShowsTheSymbolOfItsOwnValue) {
  auto layer = fixture::LayerWith({{"job"}, {"note"}, {"area", "Double"}, {"_orderId"}});
  layer.DrawingInfo.Renderer = {.Field1 = "area",
                                .UniqueValueInfos = {{.Value = 2, .Symbol = {"two"}},
                                                     {.Value = 2.5, .Symbol = {"half"}},
                                                     {.Value = 1000000, .Symbol = {"million"}}}};
  server_.SetLayer("ABDecimal", layer);
  registry_.Add("ABDecimal");
  registry_.Save("ABDecimal", "a", {{"area", 2.5}});
  registry_.Save("ABDecimal", "b", {{"area", 1e6}});
  registry_.Save("ABDecimal", "c", {{"area", 2.0}});

  const auto symbol = [&](std::string_view id) {
    return PBSlimFeatureForGlobalID(dbs_, id, "ABDecimal").value().Feature.esrisymboljson();
  };
  EXPECT_EQ(symbol("a"), R"({"type":"half"})");
  EXPECT_EQ(symbol("b"), R"({"type":"million"})");
  EXPECT_EQ(symbol("c"), R"({"type":"two"})");
  // The batch read sets the symbol in code of its own, apart from the slim read, so it is checked
  // too.
  const std::string ids[] = {"a"};
  ASSERT_OK_AND_ASSIGN(const auto found,
                       BatchGetFeaturesForGlobalIDs(Context(), dbs_, ids, "ABDecimal", ""));
  EXPECT_EQ(found.at("a").esrisymboljson(), R"({"type":"half"})");
}

// FeatureExists and the batch read are asked about the same stored ids, a and 7, and about b,
// which is not stored.
TEST_F(OperationsTest, TellsWhichFeaturesAreStored) {
  registry_.Save(kStand, "a", {{"note", "Lia"}});
  // An id that looks like a number, for the lookup by the integer 7 below.
  registry_.Save(kStand, "7");

  const auto exists = [&](const ValueMap& attributes) {
    return FeatureExists(dbs_, &attributes, kStand).value();
  };
  EXPECT_TRUE(exists({{"_globalId", "a"}}));
  EXPECT_FALSE(exists({{"_globalId", "b"}}));
  // The attribute is an integer, the stored id a text, so they do not match.
  EXPECT_FALSE(exists({{"_globalId", 7}}));
  EXPECT_THAT(FeatureExists(dbs_, nullptr, kStand), FailsWith("nil attributes"));

  const TextList ids = {"a", "b", "7"};
  ASSERT_OK_AND_ASSIGN(const auto batch, BatchGetFeaturesForGlobalIDs({}, dbs_, ids, kStand, ""));
  // b is left out without an error. The map sorts by id, which puts 7 before a.
  ASSERT_THAT(batch, ElementsAre(Key("7"), Key("a")));
  EXPECT_EQ(batch.at("a").title(), "Lia");
  // a was saved with a note only, yet it has a value for each field definition, since the gaps are
  // filled before it is returned.
  EXPECT_EQ(batch.at("a").values().values_size(), batch.at("a").fields().fields_size());
  // Without ids the collection is not looked up, so the unknown name goes unnoticed; with ids it
  // fails, as the next check shows.
  EXPECT_OK(BatchGetFeaturesForGlobalIDs({}, dbs_, {}, "Unknown", ""));
  EXPECT_THAT(BatchGetFeaturesForGlobalIDs({}, dbs_, ids, "Unknown", ""),
              FailsWith("unable to find collection Unknown: "));
}

// Follows four features to the server and three of them away again. The sync between the saves and
// the deletes puts them on the server first, so that the deletes have something to remove there.
TEST_F(OperationsTest, SavesAndDeletesReachTheServer) {
  const model::CollectionPtr col = dbs_.CollectionNamed(kStand).value();
  const auto save = [&](const char* id, const char* job, const pb::PBGeometry* geom) {
    const auto values = fixture::ValuesOf(*col, {{"_globalId", id}, {"job", job}});
    return PersistFeature(dbs_, values, geom, kStand, "c1");
  };
  pb::PBGeometry point;
  point.set_geom(R"({"x": 1, "y": 2})");
  // Covers the forms a geometry can take: a point for a, null for b and c, and a message without
  // bytes for d.
  EXPECT_EQ(save("a", "1", &point), store::InsertResult::kSaved);
  for (const char* id : {"b", "c"}) ASSERT_OK(save(id, "2", nullptr));
  ASSERT_OK(save("d", "3", &pb::PBGeometry::default_instance()));

  // The save that fails must leave the earlier one alone: the server is checked for the first
  // point of a further down.
  point.set_geom("no geometry");
  EXPECT_THAT(save("a", "1", &point), FailsWith("unable to read the geometry of a"));
  // Without values there is no global id to save under.
  EXPECT_FALSE(PersistFeature(dbs_, {}, nullptr, kStand, "c1"));
  registry_->Sync({});

  // The value 2 covers b and c; d is deleted by its own id, and a stays.
  ASSERT_OK(DeleteFeaturesByIndexedAttribute(dbs_, "job", "2", kStand, "c1"));
  ASSERT_OK(DeleteFeature(dbs_, "d", kStand, "c1"));
  registry_->Sync({});
  ASSERT_THAT(server_.Rows(kStand), ElementsAre(Key("a")));
  // The point was given as JSON but reaches the server as WKB.
  EXPECT_EQ(server_.Rows(kStand)["a"].geometry().geom(), geometry::MarshalWkb(Point{1, 2}));
  EXPECT_THAT(server_.Deletes(kStand), ElementsAre("b", "c", "d"));
}

// A delete is refused before anything is recorded, so neither the pending changes nor the next
// sync show a trace of it.
TEST_F(OperationsTest, ADeleteThatNamesNoFeatureFailsAndSendsNothing) {
  registry_.Save(kStand, "a");
  // Pushes a first, so that a change still pending later could only come from the refused deletes.
  registry_->Sync({});
  EXPECT_THAT(DeleteFeature(dbs_, "", kStand, "c1"), FailsWith("the feature has no global id"));
  // The collection is looked up before the id is checked, so its error wins here.
  EXPECT_THAT(DeleteFeature(dbs_, "", "Unknown", "c1"), FailsWith("db for 'Unknown'"));
  EXPECT_FALSE(registry_->GetSyncDb(kStand).value()->HasPendingLocalChanges().value());
  registry_->Sync({});
  EXPECT_THAT(server_.Rows(kStand), ElementsAre(Key("a")));
  EXPECT_THAT(server_.Deletes(kStand), IsEmpty());
}

// The parser reports such a point as EmptyResult, the one kind of read error that PersistFeature
// lets pass. The text "no geometry" in the test of saves is an error of another kind and stops the
// save.
TEST_F(OperationsTest, AnEmptyArcGisPointIsSavedWithoutAPosition) {
  const model::CollectionPtr col = dbs_.CollectionNamed(kStand).value();
  const auto values = fixture::ValuesOf(*col, {{"_globalId", "e"}, {"job", "1"}});
  pb::PBGeometry point;
  point.set_geom(R"({"x": null, "y": null})");
  EXPECT_EQ(PersistFeature(dbs_, values, &point, kStand, "c1"), store::InsertResult::kSaved);
  registry_->Sync({});
  ASSERT_THAT(server_.Rows(kStand), ElementsAre(Key("e")));
  // The row has arrived, with its id but without geometry bytes.
  EXPECT_THAT(server_.Rows(kStand)["e"].geometry().geom(), IsEmpty());
}

// a, b and c share the job 1, and d has another, so a search for 1 must return three features and
// leave d out.
TEST_F(OperationsTest, SearchesOneCollectionByItsIndex) {
  registry_.Save(kStand, "a", {{"job", "1"}, {"note", "x"}});
  registry_.Save(kStand, "b", {{"job", "1"}, {"note", "x"}});
  registry_.Save(kStand, "c", {{"job", "1"}});
  registry_.Save(kStand, "d", {{"job", "2"}, {"note", "y"}});

  ASSERT_OK_AND_ASSIGN(const auto found,
                       PBFeaturesForIndexedStringAttributeValue(dbs_, "job", "1", kStand));
  EXPECT_THAT(IdsOf(found), UnorderedElementsAre("a", "b", "c"));
  EXPECT_EQ(found.Features.collectionname(), found.Coll->Name);
  EXPECT_EQ(found.Features.displayfield().name(), "note");
  // a and b both hold x and c has no note: the duplicate collapses and the absent value is
  // skipped, which leaves a single x.
  EXPECT_THAT(UniqValuesForIndexedAttribute(dbs_, "job", "1", kStand, "note").value(),
              ElementsAre("x"));

  // note is a field without an index and "unknown" is no field. This search answers both with an
  // empty result, not an error.
  for (const char* attribute : {"note", "unknown"}) {
    ASSERT_OK_AND_ASSIGN(const auto none,
                         PBFeaturesForIndexedStringAttributeValue(dbs_, attribute, "x", kStand));
    EXPECT_THAT(IdsOf(none), IsEmpty());
  }
}

// A child read by the id of a parent that the request left out is none of no parent's.
TEST_F(OperationsTest, AnEmptyValueFindsNothing) {
  // blank holds the empty text and none holds no job at all, so a search for the empty value could
  // wrongly match either.
  registry_.Save(kStand, "blank", {{"job", ""}}, Point{1, 2});
  registry_.Save(kStand, "none", {{"note", "x"}}, Point{3, 4});
  registry_.Save(kStand, "a", {{"job", "1"}}, Point{5, 6});

  EXPECT_THAT(IdsOf(PBFeaturesForIndexedStringAttributeValue(dbs_, "job", "", kStand).value()),
              IsEmpty());
  EXPECT_THAT(AllPBFeaturesForIndexedStringAttributeValue(dbs_, "job", "", false).value(),
              IsEmpty());
  EXPECT_THAT(CollectionsContainingIndexedAttributeValue(dbs_, "job", "", {kStand}).value(),
              IsEmpty());
  // Shows that the index does work, so the empty results above come from the empty value.
  EXPECT_THAT(IdsOf(PBFeaturesForIndexedStringAttributeValue(dbs_, "job", "1", kStand).value()),
              ElementsAre("a"));
}

// x, order and y all carry the _orderId "order". In this collection the search keeps one of them,
// and the one whose global id equals the order id wins, although it was saved neither first nor
// last.
TEST_F(OperationsTest, AnOrderHasOnePreCheck) {
  constexpr char kChecks[] = "ABPreHarvesterCheck";
  Add(kChecks, "_orderId");
  for (const char* id : {"x", "order", "y"}) registry_.Save(kChecks, id, {{"_orderId", "order"}});
  EXPECT_THAT(
      IdsOf(PBFeaturesForIndexedStringAttributeValue(dbs_, "_orderId", "order", kChecks).value()),
      ElementsAre("order"));
}

// The four collections all hold a feature with job 1 but differ in index, name and position, which
// are the three things the searches choose by.
TEST_F(OperationsTest, SearchesAllOpenCollections) {
  Add("ABGeom", "job");
  Add("CDGeom", "job");
  Add("EFGeom", "note");
  registry_.Save(kStand, "s", {{"job", "1"}}, Point{10, 40});
  registry_.Save("ABGeom", "g", {{"job", "1"}}, Point{30, 20});
  // Has no position: it counts as a match but adds nothing to an extent.
  registry_.Save("CDGeom", "bare", {{"job", "1"}});
  // Matches by value, but its collection is indexed on note only. The far position would show in
  // the extent if it were read.
  registry_.Save("EFGeom", "unindexed", {{"job", "1"}}, Point{99, 99});

  ASSERT_OK_AND_ASSIGN(const auto all,
                       AllPBFeaturesForIndexedStringAttributeValue(dbs_, "job", "1", false));
  EXPECT_EQ(all.size(), 3U);
  // From the points (10, 40) and (30, 20): largest x 30, smallest x 10, largest y 40, smallest y
  // 20.
  EXPECT_EQ(all.Extent(), (geometry::Extent{30, 10, 40, 20, {.Wkid = 25833}}));

  // Passing true drops features without a position, so CDGeom stays in the list with nothing in
  // it. The name part "Geom" keeps kStand out.
  ASSERT_OK_AND_ASSIGN(const auto shapes,
                       AllPBFeaturesForIndexedStringAttributeValue(dbs_, "job", "1", true, "Geom"));
  ASSERT_EQ(shapes.size(), 2U);
  EXPECT_THAT(IdsOf(shapes[0]), ElementsAre("g"));
  EXPECT_THAT(IdsOf(shapes[1]), IsEmpty());
  // The last result holds only the feature without a position, so there is no extent to give.
  EXPECT_EQ(CollectionResults{all.back()}.Extent(), std::nullopt);

  EXPECT_THAT(CollectionsWithIndexForField(dbs_, "note").value(),
              ElementsAre(dbs_.CollectionNamed("EFGeom").value()));
  // The answer does not follow the order asked for. Unknown is passed over without an error, and
  // EFGeom is left out because it has no index on job, though it holds the value.
  const TextList asked = {"EFGeom", "CDGeom", "Unknown", kStand};
  EXPECT_THAT(CollectionsContainingIndexedAttributeValue(dbs_, "job", "1", asked).value(),
              ElementsAre(kStand, "CDGeom"));
}

// Reads rows as Stand records: a whole collection, by index and by id.
TEST_F(OperationsTest, ReadsTypedRecords) {
  EXPECT_THAT(StructFeaturesForCollection<Stand>(dbs_, kStand).value(), IsEmpty());
  registry_.Save(kStand, "a", {{"job", "1"}, {"note", "Lia"}}, Point{1, 2});
  // Has neither note nor position and must still be read as a record.
  registry_.Save(kStand, "b", {{"job", "2"}});

  EXPECT_EQ(StructFeaturesForCollection<Stand>(dbs_, kStand).value().size(), 2U);
  ASSERT_OK_AND_ASSIGN(const auto of_job, StructFeaturesForIndexedStringAttributeValue<Stand>(
                                              dbs_, "job", "1", kStand));
  ASSERT_EQ(of_job.size(), 1U);
  EXPECT_EQ(of_job[0].Id, "a");
  // The text in a's note cannot fill the integer, and the whole read fails instead of skipping
  // that record.
  EXPECT_FALSE(StructFeaturesForCollection<Misfit>(dbs_, kStand));

  ASSERT_OK_AND_ASSIGN(const Stand one, StructFeatureForGlobalID<Stand>(dbs_, kStand, "a"));
  EXPECT_EQ(one.Note, "Lia");
  EXPECT_EQ(one.Geometry, geometry::Geometry(Point{1, 2}));
  // The last argument is returned when the id is not stored; here it is the record of a, hence the
  // same note.
  EXPECT_EQ(StructFeatureForGlobalID(dbs_, kStand, "missing", one).value().Note, "Lia");
  EXPECT_THAT(StructFeatureForGlobalID<Stand>(dbs_, "Unknown", "a"),
              FailsWith("unable to find collection Unknown"));
}

}  // namespace
}  // namespace ovra::syncfeatures
