#include "devadav/donework/done_work.h"

#include <gmock/gmock.h>

#include <cmath>

#include "base/error/kinds.h"
#include "base/oqtime/clock.h"
#include "geo/geometry/wkb.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"

namespace ovra::donework {
namespace {

using fixture::kJobId;
using fixture::kJobs;
using fixture::kStandId;
using fixture::kStands;
using fixture::Rectangle;

constexpr char kDoneWork[] = "UMDoneWork";

class DoneWorkTest : public testing::Test {
 protected:
  // The plants field has no type given in the stands but is an integer in the done work, so
  // copying it has to convert the value.
  DoneWorkTest() {
    app_.Open(kStands,
              {{"plants"}, {"slope", "Double"}, {"lines", "Table"}, {"visit_Date", "Double"}});
    app_.Open(
        kDoneWork,
        {{"plants", "Integer"}, {"slope", "Double"}, {"lines", "Table"}, {"visit_Date", "Double"}});
    app_.AddJob();
  }

  // Both attributes are needed for a record to be found: the first ties it to the job, the second
  // ties done work to one job type.
  static ValueMap OfJob(ValueMap attributes, const char* sub_collection = kStands) {
    attributes.insert({{"_parentGlobalId", kJobId}, {"_subCollection", sub_collection}});
    return attributes;
  }

  static Value Table(const char* cell) {
    const ValueMap row = {{"cells", ValueList{ValueMap{{"column", "a"}, {"value", cell}}}}};
    return ValueMap{{"rows", ValueList{row}}};
  }

