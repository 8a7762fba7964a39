/*
 * Checks the linking by both ways in, on a fixture with a job and its stands. LinkAt() goes by a
 * geometry and LinkHere() by the user's position, and Got() reads what the last of them left in
 * the one shared feature. Most cases run on two collections: counts_ is strict and gets a refusal
 * where notes_ succeeds without a link.
 */
#include "devadav/standlink/stand_link.h"

#include <gmock/gmock.h>

#include <algorithm>

#include "base/error/kinds.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::standlink {
namespace {

using fixture::kInsideStand;
using fixture::kJobId;
using fixture::kStandId;
using fixture::kStands;
using geometry::Point;

// In no stand, but with neither coordinate 0, which would count as no point at all.
constexpr Point kOutside = {1000, 1000};

class StandLinkTest : public testing::Test {
 protected:
  StandLinkTest() { app_.AddJob(); }

  // The values are made anew for each call, so that no link from an earlier one is left for Got()
  // to find.
  Status LinkAt(const model::Collection& col, const geometry::Geometry& geom) {
    *feature_.mutable_values() = fixture::ValuesOf(col);
    return trySetGeomGlobalIdBasedOnGeometry(app_, col, &geom, *feature_.mutable_values());
  }

  Status LinkHere(const model::Collection& col, const ValueMap& given = {}) {
    *feature_.mutable_values() = fixture::ValuesOf(col, given);
    return trySetGeomGlobalIdBasedOnCurrentLocation(app_, col, feature_);
  }

  Value Got(const model::Collection& col, std::string_view name = "_geomGlobalId") {
    return fixture::StoredValue(col, feature_.values(), name);
  }

  // Only the error with a text for the user counts as a refusal; any other failure gives false.
  static bool IsRefusal(const Status& status) {
    return !status && status.error().As<LocalizedError>();
  }

  fixture::App app_;
  const model::CollectionPtr counts_ =
      fixture::CollectionOf(fixture::AppLayer("UMPlantingTelling"));
  const model::CollectionPtr notes_ =
      fixture::CollectionOf(fixture::AppLayer("UMRegistreringerPunkt"));
  pb::PBFeature feature_;
};

TEST_F(StandLinkTest, TakesTheFirstStandOfTheJobThatHoldsThePoint) {
  const geometry::Geometry large = fixture::Rectangle({299'000, 6'699'000}, 2000, 2000);
  auto with_hole = *large.As<geometry::MultiPolygon>();
  with_hole.polygons.push_back(
      fixture::Rectangle({299'100, 6'699'100}, 10, 10).As<geometry::MultiPolygon>()->polygons[0]);
  // Reversing the ring makes it a hole: it now runs against the outer one.
  std::ranges::reverse(with_hole.polygons[1].rings[0]);
  // This row and the one of "job-2" must be passed over, the first for want of a shape, the other
  // although it covers the points.
  app_.Put(kStands, "no shape", {{"_parentGlobalId", kJobId}});
  app_.Put(kStands, "stand-2", {{"_parentGlobalId", kJobId}}, with_hole);
  app_.Put(kStands, "of another job", {{"_parentGlobalId", "job-2"}}, large);

  ASSERT_OK(LinkAt(*counts_, kInsideStand));
  EXPECT_EQ(Got(*counts_), kStandId);
  EXPECT_EQ(Got(*counts_, "_geomSubType"), "Planting");
  EXPECT_EQ(Got(*counts_, "bestand_str"), "12");

  ASSERT_OK(LinkAt(*notes_, Point{299'050, 6'699'050}));
  EXPECT_EQ(Got(*notes_), "stand-2");
  EXPECT_EQ(app_.env().currentJob.Get()->GeomGlobalID, "stand-2");

  // The point is 5 from the hole's given corner both ways, inside its 10 by 10. Only the stand of
  // the other job still covers it, and that one does not count.
  const Point in_hole = {299'105, 6'699'105};
  EXPECT_TRUE(IsRefusal(LinkAt(*counts_, in_hole)));
  EXPECT_OK(LinkAt(*notes_, in_hole));
  EXPECT_EQ(Got(*notes_), nullptr);
}

TEST_F(StandLinkTest, NeedsAPointAndAJobUnlessThereIsNothingToLink) {
  const geometry::Geometry area = fixture::Rectangle(kInsideStand, 1, 1);
  EXPECT_THAT(LinkAt(*notes_, area), FailsWith("non-point geometry: MultiPolygon"));
  EXPECT_OK(LinkAt(*fixture::CollectionWith({}), area));
  EXPECT_THAT(LinkAt(*notes_, Point{0, 5}), FailsWith("no current job or no point"));
  app_.env().currentJob.Clear();
  EXPECT_THAT(LinkAt(*notes_, kInsideStand), FailsWith("no current job or no point"));
}

TEST_F(StandLinkTest, ANewCountIsRefusedUnlessTheUserStandsInAStand) {
  EXPECT_TRUE(IsRefusal(LinkHere(*counts_)));  // Without any position.
  EXPECT_OK(LinkHere(*notes_));

  app_.SetPosition(kOutside);
  EXPECT_TRUE(IsRefusal(LinkHere(*counts_)));
  EXPECT_OK(LinkHere(*notes_));

  app_.SetPosition(kInsideStand);
  EXPECT_OK(LinkHere(*counts_));
  EXPECT_EQ(Got(*counts_), kStandId);
  // The user still stands in a stand, so "chosen" can only remain because a given link is kept.
  EXPECT_OK(LinkHere(*counts_, {{"_geomGlobalId", "chosen"}}));
  EXPECT_EQ(Got(*counts_), "chosen");
  // Strict by its name but without the attribute, so even a good position does not help.
  EXPECT_TRUE(IsRefusal(LinkHere(*fixture::CollectionWith({}, "UMPlantingTelling"))));
}

}  // namespace
}  // namespace ovra::standlink
