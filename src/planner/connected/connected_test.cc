/*
 * Tests the search, connect and disconnect calls against a fake sync server and local databases
 * for the prefix UM. Most tests put registrations on one side, make the call, and then look at the
 * stored features, the answer or the number of search requests. The fixture points the application
 * configuration at the fake server, and tests that touch collections open them first. The last
 * test uses no fixture and runs the calls on an empty state.
 */
#include "planner/connected/connected.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One closed triangle: three corners, with the first repeated at the end.
constexpr char kGeometry[] =
    R"([{"rings": [[[300000, 6700000], [300000, 6700100], [300100, 6700100], [300000, 6700000]]]}])";
constexpr char kTracks[] = "UMSporlogg";
constexpr char kPoints[] = "UMRegistreringerPunkt";

class ConnectedTest : public ::testing::Test {
 protected:
  ConnectedTest() {
    // A copy of the configuration is changed and swapped in, so the object that the state pointed
    // to before is left as it was.
    app_.Update([this](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
    });
  }
  // Both indexes are needed: disconnecting looks up the head id and the parent, and the search for
  // a job's children looks up the parent.
  void OpenAll() {
    for (const std::string_view name : kConnectedFeatureCollections) {
      const auto client = app_.Open("UM" + std::string(name));
      EXPECT_OK(client->db().CreateAttributeIndexForFieldName("_headId"));
      EXPECT_OK(client->db().CreateAttributeIndexForFieldName("_parentGlobalId"));
    }
  }
  // Lets a test prove that an answer came without asking the server, which the answer alone would
  // not show.
  size_t Searches() { return app_.sync().server().RequestCount("POST /connectedfeatures"); }
  ConnectedFeatures Decode(const ByteResult& result) {
    EXPECT_EQ(result.Failure, "");
    return ParseJson<ConnectedFeatures>(result.Bytes).value();
  }
  // Keeps the order of the list, so a comparison checks the sequence as well as the flags. A
  // document with null orders throws here.
  std::vector<std::pair<std::string, bool>> Flags(const ConnectedFeatures& document) {
    std::vector<std::pair<std::string, bool>> flags;
    for (const auto& order : document.orders.value())
      flags.emplace_back(order.globalId, order.connected);
    return flags;
  }

  fixture::PlannerApp app_;
};

// Follows one document through three reloads: a first search, the same geometry again, and a
// changed geometry with another list from the server.
TEST_F(ConnectedTest, ReloadsOnlyForANewGeometryAndKeepsTheUsersChoices) {
  app_.sync().connected().SetSummaries(
      {{"h-1", "Lia", "2019"}, {"h-2", "Berg", "2020"}, {"h-3", "Myr", "2021"}});
  const ByteResult first = ReloadConnectedFeatures(app_.env(), app_.state(), "", kGeometry);
  ConnectedFeatures document = Decode(first);
  ASSERT_EQ(document.orders->size(), 3u);
  EXPECT_EQ(document.geometryHash, geometryHash(kGeometry));
  EXPECT_EQ(document.geometryHash.size(), 64u);
  const ConnectedFeaturesOrder& lia = (*document.orders)[0];
  EXPECT_EQ(lia.title, "Lia");
  EXPECT_EQ(lia.subtitle, "2019");
  EXPECT_EQ(lia.orderType, "purchaseOrder");
  EXPECT_EQ(lia.companyPrefix, "UM");
  EXPECT_EQ(lia.fieldName, "_headId");
  const Value asked =
      ParseJson(app_.sync().server().Requests("POST /connectedfeatures")[0].body).value();
  EXPECT_EQ(asked.Get("companyPrefix").AsText(), "UM");
  EXPECT_EQ(asked.Get("polygons").AsList().size(), 1u);

  // The same geometry: the same bytes, and no request.
  EXPECT_EQ(ReloadConnectedFeatures(app_.env(), app_.state(), first.Bytes, kGeometry).Bytes,
            first.Bytes);
  EXPECT_EQ(Searches(), 1u);

  // The user connected h-1 and h-3; a duplicate h-1 after it does not decide.
  (*document.orders)[0].connected = true;
  (*document.orders)[2].connected = true;
  // This copy is not connected. If the last match decided instead of the first, h-1 would come out
  // false below.
  document.orders->push_back({.globalId = "h-1", .orderType = "purchaseOrder"});
  const std::string existing = ToJson(document).value();
  // The new list turns the order round and leaves out h-3, so the result must follow the server's
  // sequence and drop the choice made for h-3.
  app_.sync().connected().SetSummaries({{"h-2", "Berg", "2020"}, {"h-1", "Lia", "2019"}});
  // One inserted character is enough to change the hash and force a new search.
  const std::string moved = std::string(kGeometry).replace(3, 0, " ");
  const ConnectedFeatures fresh =
      Decode(ReloadConnectedFeatures(app_.env(), app_.state(), existing, moved));
  EXPECT_EQ(Flags(fresh),
            (std::vector<std::pair<std::string, bool>>{{"h-2", false}, {"h-1", true}}));
  EXPECT_EQ(Searches(), 2u);
}

