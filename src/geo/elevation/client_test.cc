#include "geo/elevation/client.h"

#include <thread>

#include "base/oqtime/fake_clock.h"
#include "base/settings/settings.h"
#include "testing/check/check.h"
#include "testing/elevation/elevation_service.h"

namespace ovra::elevation {
namespace {

using geometry::PointList;
using standin::Fault;
using ::testing::ElementsAre;

// The points are (0, 7), (1, 7) and so on, so a point's x is also its index in the list.
PointList Row(int count) {
  PointList row;
  for (int i = 0; i < count; ++i) row.push_back({static_cast<double>(i), 7});
  return row;
}

class ClientTest : public ::testing::Test {
 protected:
  // Pauses are still recorded when skipped, and the retry test reads them back.
  ClientTest() { clock_.SkipSleeps(); }
  Result<std::vector<Height>> Ask(const PointList& points) {
    return client_.ElevationFor25833(Context(), points);
  }

  // Members are built in this order: the client needs both the clock and the service, and the
  // server reference points into the service.
  FakeClock clock_;
  standin::ElevationService service_;
  standin::HttpServer& server_ = service_.server();
  Client client_ = service_.NewClient(clock_);
};

TEST_F(ClientTest, AsksFiftyAtATimeAndKeepsTheOrder) {
  service_.SetTerrain([](double x, double) { return 2 * x; });
  // 101 points make batches of 50, 50 and 1, hence three requests.
  ASSERT_OK_AND_ASSIGN(const auto heights, Ask(Row(101)));
  ASSERT_EQ(heights.size(), 101U);
  for (size_t i = 0; i < heights.size(); ++i) EXPECT_EQ(heights[i].Elevation, 2.0 * i);
  EXPECT_EQ(server_.RequestCount(), 3U);
}

TEST_F(ClientTest, TheDefaultClientFollowsTheSettingAndKeepsItsQuery) {
  {
    // The endpoint brings a query of its own, which has to survive next to the added parameters.
    const ScopedSettings settings([&](Settings& s) { s.Maps.Elevation = service_.url() + "?m=1"; });
    ASSERT_OK(DefaultClient().ElevationFor25833(Context(), {{12.5, 3}}));
    EXPECT_EQ(server_.Requests().at(0).url,
              "/hoydedata/v1/punkt?koordsys=25833&m=1&punkter=%5B%5B12.5%2C3%5D%5D");
  }
  const ScopedSettings unset([](Settings& s) { s.Maps.Elevation = ""; });
  EXPECT_THAT(DefaultClient().ElevationForGeometry(60, 10), FailsWith("maps.elevation"));
}

TEST_F(ClientTest, SendsNothingForEmptyOrMalformedInput) {
  PointList with_height = Row(60);
  // Index 57 falls in the second batch, yet no request goes out: the whole list is checked before
  // the first batch is sent.
  with_height[57].push_back(1);
  EXPECT_THAT(Ask({}).value(), ElementsAre());
  EXPECT_THAT(Ask(with_height), FailsWith("invalid elevation coordinate at index 57"));
  // JSON has no form for NaN, so this point fails at encoding.
  EXPECT_THAT(Ask({{NAN, 1}}), FailsWith("encode Kartverket elevation coordinates: "));
  EXPECT_THAT(client_.HoydelagForGeom(geometry::MultiPolygon{}), FailsWith("empty geometry"));
  EXPECT_EQ(client_.ElevationForGeometry(0, 10).value(), 0);
  EXPECT_EQ(server_.RequestCount(), 0U);
}

TEST_F(ClientTest, TriesABusyServiceThreeTimesAndOtherFailuresOnce) {
  server_.Inject(Fault::WithStatus(429).Once());
  server_.Inject(Fault::WithStatus(504).Once());
  EXPECT_OK(Ask(Row(1)));
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(100ms, 200ms));

  // A fault without Once stays until cleared. Status 503 therefore uses up all three attempts,
  // while 500 ends the call after one.
  for (const auto& [status, attempts] : {std::pair{503, 3U}, {500, 1U}}) {
    server_.ClearRequests();
    server_.Inject(Fault::WithStatus(status));
    EXPECT_THAT(Ask(Row(1)), FailsWith(Sprintf("kartverket elevation returned HTTP %d", status)));
    EXPECT_EQ(server_.RequestCount(), attempts);
    server_.ClearFaults();
  }

