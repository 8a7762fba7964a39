#include "sync/appsession/session_feature.h"

#include <cmath>

#include "base/oqtime/fake_clock.h"
#include "base/version/version.h"
#include "geo/gps/smoothing_filter.h"
#include "org/companies/registry.h"
#include "store/features/db_attachment.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::appsession {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The organisation must be one from the registry, or building fails. Facts not named here stay
// empty or false.
SessionFacts Facts() {
  return {.OrgNum = companies::Ulvmark().orgnum(),
          .Release = "field",
          .Creator = "c1",
          .InvestigationMessages = {"a", "b"}};
}

TEST(SessionFeature, DescribesTheSessionAtTheLastPosition) {
  const fixture::LogCapture log;
  const FakeClock clock;
  ASSERT_OK_AND_ASSIGN(const SessionFeature session, BuildAppSessionFeature(Facts(), clock));
  EXPECT_EQ(session.Collection, "UMSession");
  // This holds only while no fix has been recorded in the process, so it has to come before the
  // filter's update below.
  EXPECT_EQ(session.Feature.Geometry, geometry::PointGeometry{});
  // A selection of attributes with predictable values; the global id, for one, is random and
  // cannot be listed.
  const ValueMap expected = {{"_created_Date", oqtime::EpochD(clock)},
                             {"_release", Sprintf("field %s", version::kVersionText)},
                             {"_android_Boolean", 0},
                             {"_investigationMessage", "a, b"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(session.Feature.Attributes.at(name), value);

  // The filter is a temporary, yet the next build sees its fix: the last position outlives the
  // filter that recorded it.
  ASSERT_OK(gps::SmoothingFilter().Update({.EpochSeconds = 1, .Lat = 60, .Lng = 11}));
  EXPECT_EQ(BuildAppSessionFeature(Facts()).value().Feature.Geometry.X,
            gps::UtmPoint::FromDegrees(60, 11).X);
  // A fix that is nowhere leaves the session where the last one was.
  for (const gps::GpsPointInput& nowhere : {gps::GpsPointInput{.EpochSeconds = 2, .Lng = NAN},
                                            gps::GpsPointInput{.EpochSeconds = 3, .Lat = NAN}}) {
    (void)gps::SmoothingFilter().Update(nowhere);
    // Both invalid fixes have later times than the valid one, 2 and 3 against 1, and still the
    // position stays at 60, 11.
    const geometry::PointGeometry at = BuildAppSessionFeature(Facts()).value().Feature.Geometry;
    EXPECT_EQ(at.X, gps::UtmPoint::FromDegrees(60, 11).X);
    EXPECT_EQ(at.Y, gps::UtmPoint::FromDegrees(60, 11).Y);
  }
  // No company has the number "1", so its prefix is empty and the build stops before any attribute
  // is made.
  EXPECT_THAT(BuildAppSessionFeature({.OrgNum = "1"}), FailsWith("unable to create session for 1"));
}

// The order of the members counts. The storage comes before the settings that point to it, and the
// server before the registry that is built on it; destruction runs the other way, so neither is
// gone while still in use.
class PushTest : public ::testing::Test {
 protected:
  PushTest() {
    config_.set_name("UMSession");
    config_.set_attachmentsbucket("sessions");
    config_.set_disablepull(true);
    // The layer has just the two fields that the test reads back, fewer than the feature's
    // attributes.
    server_.SetLayer("UMSession", fixture::LayerWith({{"tema"}, {"_buildNum", "Integer"}}));
  }

  // Answers the feature's global id.
  std::string Push() {
    const model::PointFeature feature = BuildAppSessionFeature(Facts()).value().Feature;
    const std::string id = feature.Attributes.at("_globalId").AsText();
    // The attachment is tied to the feature by the global id, which also becomes the first part of
    // its name in the storage, as in "<id>/log.zip".
    PushAppSessionFeature(
        &feature, &*registry_, &config_,
        {std::make_shared<store::DBAttachment>(id, "log.zip", "zip", SystemClock().Now())});
    return id;
  }

  const fixture::LogCapture log_;
  standin::CloudStorage storage_;
  const ScopedSettings settings_{[this](Settings& s) { storage_.Configure(s); }};
  standin::SyncServer server_;
  fixture::Registry registry_{server_};
  pb::ConfigSyncCollection config_;
};

TEST_F(PushTest, SendsTheFeatureAndItsAttachments) {
  const std::string id = Push();
  EXPECT_EQ(server_.Attribute("UMSession", id, "tema"), Value("Livstegn"));
  EXPECT_EQ(server_.Attribute("UMSession", id, "_buildNum"), Value(version::DevavuzBuild()));
  EXPECT_THAT(storage_.Names("sessions"), ElementsAre(id + "/log.zip"));

  // Without the sync server the attachment still goes, and the feature follows with a later pass.
  server_.server().Inject(standin::Fault::WithStatus(403));
  const std::string late = Push();
  EXPECT_THAT(log_.Text(), HasSubstr("WARN Unable to sync feature for UMSession: "));
  EXPECT_EQ(storage_.Data("sessions", late + "/log.zip"), "zip");
  server_.server().ClearFaults();
  // The push stored the feature locally although sending it failed, so an ordinary sync pass finds
  // it and delivers it without another push.
  registry_->Sync({});
  EXPECT_TRUE(server_.Rows("UMSession").contains(late));
}

TEST_F(PushTest, OnlyLogsWhatStopsIt) {
  PushAppSessionFeature(nullptr, &*registry_, &config_);
  EXPECT_THAT(log_.Text(),
              HasSubstr("(config == nil: false, syncDbs == nil: false, point == nil: true)"));
  // The server has no layer of this name, so the database cannot be added.
  config_.set_name("Unknown");
  Push();
  EXPECT_THAT(log_.Text(), HasSubstr("ERROR Unable to add sync db Unknown: "));
  // Neither call got as far as the attachments: the first stopped at the null feature, the second
  // at the failed add.
  EXPECT_EQ(storage_.server().RequestCount(), 0U);
}

}  // namespace
}  // namespace ovra::appsession