  fixture::App app_;
};

TEST_F(DoneWorkTest, EveryStandGetsDoneWorkAndWhatWasReportedIsKept) {
  app_.Put(kStands, "stand-2",
           OfJob({{"_title", "B"},
                  {"_type", "x"},
                  {"tree_kind", "Gran"},
                  {"plants", "250"},
                  {"lines", Table("planned")}}),
           Rectangle({0, 0}, 50, 100));
  // The reported values differ from the stand's on purpose, and the geometry is only 1 by 1, so
  // the test shows which side wins for each of them.
  app_.Put(kDoneWork, "stand-2",
           OfJob({{"tree_kind", "Furu"}, {"slope", 0.0}, {"lines", Table("done")}}),
           Rectangle({0, 0}, 1, 1));

  ASSERT_OK_AND_ASSIGN(const DoneWorkWrap wrap, BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  EXPECT_EQ(wrap.DWFeatures.size(), 2);
  // The stand's geometry replaces the small one: 50 * 100 for the added stand and 10,000 for the
  // job's own make 15,000.
  EXPECT_EQ(wrap.Area(), 15'000);
  // Reading again shows that the database holds the same geometries as the returned wrapper.
  EXPECT_EQ(ReadDoneWorkWrap(app_, kStands, kJobId)->Area(), 15'000);

  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "bestand_str"), "12");
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "_modifiedBy"), app_.snapshot().login().ClientID);
  // The title and the plants were missing and come from the stand, the plants as a number. The
  // type is a system field and stays out. The tree kind, the slope of 0 and the table were
  // reported and are kept.
  const ValueMap expected = {{"_title", "B"},
                             {"_type", nullptr},
                             {"tree_kind", "Furu"},
                             {"plants", 250},
                             {"slope", 0.0},
                             {"lines", Table("done")},
                             {"_workTeamOrgNum", fixture::kContractorOrgNum}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(app_.Stored(kDoneWork, "stand-2", name), value) << name;
  }
}

// A stand's name is what the user typed and may name a person: it is copied, and the log tells
// only its size.
TEST_F(DoneWorkTest, AValueCopiedFromTheStandIsLoggedBySizeAlone) {
  app_.Put(kStands, "stand-2", OfJob({{"_title", "Ola Nordmanns teig"}, {"plants", "250"}}),
           Rectangle({0, 0}, 50, 100));
  // The capture starts after the stand is stored, so it holds only what the build logs.
  const fixture::LogCapture log;
  ASSERT_OK(BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  EXPECT_EQ(app_.Stored(kDoneWork, "stand-2", "_title"), "Ola Nordmanns teig");
  // This shows that the copying was logged at all. Without it, the check that the name is absent
  // could pass on an empty log.
  EXPECT_TRUE(log.Holds("copyValuesFromGeomIfNotSet col UMPPlantingGeom sat value for _title"))
      << log.Text();
  EXPECT_FALSE(log.Holds("Nordmann")) << log.Text();
}

// A number of 0 or below is what the contractor reported, and the stand's plan must not replace
// it. Only a date of 0 is no date.
TEST_F(DoneWorkTest, AReportedZeroOrNegativeNumberIsKept) {
  const struct {
    const char* stand;
    double reported;
  } cases[] = {{"stand-2", 0.0}, {"stand-3", -2.5}};
  for (const auto& [stand, reported] : cases) {
    // The planned slope of 7.5 differs from both reported numbers, so an overwrite would show.
    app_.Put(kStands, stand, OfJob({{"slope", 7.5}, {"visit_Date", 1e9}}),
             Rectangle({0, 0}, 10, 10));
    app_.Put(kDoneWork, stand, OfJob({{"slope", reported}, {"visit_Date", 0.0}}),
             Rectangle({0, 0}, 10, 10));
  }
  ASSERT_OK(BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  for (const auto& [stand, reported] : cases) {
    EXPECT_EQ(app_.Stored(kDoneWork, stand, "slope"), reported) << stand;
    // The reported date was 0, which is no date, so the stand's date takes its place in the same
    // record where the slope is kept.
    EXPECT_EQ(app_.Stored(kDoneWork, stand, "visit_Date"), 1e9) << stand;
  }
}

TEST_F(DoneWorkTest, WhatIsNotOfTheJobsStandsIsLeftOutButNeverBlanked) {
  app_.Put(kDoneWork, "removed stand", OfJob({}));
  app_.Put(kDoneWork, kStandId, OfJob({{"numPlanted", 900}}, "UMPSaaingGeom"));
  // The first record has no stand in the job, and the second belongs to another job type, so both
  // are left out for different reasons.
  EXPECT_THAT(ReadDoneWorkWrap(app_, kStands, kJobId)->DWFeatures, testing::IsEmpty());

  // The build takes over the record stored under the stand's id, although the read left it out.
  // Starting from a blank one would have lost the 900 planted.
  EXPECT_EQ(BuildDoneWorkWrap(app_, kJobs, kStands, kJobId)->DWFeatures.size(), 1);
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "numPlanted"), 900);
}

// Building the done work of a page that is only looked at stores nothing of what the contractor
// reported: a fresh stamp alone would send the record back to the server as a change.
TEST_F(DoneWorkTest, DoneWorkIsStoredAgainOnlyWhereMoreThanItsStampWouldChange) {
  // A store writes the row anew, under a new id, as a change to be pushed.
  const auto row_id = [&] {
    const auto db = app_.snapshot().GetSyncDb(kDoneWork).value();
    return db->db().GetFeatureForGlobalId(kStandId).value().value().Geometry.GeometryId;
  };
  const double later = oqtime::EpochD(app_.clock()) + 3600;  // By a clock ahead of this one.
  // The record already holds what the build would fill in: the stand's number, the contractor and
  // the same geometry. If one of these were missing, the build would rightly store the record
  // again and the test would prove nothing.
  app_.Put(kDoneWork, kStandId,
           OfJob({{"bestand_str", "12"},
                  {"tree_kind", "Furu"},
                  {"_workTeamOrgNum", fixture::kContractorOrgNum},
                  {"_created_Date", 1.0},
                  {"_modifiedBy", "entreprenør"},
                  {"_modified_Date", later}}),
           Rectangle(fixture::kStandCorner, 100, 100));

  const int64_t pulled = row_id();
  ASSERT_OK(BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  // The second build shows that repeating the call stores nothing either, and that the record is
  // still listed once.
  ASSERT_OK_AND_ASSIGN(const DoneWorkWrap wrap, BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  ASSERT_EQ(wrap.DWFeatures.size(), 1);
  // An unchanged row id means that no write took place, which the stamps below confirm.
  EXPECT_EQ(row_id(), pulled);
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "_modifiedBy"), "entreprenør");
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "_modified_Date"), later);

  // Another contractor on the job is a change, and stored with this device's stamp.
  app_.Put(kJobs, kJobId, {{"_job_nrs", "1001 (Planting)"}, {"_workTeamOrgNumPL", "999999999"}},
           Rectangle(fixture::kStandCorner, 10, 10));
  ASSERT_OK(BuildDoneWorkWrap(app_, kJobs, kStands, kJobId));
  EXPECT_NE(row_id(), pulled);
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "_workTeamOrgNum"), "999999999");
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "_modifiedBy"), app_.snapshot().login().ClientID);
  // Storing the new contractor must not cost the tree kind that was reported earlier.
  EXPECT_EQ(app_.Stored(kDoneWork, kStandId, "tree_kind"), "Furu");
}