// A reload that fails must give a failure text and not a document with an empty list, which the
// host could store over the user's choices.
TEST_F(ConnectedTest, AFailedSearchKeepsTheDocument) {
  app_.sync().connected().SetSummaries({{"h-1", "Lia", "2019"}});
  const std::string existing =
      ReloadConnectedFeatures(app_.env(), app_.state(), "", kGeometry).Bytes;
  // Must differ from kGeometry: with the same text the hash would match and the failing server
  // would not be asked.
  const std::string other = R"([{"rings": [[[1, 1], [1, 2], [2, 2], [1, 1]]]}])";
  // An error or an answer with an empty body is no empty list of orders.
  app_.sync().connected().Fail(http::TextResponse(500, ""));
  EXPECT_THAT(ReloadConnectedFeatures(app_.env(), app_.state(), existing, other).Failure,
              StartsWith("Søk etter gamle hogster feilet. "));
  // The status is a success here, so it is the test for content that has to stop this answer.
  app_.sync().connected().Fail(http::JsonResponse(200, ""));
  EXPECT_THAT(ReloadConnectedFeatures(app_.env(), app_.state(), existing, other).Failure,
              StartsWith("Søk etter gamle hogster feilet. "));
  app_.sync().connected().Fail(http::JsonResponse(200, "{not json"));
  EXPECT_THAT(ReloadConnectedFeatures(app_.env(), app_.state(), existing, other).Failure,
              StartsWith("Søk etter gamle hogster feilet. "));

  // Broken input from the host: a clear failure, and no request.
  const size_t before = Searches();
  EXPECT_THAT(ReloadConnectedFeatures(app_.env(), app_.state(), "{\"orders\": 7", other).Failure,
              StartsWith("Lesing av eksisterende features feilet. "));
  // An empty text, bytes that are no JSON, and a JSON text cut after 20 characters. They fail in
  // the parser, before the request.
  for (const std::string& geometry :
       {std::string(), std::string("\xff\x01[", 3), std::string(kGeometry, 20)}) {
    EXPECT_THAT(ReloadConnectedFeatures(app_.env(), app_.state(), existing, geometry).Failure,
                StartsWith("Søk etter gamle hogster feilet. "));
  }
  EXPECT_EQ(Searches(), before);
}

// First a job without children, which gives null orders and no request, then one with children in
// two collections, which gives a single box around both.
TEST_F(ConnectedTest, AJobsChildrenGiveTheSearchBox) {
  OpenAll();
  EXPECT_EQ(ReloadSkogkulturOrderConnectedFeatures(app_.env(), app_.state(), "", "job").Bytes,
            R"({"orders":null,"geometryHash":""})");
  EXPECT_EQ(Searches(), 0u);

  // The point and the track together span x from 10 to 40 and y from 5 to 60. The smallest x comes
  // from the point and the largest y from the track, so the checks at the end hold only if both
  // collections are counted.
  app_.Put(kPoints, "p", {{"_parentGlobalId", "job"}}, geometry::Geometry(geometry::Point{10, 20}));
  app_.Put(kTracks, "t", {{"_parentGlobalId", "job"}},
           geometry::Geometry(geometry::MultiLineString{{{{{30, 5}, {40, 60}}}}}));
  app_.sync().connected().SetSummaries({{"h-1", "Lia", "2019"}});
  const ConnectedFeatures document =
      Decode(ReloadSkogkulturOrderConnectedFeatures(app_.env(), app_.state(), "", "job"));
  EXPECT_EQ(document.orders->size(), 1u);
  const Value asked =
      ParseJson(app_.sync().server().Requests("POST /connectedfeatures")[0].body).value();
  const auto polygons =
      ParseJson<geometry::PolygonGeometries>(ToJson(asked.Get("polygons")).value()).value();
  ASSERT_EQ(polygons.size(), 1u);
  // The starting values lie outside the expected ones, so the corners of the box decide both
  // results.
  double min_x = 1e9, max_y = 0;
  for (const auto& p : polygons[0].Rings.at(0)) {
    min_x = std::min(min_x, p[0]);
    max_y = std::max(max_y, p[1]);
  }
  EXPECT_EQ(min_x, 10);
  EXPECT_EQ(max_y, 60);
}

