#include "geo/elevation/profile.h"

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/elevation/elevation_service.h"
#include "testing/http/memory_cache.h"

namespace ovra::elevation {
namespace {

using geometry::AnyGeometry;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The key of the one coordinate (12.5, 3), worked out with another SHA-256 tool.
constexpr char kKey[] =
    "elev_25833_5f071873164e5223e9f9f51eeb97ba40d99a6f2087198940671efb570eb5566d";

// Renders each item as "x y height", so that one matcher can compare a whole result.
std::vector<std::string> Items(const pb::PBElevation& elevation) {
  std::vector<std::string> items;
  for (const auto& item : elevation.results()) {
    items.push_back(Sprintf("%v %v %v", item.x(), item.y(), item.elevation()));
  }
  return items;
}

class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() {
    service_.SetTerrain([](double x, double) { return 1000 - x / 4; });  // rising westwards
  }
  Result<pb::PBElevation> Ask(const AnyGeometry& any) {
    return ElevationForAny25833(client_, &store_, any, "the JSON");
  }
  size_t Requests() { return service_.server().RequestCount(); }

  standin::ElevationService service_;
  Client client_ = service_.NewClient();
  standin::MemoryCache store_;
};

TEST_F(ProfileTest, ARepeatedQuestionIsAnsweredFromTheStore) {
  const AnyGeometry point{.X = 12.5, .Y = 3};
  for (int i = 0; i < 2; ++i) EXPECT_THAT(Items(*Ask(point)), ElementsAre("12.5 3 996.875"));
  EXPECT_EQ(Requests(), 1U);
  // Fixes both the key and the stored JSON. A change to either would make entries already in a
  // store unusable.
  EXPECT_EQ(cache::BytesFromCache(store_, kKey, "mapcache").value(), R"([{"elevation":996.875}])");

  // Without a store the service is asked a second time. The stored empty list then counts as a
  // miss and causes the third request.
  ASSERT_OK(ElevationForAny25833(client_, nullptr, point, ""));
  ASSERT_OK(cache::BytesToCache(store_, kKey, "[]", "mapcache"));
  ASSERT_OK(Ask(point));
  EXPECT_EQ(Requests(), 3U);

  // Two entries for one coordinate are not empty, so they are taken from the store, and the count
  // check refuses them.
  ASSERT_OK(cache::BytesToCache(store_, kKey, "[{},{}]", "mapcache"));
  EXPECT_THAT(Ask(point), FailsWith("got 2, expected 1"));
}

TEST_F(ProfileTest, AFailingStoreIsPassedBy) {
  fixture::LogCapture log;
  store_.SetFailure(Errorf("disk full"));
  EXPECT_OK(Ask({.X = 1}));
  EXPECT_THAT(log.Lines(), ElementsAre(StartsWith("ERROR Cache retrieval error: "),
                                       StartsWith("ERROR Cache storage error: ")));
}

TEST_F(ProfileTest, ALineIsSampledEvenlyAndItsSlopeHasASign) {
  // The path is 12 m long and gets four samples 4 m apart. The doubled first vertex adds a segment
  // of length zero, and the second path is ignored. The slope is (998.5 - 1000) / 12 = -12.5
  // percent.
  ASSERT_OK_AND_ASSIGN(const auto bent,
                       Ask({.Paths = {{{0, 0}, {0, 0}, {6, 0}, {6, 6}}, {{9, 9}}}}));
  EXPECT_THAT(Items(bent), ElementsAre("0 0 1000", "4 0 999", "6 2 998.5", "6 6 998.5"));
  EXPECT_EQ(bent.percent(), -12.5);
  EXPECT_EQ(bent.geometryjson(), "the JSON");

  // 1000 / 5 + 1 = 201 samples; the second line would need far more and stops at the cap.
  EXPECT_EQ(Ask({.Paths = {{{0, 0}, {1000, 0}}}})->results_size(), 201);
  EXPECT_EQ(Ask({.Paths = {{{0, 0}, {1e15, 0}}}})->results_size(), 400);
  EXPECT_THAT(Items(*Ask({.Paths = {{{4, 4}, {4, 4}}}})), ElementsAre("4 4 999"));
}

TEST_F(ProfileTest, APolygonsProfileRunsUphillThroughItsCentre) {
  // The closing vertex counts in the mean, so the centre is (80 / 5, 60 / 5) = (16, 12). The
  // diagonal is 50, which puts the ends 25 m to the east and west of it.
  const AnyGeometry stand{.Rings = {{{0, 0}, {0, 30}, {40, 30}, {40, 0}, {0, 0}}}};
  ASSERT_OK_AND_ASSIGN(const auto profile, Ask(stand));
  ASSERT_EQ(profile.results_size(), 20);
  EXPECT_NEAR(profile.results(0).x(), 16 + 25, 1e-6);
  EXPECT_NEAR(profile.results(19).x(), 16 - 25, 1e-6);
  EXPECT_NEAR(profile.results(19).y(), 12, 1e-6);
  EXPECT_FLOAT_EQ(profile.percent(), 25);
  EXPECT_EQ(profile.geometryjson(), "the JSON");

  // On flat ground it runs from the vertices' mean, (16, 12), towards the middle.
  service_.SetTerrain([](double, double) { return 412.3; });
  // Passes no store, because the heights of the sloping terrain are stored under the same grid
  // coordinates.
  ASSERT_OK_AND_ASSIGN(const auto flat, ElevationForAny25833(client_, nullptr, stand, ""));
  EXPECT_EQ(flat.percent(), 0);
  // From (16, 12) towards the middle at (20, 15), the line ends near (36, 27).
  EXPECT_GT(flat.results(19).x(), 30);
  EXPECT_GT(flat.results(19).y(), 20);
}

TEST_F(ProfileTest, UnusableGeometriesFailWithoutARequest) {
  // An empty first path is an error even when a second one has points. The ring that runs out and
  // back encloses nothing, so its grid is empty.
  const std::pair<AnyGeometry, const char*> kCases[] = {
      {{}, "empty geometry "},
      {{.Paths = {{}, {{1, 1}}}}, "empty geometry "},
      {{.Paths = {{{0, 0}, {9, 9, 9}}}}, ": invalid elevation coordinate at index 1"},
      {{.Rings = {{{0, 0}, {9, 0}, {0, 0}}}}, "missing start and/or end points"},
      {{.Rings = {{{5}}}}, "missing start and/or end points"},
  };
  for (const auto& [any, error] : kCases) EXPECT_THAT(Ask(any), FailsWith(error));
  // One ring without points must give the EmptyResult type, which callers can tell from other
  // errors.
  EXPECT_NE(Ask({.Rings = geometry::PointLists(1)}).error().As<EmptyResult>(), nullptr);
  EXPECT_EQ(Requests(), 0U);
}

}  // namespace
}  // namespace ovra::elevation
