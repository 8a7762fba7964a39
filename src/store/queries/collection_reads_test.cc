/*
 * Checks the reads of a whole collection and the paged queries that sync builds on the same data.
 * Most tests share three features from two clients, one of them without a geometry. The last test
 * instead opens a new database that has no collection record, to tell the reads that then fail
 * from the one that gives an empty result.
 */
#include "store/queries/collection_reads.h"

#include <cmath>

#include "store/queries/layer_queries.h"
#include "store/queries/sync_queries.h"
#include "testing/check/check.h"
#include "testing/layer_database/layer_database.h"

namespace ovra::store {
namespace {

using geometry::Point;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

class CollectionReadsTest : public ::testing::Test {
 protected:
  CollectionReadsTest() {
    layer_.Add("a", {{"owner", "Åse"}}, Point{100, 200}, "phone");
    layer_.Add("b", {{"owner", "Åse"}}, Point{300, 250}, "server");
    layer_.Add("c", {{"owner", "Per"}}, std::nullopt, "phone");
  }

  // The owner field is indexed because the extent is looked up through the index. layer_ must stay
  // declared before db_, which is initialised from it.
  fixture::LayerDatabase layer_{fixture::CollectionOf(fixture::DrawableLayer("Point")), {"owner"}};
  Database& db_ = layer_.db();
};

TEST_F(CollectionReadsTest, ReadsEverything) {
  ASSERT_OK_AND_ASSIGN(const auto features, GetAllFeatures(db_));
  ASSERT_EQ(features.size(), 3u);
  EXPECT_EQ(features[1].GetGeometry<geometry::PointGeometry>()->X, 300);
  EXPECT_EQ(features[2].GetAttributes().at("owner"), Value("Per"));

  // The limit of 2 leaves out c, and the rows come in the order they were added.
  ASSERT_OK_AND_ASSIGN(const auto rows, GetAllDBFeatures(db_, {}, 2));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(fixture::StoredValue(layer_.collection(), rows[1].Values, "_globalId"), Value("b"));

  EXPECT_EQ(AttributeForKey(db_, "age")->type(), pb::PBField::INT);
  EXPECT_THAT(AttributeForKey(db_, "Age"), FailsWith("unknown attribtue Age in col Stand"));
}

TEST_F(CollectionReadsTest, FindsTheExtentOfAValue) {
  const int32_t owner = layer_.collection().FieldForName("owner")->fieldid();
  ASSERT_OK_AND_ASSIGN(auto extent, GetExtentForGeometries(db_, owner, "Åse", 10));
  // The order is the highest and lowest x, then the highest and lowest y. The points (100, 200)
  // and (300, 250) grown by 10 give 90 to 310 and 190 to 260.
  EXPECT_EQ(extent, (geometry::Extent{310, 90, 260, 190, {25833}}));
  // The first owner has a feature without a geometry and the second has no feature. Both give no
  // extent, and neither is an error.
  for (const char* without_geometry : {"Per", "Nobody"}) {
    ASSERT_OK_AND_ASSIGN(extent, GetExtentForGeometries(db_, owner, without_geometry, 10));
    EXPECT_EQ(extent, std::nullopt);
  }

  // A coordinate that is no finite number has no place in the box.
  layer_.Add("d", {{"owner", "Åse"}}, Point{HUGE_VAL, 220});
  layer_.Add("e", {{"owner", "Åse"}}, Point{-HUGE_VAL, std::nan("")});
  ASSERT_OK_AND_ASSIGN(extent, GetExtentForGeometries(db_, owner, "Åse", 10));
  EXPECT_EQ(extent, (geometry::Extent{310, 90, 260, 190, {25833}}));
}

TEST_F(CollectionReadsTest, PagesThroughTheChangesOfOtherClients) {
  // b came from the excluded client, so pages of one feature hold a and then c.
  SyncQuery query{.ExcludeClientId = "server", .BatchSize = 1};
  for (const char* id : {"a", "c"}) {
    ASSERT_OK_AND_ASSIGN(const auto page, GetJsonFeaturesForSyncQuery(db_, {}, query));
    EXPECT_THAT(page.GlobalIds, ElementsAre(id));
    EXPECT_THAT(page.Features, ElementsAre(HasSubstr(Sprintf(R"("_globalId":"%s")", id))));
    // Also true for c, although nothing follows it: a full page does not tell whether it is the
    // last, so the caller has to ask once more.
    EXPECT_TRUE(page.MoreResults);
    query.AfterObject = page.LastObject;
  }
  ASSERT_OK_AND_ASSIGN(const auto end, GetJsonFeaturesForSyncQuery(db_, {}, query));
  // The end is an empty page without a last object, which leaves the caller nothing to continue
  // from.
  EXPECT_FALSE(end.MoreResults || end.LastObject || !end.Features.empty());
}

TEST_F(CollectionReadsTest, ListsDeletesWithinTheVersions) {
  ASSERT_OK(db_.SetDeleted("a", "phone"));
  ASSERT_OK(db_.SetDeleted("b", "server"));
  // Deletions raise this number too, so it lies between the deletions of b and c.
  const int64_t before_last = db_.GetHighestGeometryID();
  ASSERT_OK(db_.SetDeleted("c", "phone"));

  SyncQuery query;
  EXPECT_THAT(GetDeletesForSyncQuery(db_, {}, query), FailsWith("after object not set"));
  // An empty position is valid and means from the beginning, while a missing one is refused.
  query.AfterObject.emplace();
  EXPECT_THAT(GetDeletesForSyncQuery(db_, {}, query).value(), UnorderedElementsAre("a", "b", "c"));
  query.ExcludeClientId = "server";
  query.UntilObjectVersion = before_last;
  // b is left out because of its client and c because it was deleted after the upper limit.
  EXPECT_THAT(GetDeletesForSyncQuery(db_, {}, query).value(), ElementsAre("a"));
}

TEST(CollectionReads, FailBeforeTheCollectionHasArrived) {
  const fixture::TempDir dir;
  ASSERT_OK_AND_ASSIGN(const auto db, NewOrOpenDatabase(dir.Path("New.sync.db")));
  // With no rows there is nothing to convert, so the missing record does not matter here, unlike
  // in the calls below.
  EXPECT_TRUE(GetAllFeatures(*db).value().empty());
  EXPECT_THAT(GetAllDBFeatures(*db), FailsWith("cached collection is nil for "));
  EXPECT_THAT(GetJsonFeaturesForSyncQuery(*db, {}, {}), FailsWith("collection not yet set"));
  EXPECT_THAT(GetFeaturesForDbQuery(*db, {.ObjectIds = {"a"}}), FailsWith("not yet set"));
}

}  // namespace
}  // namespace ovra::store