// Two registrations of the order lie in different collections and a third belongs to another
// order. The answer must count 2, and the third must not be stored.
TEST_F(ConnectedTest, ConnectingPullsTheOrdersRegistrationsUnderTheJob) {
  OpenAll();
  app_.sync().Put(kTracks, "spor", {{"_headId", "old"}},
                  geometry::Geometry(geometry::MultiLineString{{{{{1, 1}, {2, 2}}}}}));
  app_.sync().Put(kPoints, "punkt", {{"_headId", "old"}},
                  geometry::Geometry(geometry::Point{3, 4}));
  app_.sync().Put(kPoints, "annen", {{"_headId", "other"}},
                  geometry::Geometry(geometry::Point{5, 6}));
  const StringResult connected = ConnectFeature(app_.env(), app_.state(), "job", "old");
  ASSERT_EQ(connected.Failure, "");
  EXPECT_EQ(connected.Success, "La til 2 kartobjekter");
  // The server's copies have no parent, so this value can only come from the stamping on the way
  // in.
  EXPECT_EQ(app_.Stored(kTracks, "spor", "_parentGlobalId").String(), "job");
  EXPECT_EQ(app_.Stored(kPoints, "punkt", "_parentGlobalId").String(), "job");
  EXPECT_FALSE(app_.Feature(kPoints, "annen").has_value());
}

// Five registrations that differ in one respect each: two match both order and job and are
// forgotten, one belongs to another job, one to another order, and one has a local change.
TEST_F(ConnectedTest, DisconnectingForgetsOnlyTheJobsPushedRegistrations) {
  OpenAll();
  const geometry::Geometry point(geometry::Point{3, 4});
  // Features placed with Put must count as already pushed; otherwise spor and punkt would be
  // spared like endret.
  app_.Put(kTracks, "spor", {{"_headId", "old"}, {"_parentGlobalId", "job"}}, point);
  app_.Put(kPoints, "punkt", {{"_headId", "old"}, {"_parentGlobalId", "job"}}, point);
  app_.Put(kPoints, "andre-jobb", {{"_headId", "old"}, {"_parentGlobalId", "job-2"}}, point);
  app_.Put(kPoints, "egen", {{"_headId", "new"}, {"_parentGlobalId", "job"}}, point);
  app_.Put(kPoints, "endret", {{"_headId", "old"}, {"_parentGlobalId", "job"}}, point);
  // Changed here and not pushed yet: forgetting it would lose the change.
  ASSERT_OK(app_.Open(kPoints)->db().SetValueForKey("endret", "tema", Value("flyttet")));

  const BoolResult disconnected = DisconnectFeature(app_.env(), app_.state(), "job", "old");
  ASSERT_TRUE(disconnected.Success) << disconnected.Failure;
  EXPECT_FALSE(app_.Feature(kTracks, "spor").has_value());
  EXPECT_FALSE(app_.Feature(kPoints, "punkt").has_value());
  EXPECT_TRUE(app_.Feature(kPoints, "andre-jobb").has_value());
  EXPECT_TRUE(app_.Feature(kPoints, "egen").has_value());
  // Reads the changed value and not just the presence of the feature, so a registration that was
  // deleted and fetched anew would not pass.
  EXPECT_EQ(app_.Stored(kPoints, "endret", "tema").String(), "flyttet");
}

TEST_F(ConnectedTest, AnEmptyHeadIdConnectsAndDisconnectsNothing) {
  OpenAll();
  const geometry::Geometry point(geometry::Point{3, 4});
  // Registrations of no order: the job's own here, and others' on the server.
  app_.Put(kPoints, "egen", {{"_headId", ""}, {"_parentGlobalId", "job"}}, point);
  // One registration on the server has an empty head id and the next has none at all; neither may
  // be pulled by a blank order.
  app_.sync().Put(kPoints, "løs", {{"_headId", ""}}, point);
  app_.sync().Put(kTracks, "uten", {},
                  geometry::Geometry(geometry::MultiLineString{{{{{1, 1}, {2, 2}}}}}));
  // A single space must be refused like the empty text, so a comparison with the empty text alone
  // would not do.
  for (const std::string head_id : {"", " "}) {
    EXPECT_NE(ConnectFeature(app_.env(), app_.state(), "job", head_id).Failure, "") << head_id;
    EXPECT_FALSE(DisconnectFeature(app_.env(), app_.state(), "job", head_id).Success) << head_id;
  }
  EXPECT_FALSE(app_.Feature(kPoints, "løs").has_value());
  EXPECT_FALSE(app_.Feature(kTracks, "uten").has_value());
  EXPECT_TRUE(app_.Feature(kPoints, "egen").has_value());
}

