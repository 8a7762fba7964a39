/*
 * Runs the bookkeeping of a save under a fake clock and a test elevation service, so that dates
 * and heights come out exact. Start builds a collection and its values, Save runs the code under
 * test on them, and Get reads an attribute back by name; the last test builds its own collection
 * instead of calling Start. Save and the elevation client share one clock, and the values live on
 * between saves, which lets a test compare a first save with a later one.
 */
#include "model/bookkeeping/common_fields.h"

#include <limits>

#include "base/oqtime/fake_clock.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/elevation/elevation_service.h"

namespace ovra::model {
namespace {

using testing::HasSubstr;

class CommonFields : public testing::Test {
 protected:
  // Must run before Save or Get, which dereference col_. Attributes that are not given start
  // without a value.
  void Start(std::string_view collection_name, const ValueMap& attributes = {}) {
    col_ = fixture::CollectionWith({{"_created_Date", "Date"},
                                    {"firstSigned_Date", "Date"},
                                    {"_modified_Date", "Date"},
                                    {"_modifiedBy"},
                                    {"Length", "Integer"},
                                    {"area", "Double"},
                                    {"elevation", "Integer"},
                                    {"hoydelag", "Integer"}},
                                   collection_name);
    values_ = fixture::ValuesOf(*col_, attributes);
  }
  void Save(const geometry::Geometry* geom) {
    SetCommonFeatureFields(*col_, "kari", geom, values_, service_.NewClient(clock_), clock_);
  }
  Value Get(std::string_view name) const { return fixture::StoredValue(*col_, values_, name); }

  // A hectare less a hole of 10 by 10 metres, as it is stored.
  const geometry::Geometry stand_ = geometry::MultiPolygon{{
      {{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}}},
      {{{{10, 10}, {10, 20}, {20, 20}, {20, 10}, {10, 10}}}},
  }};
  FakeClock clock_;
  standin::ElevationService service_{253.5};
  CollectionPtr col_;
  pb::PBValues values_;
};

TEST_F(CommonFields, TheFirstSaveSetsAllAndALaterOneKeepsTheFirstDates) {
  Start("Stand");
  EXPECT_FALSE(HasFirstSignedDate(*col_, values_));
  const double first = oqtime::EpochD(clock_);
  Save(&stand_);
  EXPECT_TRUE(HasFirstSignedDate(*col_, values_));
  EXPECT_EQ(Get("_modifiedBy"), "kari");
  // The hole's edge counts too: 400 metres around the square and 40 around the hole.
  EXPECT_EQ(Get("Length"), 440);
  // 10,000 less 100 square metres is 9,900, which is 9.9 decares.
  EXPECT_EQ(Get("area"), 9.9);
  // The service answers 253.5, and the stored integer is rounded, not cut off.
  EXPECT_EQ(Get("elevation"), 254);
  EXPECT_EQ(Get("hoydelag"), 3);

  clock_.Advance(1500ms);
  // Without a shape the measures cannot be worked out again, so the area of the first save must
  // still be there afterwards.
  Save(nullptr);
  EXPECT_EQ(Get("_created_Date"), first);
  EXPECT_EQ(Get("firstSigned_Date"), first);
  EXPECT_EQ(Get("_modified_Date"), first + 1.5);
  EXPECT_EQ(Get("area"), 9.9);
}

TEST_F(CommonFields, ZeroCountsAsCreatedButNotAsSigned) {
  Start("Stand", {{"_created_Date", 0.0}, {"firstSigned_Date", 0.0}});
  Save(nullptr);
  // A stored 0 is a date already set for the creation, while for the signing it is replaced by the
  // time of the save.
  EXPECT_EQ(Get("_created_Date"), 0.0);
  EXPECT_EQ(Get("firstSigned_Date"), oqtime::EpochD(clock_));
}

TEST_F(CommonFields, ARemainingTaskKeepsItsOwnMeasures) {
  Start("PlantingRemainingTask", {{"area", 2.0}});
  Save(&stand_);
  EXPECT_EQ(Get("area"), 2.0);
  EXPECT_EQ(Get("Length"), nullptr);
  EXPECT_EQ(Get("elevation"), 254);
}

TEST_F(CommonFields, AShapeWithACoordinateThatIsNoNumberKeepsTheOldMeasures) {
  Start("Stand", {{"Length", 300}, {"area", 9.9}});
  // One such corner is enough to spoil both the length and the area, so each must fail and log by
  // itself.
  const double none = std::numeric_limits<double>::quiet_NaN();
  const geometry::Geometry broken = geometry::MultiPolygon{{
      {{{{0, 0}, {100, 0}, {none, 100}, {0, 100}, {0, 0}}}},
  }};
  const fixture::LogCapture log;
  Save(&broken);
  EXPECT_EQ(Get("Length"), 300);
  EXPECT_EQ(Get("area"), 9.9);
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to set feature length: "));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to set feature area: "));
}

TEST_F(CommonFields, WithoutTheElevationServiceTheOldHeightsStay) {
  Start("Stand", {{"elevation", 7}, {"hoydelag", 1}});
  // The client gets this same clock, so a wait on it while the service is down does not hold up
  // the test.
  clock_.SkipSleeps();
  service_.server().SetDown(true);
  const fixture::LogCapture log;
  Save(&stand_);
  EXPECT_EQ(Get("area"), 9.9);
  EXPECT_EQ(Get("elevation"), 7);
  EXPECT_EQ(Get("hoydelag"), 1);
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to set elevation: "));
  EXPECT_THAT(log.Text(), HasSubstr("ERROR Unable to set altitude zone: "));
}

TEST_F(CommonFields, ACollectionWithoutThemAsksNobody) {
  // The name differs from "area" only in its capital letter, and that is enough for it not to be
  // filled in.
  col_ = fixture::CollectionWith({{"Area", "Double"}});
  values_ = fixture::ValuesOf(*col_);
  const fixture::LogCapture log;
  Save(&stand_);
  EXPECT_EQ(Get("Area"), nullptr);
  EXPECT_EQ(service_.server().RequestCount(), 0);
  // The list is exact: the absent measures, heights and signing date must add no line of their
  // own.
  EXPECT_THAT(log.Lines(), testing::ElementsAre(HasSubstr("INFO Unable to set created date: "),
                                                HasSubstr("WARN Unable to set modified date: "),
                                                HasSubstr("WARN Unable to set modified by: ")));
}

}  // namespace
}  // namespace ovra::model
