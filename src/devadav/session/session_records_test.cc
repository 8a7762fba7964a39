/*
 * Runs the session records against a test app with its own sync server and clock, and checks what
 * reaches the server and what is logged. Most tests set a current job with WorkOn, then let Record
 * make one call and one sync and return the rows. Time stands still unless a test advances the
 * clock, so a second call at once falls within the same interval.
 */
#include "devadav/session/session_records.h"

#include "base/settings/settings.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"

namespace ovra::sessionrecords {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class SessionRecords : public ::testing::Test {
 protected:
  // UMSession is the one session layer published here. The failure test relies on KVSession having
  // none.
  SessionRecords() { app_.servers().PublishLayer("UMSession"); }

  void WorkOn(std::string collection) {
    app_.env().currentJob.Set({.Collection = std::move(collection),
                               .SubCollection = fixture::kStands,
                               .GlobalID = "job",
                               .GeomGlobalID = "stand"});
  }

  // The records that the server has after one more call and a sync.
  auto Record() {
    // The sync must succeed also when the call stored nothing, so a test that expects no rows does
    // not pass because of a broken sync.
    CreateAndUploadSessionFeature(app_);
    EXPECT_FALSE(app_.dbs().Sync({}).HasErrors());
    return app_.servers().sync().Rows("UMSession");
  }

  fixture::App app_{{.user = fixture::kContractor}};
};

TEST_F(SessionRecords, OneReachesTheJobsCompanyPerInterval) {
  // Without a job nothing is sent, and the interval is not used up either: the call right after
  // WorkOn still gives a row.
  EXPECT_EQ(Record().size(), 0U);
  WorkOn(fixture::kJobs);
  const auto rows = Record();
  ASSERT_EQ(rows.size(), 1U);
  const auto sent = [&](const char* name) {
    return app_.servers().sync().Attribute("UMSession", rows.begin()->first, name).AsText();
  };
  EXPECT_EQ(sent("_orgNum"), fixture::kOwnerOrgNum);
  EXPECT_EQ(sent("_oqLogin"), fixture::kContractor);
  EXPECT_EQ(sent("_createdBy"), app_.snapshot().login().ClientID);
  EXPECT_EQ(sent("_parentGlobalId"), "job");
  EXPECT_EQ(sent("_subCollection"), fixture::kStands);
  EXPECT_EQ(sent("_geomGlobalId"), "stand");
  // The trailing space shows that more text follows the label in the stored release.
  EXPECT_THAT(sent("_release"), StartsWith("DevaDav test "));
  EXPECT_TRUE(app_.dbs().GetSyncDb("UMSession").value()->IsPushPullDisabled()->pull);

  // No time has passed, so the second call adds nothing. After an hour a record is due again, and
  // the count goes from one to two.
  EXPECT_EQ(Record().size(), 1U);
  app_.clock().Advance(1h);
  EXPECT_EQ(Record().size(), 2U);
}

TEST_F(SessionRecords, GoToTheJobsOwnPrefixWhenItsNumberIsShared) {
  // A company that comes earlier in the registry has the same organisation number.
  const ScopedSettings shared(
      [](Settings& s) { s.Organisations.Companies["kvistra"].OrgNum = fixture::kOwnerOrgNum; });
  // The captured text is printed only if the row is missing, to show which step failed.
  const fixture::LogCapture log;
  WorkOn(fixture::kJobs);
  const auto rows = Record();
  ASSERT_EQ(rows.size(), 1U) << log.Text();
  EXPECT_EQ(app_.servers().sync().Attribute("UMSession", rows.begin()->first, "_orgNum").AsText(),
            fixture::kOwnerOrgNum);
  // A lookup by organisation number could have ended at the other company. That its database does
  // not exist shows that the prefix was taken from the job's collection.
  EXPECT_FALSE(app_.dbs().GetSyncDbMaybe("KVSession").value());
}

TEST_F(SessionRecords, AFailureIsLoggedAndUsesUpTheInterval) {
  const fixture::LogCapture log;
  // No record can be built for the prefix ZZ, so the call fails before any database is opened.
  WorkOn("ZZRAravadaded");
  Record();
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to create session: "));
  WorkOn(fixture::kJobs);
  // This job is valid, yet no row comes: the failed call has already taken the interval.
  EXPECT_EQ(Record().size(), 0U);

  app_.clock().Advance(1h);
  // Now the record is built, and the failure comes one step later, when the database is opened.
  WorkOn("KVRAravadaded");
  CreateAndUploadSessionFeature(app_);
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to add sync db KVSession: "));
}

TEST_F(SessionRecords, AFailureToStoreLogsNoPhoneNumber) {
  const fixture::LogCapture log;
  auto layer = fixture::LayerWith({{"_oqLogin"}, {"_createdBy"}});
  layer.GlobalIdField = "_recordId";  // Which the record does not have.
  // This replaces the layer from the constructor, and must come before the call that opens the
  // database. Opening then succeeds and the insert is what fails.
  app_.servers().sync().SetLayer("UMSession", layer);
  WorkOn(fixture::kJobs);
  CreateAndUploadSessionFeature(app_);
  EXPECT_THAT(log.Text(), HasSubstr("WARN Unable to insert ags session feature "));
  EXPECT_THAT(log.Text(), Not(HasSubstr(fixture::kContractor)));
}

}  // namespace
}  // namespace ovra::sessionrecords
