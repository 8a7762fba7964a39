/*
 * Runs the migration in an app fixture with a test sync server, and judges it by the marker it
 * leaves in each collection's own database. PutJobWithLostPoint sets up a job that has its point
 * on the server but not on the device. The tests then compare the marker's counts with the jobs
 * they put in, and the number of requests the server got before and after a repeated call.
 */
#include "devadav/databases/point_geometry_migration.h"

#include <gmock/gmock.h>

#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appdbs {
namespace {

using fixture::kJobs;

constexpr char kKey[] = "raravadaded_point_geometry_migration_v1";

class PointMigration : public testing::Test {
 protected:
  Status Migrate() { return migrateRAravadadedPointGeometry({}, app_); }

  store::Database& Db(std::string_view collection) {
    return app_.dbs().GetSyncDb(collection).value()->db();
  }
  std::string Marker(std::string_view collection) {
    // A missing key reads as "", so the tests can't tell it from a marker that was emptied.
    return Db(collection).ValueForKey(kKey).value().value_or(store::KeyValue()).value;
  }

  // The server has the job's point, and this device got the job without it.
  void PutJobWithLostPoint(const char* global_id) {
    app_.Put(kJobs, global_id, {}, fixture::kInsideStand);
    const model::DBFeature job = **Db(kJobs).GetFeatureForGlobalId(global_id);
    // Writes the job's own values back with a null geometry, so the point is all that differs from
    // the server.
    ASSERT_OK(Db(kJobs).InsertOrUpdateGeometry({}, global_id, job.Values, nullptr, "s"));
  }

  fixture::App app_;
  standin::SyncServer& server_ = app_.servers().sync();
};

TEST_F(PointMigration, LostPointsArePulledAgainOnce) {
  app_.Put(kJobs, "whole", {}, fixture::kInsideStand);
  app_.Put(kJobs, "never had one");
  PutJobWithLostPoint("lost");
  app_.Open("XXRAravadaded");
  app_.Put("UMRAravadadedTelling", "other");

  server_.server().Inject(standin::Fault::WithStatus(400));
  EXPECT_THAT(Migrate(), FailsWith("UMRAravadaded: "));
  EXPECT_EQ(Marker(kJobs), "");
  // This one holds no jobs and so needs no pull, which lets it be marked although the server
  // refuses the other.
  EXPECT_EQ(Marker("XXRAravadaded"),
            "missing_before=0,total_before=0,missing_after=0,total_after=0");

  server_.server().ClearFaults();
  // An empty value does not count as done; the next call still does the work.
  ASSERT_OK(Db(kJobs).InsertValueForKey(kKey, ""));
  EXPECT_OK(Migrate());
  // "never had one" and "lost" lack a point before the pull, 2 of 3. The pull brings back that of
  // "lost", which leaves 1 of 3.
  EXPECT_EQ(Marker(kJobs), "missing_before=2,total_before=3,missing_after=1,total_after=3");
  EXPECT_EQ(Marker("UMRAravadadedTelling"), "");

  // One job still has no point, yet the marker keeps the second call from asking the server again.
  const size_t exchanges = server_.Inputs().size();
  EXPECT_OK(Migrate());
  EXPECT_EQ(server_.Inputs().size(), exchanges);
}

TEST_F(PointMigration, WaitsUntilTheServerMakesItAPointLayer) {
  featurelayer::FeatureLayerInfo polygons = fixture::AppLayer(kJobs);
  polygons.GeometryType = "esriGeometryPolygon";
  server_.SetLayer(kJobs, polygons);
  ASSERT_OK(app_.dbs().AddSyncDatabase({}, {.Collection = kJobs}));
  EXPECT_OK(Migrate());
  // A layer of the wrong type is no failure, but it leaves no marker, so the call below gets to
  // finish the work.
  EXPECT_EQ(Marker(kJobs), "");

  server_.SetLayer(kJobs, fixture::AppLayer(kJobs));
  EXPECT_OK(Migrate());
  EXPECT_NE(Marker(kJobs), "");

  app_.env().clearLoggedInRuntimeState();
  EXPECT_OK(Migrate());
}

}  // namespace
}  // namespace ovra::appdbs