// The blank job is refused by all three calls before they reach a database or the server, which
// the request count and the untouched registrations show.
TEST_F(ConnectedTest, AJobOfABlankIdSearchesConnectsAndDisconnectsNothing) {
  OpenAll();
  const geometry::Geometry point(geometry::Point{3, 4});
  // The older order's registrations as the device holds them, under no job.
  app_.Put(kPoints, "egen", {{"_headId", "old"}}, point);
  // An empty parent and a missing one are both tried, since a lookup for a blank id might match
  // either.
  app_.Put(kPoints, "tom", {{"_headId", "old"}, {"_parentGlobalId", ""}}, point);
  app_.sync().Put(kTracks, "spor", {{"_headId", "old"}},
                  geometry::Geometry(geometry::MultiLineString{{{{{1, 1}, {2, 2}}}}}));
  app_.sync().connected().SetSummaries({{"h-1", "Lia", "2019"}});
  const std::string existing = R"({"orders":[],"geometryHash":"x"})";
  for (const std::string job : {"", " "}) {
    EXPECT_NE(
        ReloadSkogkulturOrderConnectedFeatures(app_.env(), app_.state(), existing, job).Failure, "")
        << job;
    EXPECT_NE(ConnectFeature(app_.env(), app_.state(), job, "old").Failure, "") << job;
    EXPECT_FALSE(DisconnectFeature(app_.env(), app_.state(), job, "old").Success) << job;
  }
  EXPECT_EQ(Searches(), 0u);
  EXPECT_FALSE(app_.Feature(kTracks, "spor").has_value());
  EXPECT_TRUE(app_.Feature(kPoints, "egen").has_value());
  EXPECT_TRUE(app_.Feature(kPoints, "tom").has_value());
}

// Sporlogg comes first in the list and is open, while RegistreringerPunkt comes second and is not.
// The error names the second, and the track pulled before it stays stored under the job.
TEST_F(ConnectedTest, ConnectingStopsAtAMissingCollection) {
  const auto tracks = app_.Open(kTracks);
  ASSERT_OK(tracks->db().CreateAttributeIndexForFieldName("_headId"));
  app_.sync().Put(kTracks, "spor", {{"_headId", "old"}},
                  geometry::Geometry(geometry::MultiLineString{{{{{1, 1}, {2, 2}}}}}));
  const StringResult connected = ConnectFeature(app_.env(), app_.state(), "job", "old");
  EXPECT_EQ(connected.Failure, "db for 'UMRegistreringerPunkt' not found");
  EXPECT_EQ(app_.Stored(kTracks, "spor", "_parentGlobalId").String(), "job");
  // Disconnecting gets past Sporlogg and stops at the same collection.
  EXPECT_THAT(DisconnectFeature(app_.env(), app_.state(), "job", "old").Failure,
              HasSubstr("db for 'UMRegistreringerPunkt' not found"));
}

// Each call must answer a failure text instead of dereferencing what the state lacks. The ids are
// not blank, so the three later calls get as far as the test for databases, and they fail before
// an event is raised.
TEST(ConnectedEmptyStateTest, FailsClearly) {
  PlannerEnv env(nullptr);
  const auto empty = std::make_shared<PlannerState>();
  EXPECT_THAT(ReloadConnectedFeatures(env, empty, "", kGeometry).Failure,
              StartsWith("Søk etter gamle hogster feilet. "));
  EXPECT_EQ(ReloadSkogkulturOrderConnectedFeatures(env, empty, "", "job").Failure,
            "no sync databases");
  EXPECT_EQ(ConnectFeature(env, empty, "job", "old").Failure, "no sync databases");
  EXPECT_EQ(DisconnectFeature(env, empty, "job", "old").Failure, "no sync databases");
}

}  // namespace
}  // namespace ovra::planner