  // Neither a body cut short nor a refused connection may add a pause, so the count stays as it
  // was.
  const size_t sleeps = clock_.Sleeps().size();
  server_.Inject(Fault::CutShort().Once());
  EXPECT_THAT(Ask(Row(1)), FailsWith("read Kartverket elevation response: "));
  server_.SetDown(true);
  EXPECT_THAT(Ask(Row(1)), FailsWith("kartverket elevation request: "));
  EXPECT_EQ(clock_.Sleeps().size(), sleeps);
}

TEST_F(ClientTest, CancellingEndsThePauseBetweenAttempts) {
  // The pause must really block here, or the call could finish before the cancellation.
  clock_.SkipSleeps(false);
  server_.Inject(Fault::WithStatus(503));
  const CancelContext ctx;
  const std::jthread canceller([&] {
    // Waits until the client is inside its pause, so that the cancellation ends that pause and not
    // a request.
    clock_.AwaitSleepers(1);
    ctx.Cancel();
  });
  EXPECT_THAT(client_.ElevationFor25833(ctx, Row(1)),
              FailsWith("kartverket elevation request: context canceled"));
}

TEST_F(ClientTest, ChecksTheAnswerAgainstTheQuestion) {
  const auto answer = [](std::string_view point) {
    return Sprintf(R"({"koordsys":25833,"punkter":[%s]})", point);
  };
  // Spaces after the JSON bring the body to exactly 1 MiB, which is still accepted, as is an x
  // that is 0.01 off. The first and fifth cases below go just past these two limits.
  std::string largest = answer(R"({"datakilde":"dtm","x":0.01,"y":7,"z":1})");
  largest.resize(1 << 20, ' ');
  server_.Inject(Fault::WithStatus(200, largest).Once());
  EXPECT_OK(Ask(Row(1)));

  const std::pair<std::string, const char*> kCases[] = {
      {largest + ' ', "kartverket elevation response exceeded 1 MiB"},
      {"<html>", "decode Kartverket elevation response: "},
      {"{}", "used EPSG:0, expected EPSG:25833"},
      {answer(""), "returned 0 points for 1 coordinates"},
      {answer(R"({"x":0.011,"y":7})"), "mismatch at index 0: got (0.011, 7), expected (0, 7)"},
      {answer(R"({"x":0,"y":7,"z":1})"), "no Kartverket elevation coverage"},
  };
  for (const auto& [body, error] : kCases) {
    server_.Inject(Fault::WithStatus(200, body).Once());
    EXPECT_THAT(Ask(Row(1)), FailsWith(error));
  }
}

TEST_F(ClientTest, MissingCoverageNamesThePointInTheWholeList) {
  // Point 52 is the third of the second batch, so an index counted within the batch would read 2.
  service_.SetTerrain([](double x, double) { return x == 52 ? std::nullopt : std::optional(1.0); });
  const auto result = Ask(Row(60));
  ASSERT_THAT(result, FailsWith("no Kartverket elevation coverage at coordinate index 52 (52, 7)"));
  EXPECT_TRUE(result.error().Is(kNoElevationCoverage));
}

TEST_F(ClientTest, AltitudeZonesGoByTheCentreOfTheBounds) {
  service_.SetTerrain([](double x, double) { return x; });
  for (const auto& [height, zone] :
       {std::pair{-5.0, 1}, {149.99, 1}, {150, 2}, {849.99, 8}, {850, 9}, {2400, 9}}) {
    // The bounds are centred on `height`, but the mean of the three vertices is 20 lower, so using
    // the mean would give other zones.
    const geometry::LineString line{{{height - 64, 0}, {height - 60, 0}, {height + 64, 0}}};
    EXPECT_EQ(client_.HoydelagForGeom(line).value(), zone) << height;
  }
  // Longitude 15 is the central meridian of UTM zone 33, where x is 500000, and this terrain
  // returns x as the height.
  EXPECT_EQ(client_.ElevationForGeometry(60, 15).value(), 500000);
}

}  // namespace
}  // namespace ovra::elevation