TEST_F(DoneWorkTest, TheWorkTeamIsPerJobType) {
  EXPECT_EQ(WorkTeamOrgNum(app_, kJobs, kStands, kJobId).value(), fixture::kContractorOrgNum);
  // The job exists but names no contractor for this job type, which is an empty text and not an
  // error.
  EXPECT_EQ(WorkTeamOrgNum(app_, kJobs, "UMPSaaingGeom", kJobId).value(), "");

  const auto no_job = WorkTeamOrgNum(app_, kJobs, kStands, "job-2");
  ASSERT_THAT(no_job, FailsWith("missing feature for job-2 in UMRAravadaded"));
  // Callers can tell this kind of error from a failed read, so the kind is checked as well as the
  // text.
  EXPECT_TRUE(no_job.error().As<EmptyResult>());
  // The error reaches the caller through the build, which looks up the contractor before it reads
  // the stands.
  const auto no_type = BuildDoneWorkWrap(app_, kJobs, "UMPOtherGeom", kJobId);
  ASSERT_THAT(no_type, FailsWith("missing subcol for UMPOtherGeom in UMRAravadaded"));
  EXPECT_TRUE(no_type.error().As<EmptyResult>());
}

TEST(DoneWorkWrapTest, MeasuresWhatItCan) {
  standin::ElevationService service;
  // The terrain is as high as its x coordinate, so each expected height is simply the x of the
  // shape's centre. Beyond 1000 there is no height to be found.
  service.SetTerrain([](double x, double) -> std::optional<double> {
    if (x > 1000) return std::nullopt;
    return x;
  });
  const elevation::Client heights = service.NewClient();
  // The collection has to be set even without fields, because Area uses it to name a feature that
  // has no geometry.
  DoneWorkWrap wrap = {.DWCol = fixture::CollectionWith({})};
  const auto add = [&](const geometry::Geometry& geom) {
    wrap.DWFeatures.push_back({.Geometry = {.GeomBytes = geometry::MarshalWkb(geom)}});
  };

  // None of the first three gives a height: one has no geometry, one lies below sea level at -5,
  // and one lies beyond the terrain.
  wrap.DWFeatures.emplace_back();
  add(geometry::Point{-5, 1});
  add(geometry::Point{2000, 1});
  EXPECT_EQ(wrap.PerformedElevation(heights), "");
  // The rectangle runs from 193 to 203, so its centre is at 198.
  add(Rectangle({193, 0}, 10, 10));
  EXPECT_EQ(wrap.PerformedElevation(heights), "198 moh");
  // This is a plain polygon with its centre at 240. It takes part in the mean, (198 + 240) / 2 =
  // 219, but adds no area.
  add(Rectangle({230, 0}, 20, 10).As<geometry::MultiPolygon>()->polygons[0]);
  EXPECT_EQ(wrap.PerformedElevation(heights), "198, 240, snitt: 219 moh");
  // Only the multipolygon of 10 by 10 counts. The points and the plain polygon are logged and
  // skipped.
  EXPECT_EQ(wrap.Area(), 100);

  const fixture::LogCapture log;
  add(Rectangle({std::nan(""), 0}, 10, 10));
  // A corner that is not a number makes the area one too, and the earlier sum must survive it.
  EXPECT_EQ(wrap.Area(), 100);
  EXPECT_THAT(log.Text(), ::testing::HasSubstr("WARN Unable to count the area of a done work"));
}

}  // namespace
}  // namespace ovra::donework
