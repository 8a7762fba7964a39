/*
 * Checks the reads against a device that has been filled by a real Create. Rows put on server_
 * before Create reach the device's database with the first sync; those put there afterwards are
 * known to the server alone, which is how a server query is told from a local read. Counters are
 * written straight into the key/values.
 */
#include "sync/client/reads.h"

#include "sync/client/client_test.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using ReadsTest = ClientTest;

TEST_F(ReadsTest, ListsRowsWithEveryFieldButWithoutLargeBlobs) {
  auto layer = fixture::LayerWith({{"note"}, {"small", "Blob"}, {"large", "Blob"}, {"unset"}});
  layer.DisplayField = "note";
  const model::CollectionPtr col = server_.SetLayer(kStand, layer);
  server_.Put(kStand, "a",
              {{"note", "Furu"},
               {"small", Bytes{std::string(1000, 'x')}},
               {"large", Bytes{std::string(1001, 'x')}}});
  // The row is put back with its fourth entry cut out, so that the listing has a missing field to
  // fill in.
  pb::PBSlimFeature row = server_.Rows(kStand).at("a");
  row.mutable_values()->mutable_values()->DeleteSubrange(3, 1);
  server_.Put(kStand, {row});
  ASSERT_OK(device_.Create());

  ASSERT_OK_AND_ASSIGN(
      const pb::PBFeatures list,
      GetFeaturesForGeometries(device_->db(), device_->db().GetGeometries({}).value(), "nb"));
  EXPECT_EQ(list.collectionname(), kStand);
  EXPECT_EQ(list.displayfield().name(), "note");
  ASSERT_EQ(list.features_size(), 1);
  const pb::PBSlimFeature& feature = list.features(0);
  EXPECT_EQ(feature.title(), "Furu");
  EXPECT_EQ(feature.geometry().globalid(), "a");
  // The count takes in the entry that was cut out above and the one whose large blob was cleared.
  EXPECT_EQ(feature.values().values_size(), 5);
  EXPECT_FALSE(fixture::StoredValue(*col, feature.values(), "small").IsNull());
  EXPECT_TRUE(fixture::StoredValue(*col, feature.values(), "large").IsNull());
}

TEST_F(ReadsTest, ExtentOfOneValue) {
  server_.Put(kStand, "a", {{"job", "a"}}, geometry::Point{1000, 2000});
  server_.Put(kStand, "b", {{"job", "b"}}, geometry::Point{9000, 9000});
  ASSERT_OK(device_.Create());
  // The lookup goes by an indexed field, so the index has to exist before the first query.
  ASSERT_OK(device_->db().CreateAttributeIndexForFieldName("job"));
  // The point at x 1000 widened by 200 gives 1200; had row b been taken in as well, Xmax would lie
  // beyond 9000.
  EXPECT_EQ(ExtentForKeyValue(device_->db(), "job", "a", 200).value().Xmax, 1200);
  EXPECT_FALSE(ExtentForKeyValue(device_->db(), "job", "c", 200));
  EXPECT_FALSE(ExtentForKeyValue(device_->db(), "missing", "a", 200));
}

TEST_F(ReadsTest, AServerQueryStoresNothing) {
  // Creating first, while the server has no rows, stores the record that ServerQuery needs and
  // leaves the device empty, so any row found at the end would have come from the query.
  ASSERT_OK(device_.Create());
  Put("a", "x", "a");
  Put("b", "x", "b");
  const auto filter = syncmessages::FilterOf(syncmessages::StringFilter("job", "b"));
  ASSERT_OK_AND_ASSIGN(const pb::PBFeatures list, ServerQuery({}, *device_.client, filter));
  EXPECT_EQ(list.features_size(), 1);
  EXPECT_EQ(LastInput().clientid(), "c1_server_query");
  EXPECT_TRUE(device_.Rows().empty());
}

TEST_F(ReadsTest, StoredCounter) {
  ASSERT_OK(device_.Create());
  EXPECT_EQ(GetAtomicInt(device_->db(), "n").value(), 0);
  ASSERT_OK(device_->db().InsertValueForKey("n", "12"));
  EXPECT_EQ(GetAtomicInt(device_->db(), "n").value(), 12);
  // Text that does not parse must give an error that names the key, not the 0 of a counter never
  // written.
  ASSERT_OK(device_->db().InsertValueForKey("n", "abc"));
  EXPECT_THAT(GetAtomicInt(device_->db(), "n"), FailsWith("for n, parse failed"));
}

}  // namespace
}  // namespace ovra::syncclient
