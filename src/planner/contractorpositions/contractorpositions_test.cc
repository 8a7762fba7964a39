/*
 * Checks contractor positions at three levels: the layer that an order's map gets, the rule for a
 * single position, and the filter on the feature server's answers. The fixtures build on each
 * other: the first sets up a planner with orders and a trade client, and the one derived from it
 * starts the feature server and reads its answers over HTTP. Cases change the set-up by replacing
 * the state's configuration and then calling with the current state. Ages are measured against the
 * fixture's clock or a time passed in, so no case waits for real time to pass.
 */
#include "planner/contractorpositions/contractorpositions.h"

#include <gmock/gmock.h>

#include "base/http/loopback.h"
#include "base/http/url.h"
#include "base/value/json.h"
#include "devadav/joblayer/rewriter.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/proxy/proxy.h"

namespace ovra::planner {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// What ties this collection to contractor positions is the app feature that the configuration
// gives it, not its name; the set-ups below therefore set both.
constexpr char kPositions[] = "UMEntreprenorPosisjon";
constexpr char kSharingOn[] =
    R"([{"feature": "contractorPositionPlannerSharing", "enabled": true}])";

// Ulvmark's planner with an orders collection, the in-memory trade client, and the sharing on for
// the collection of positions.
class ContractorPositionsTest : public ::testing::Test {
 protected:
  // Configure copies the configuration that the state holds, so the app must have one before it is
  // called.
  ContractorPositionsTest() {
    fixture::UseOrders(app_);
    app_.Update([&](PlannerState& state) { state.sdClient = client_; });
    Configure(kSharingOn, true);
  }

  // The organisation's feature switches, as JSON, and whether it has a collection of positions.
  void Configure(std::string_view switches, bool with_positions) {
    // The switches are parsed into a message of their own, and only that field is carried over, so
    // the rest of the organisation's configuration stays as the fixture made it.
    const auto parsed =
        ParseJson<pb::Config>(Sprintf(R"({"featureSwitches": %s})", switches)).value();
    app_.Update([&](PlannerState& state) {
      // The edit is made on a copy: a state snapshot or a rewriter may still share the old
      // configuration, and must not see it change.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      *config->mutable_featureswitches() = parsed.featureswitches();
      auto* collections = config->mutable_sync()->mutable_collections();
      // Runs backwards because a deletion moves the later entries down by one, and a forward loop
      // would skip the entry after it. Deleting before adding also keeps repeated calls from
      // piling up collections of the same name.
      for (int i = collections->size() - 1; i >= 0; --i) {
        if (collections->Get(i).name() == kPositions) collections->DeleteSubrange(i, 1);
      }
      if (with_positions) {
        pb::ConfigSyncCollection* positions = collections->Add();
        positions->set_name(kPositions);
        positions->set_appfeature("ContractorPoints");
      }
      state.orgConfig = std::move(config);
    });
  }

  // Opens the database that a sync filter for positions needs. The case that leaves this call out
  // sees the filter fail.
  syncdbs::SyncClientDatabasePtr OpenPositions() {
    return app_.app().Open(kPositions,
                           {{"_serviceOrderId"}, {"visibleForPlanner_Boolean"}, {"type"}});
  }

  // The position layers that the order's map gets, each as "name alias: expression".
  std::vector<std::string> PositionLayers(std::string_view head_id) {
    // The map starts with another layer, so the loop from index 1 sees what was added after it. A
    // position layer put in front would push that other layer to index 1 and fail the
    // expectations.
    pb::PBMapViewModel map;
    map.add_featurelayers()->set_name("UMTommerdrift");
    considerAddingContractorPositionLayer(app_.env(), app_.state(), &map, head_id);
    std::vector<std::string> added;
    for (int i = 1; i < map.featurelayers_size(); ++i) {
      const pb::PBMapViewModelLayer& layer = map.featurelayers(i);
      added.push_back(
          Sprintf("%s %s: %s", layer.name(), layer.alias(), layer.definitionexpression()));
    }
    return added;
  }

  fixture::PlannerApp app_;
  // The state shares this client, so a test can still change its bundles and failures after the
  // set-up.
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

// The order is stored with its service order, so the expected expression can be traced from "abc"
// in the feature to 'abc' in the layer.
TEST_F(ContractorPositionsTest, TheOrderMapGetsItsServiceOrdersPositionsWhileSharingIsOn) {
  OpenPositions();
  app_.Put(fixture::kOrders, "h1", {{"_serviceOrderId", "abc"}});
  const std::string layer =
      "UMEntreprenorPosisjon Entreprenørposisjon: "
      "_serviceOrderId='abc' AND visibleForPlanner_Boolean=1";
  // Each case differs from the first in its switches or in the collection. A switch entry without
  // "enabled" counts as off, and of two entries for the same feature the earlier one wins.
  const struct {
    const char* name;
    const char* switches;
    bool with_positions;
    bool shown;
  } kCases[] = {
      {"on", kSharingOn, true, true},
      {"switched off", R"([{"feature": "contractorPositionPlannerSharing"}])", true, false},
      {"no switch", R"([{"feature": "other", "enabled": true}])", true, false},
      {"the first switch decides",
       R"([{"feature": "contractorPositionPlannerSharing", "enabled": false},
           {"feature": "contractorPositionPlannerSharing", "enabled": true}])",
       true, false},
      {"no collection of positions", kSharingOn, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Configure(c.switches, c.with_positions);
    if (c.shown) {
      EXPECT_THAT(PositionLayers("h1"), ElementsAre(layer));
    } else {
      EXPECT_THAT(PositionLayers("h1"), IsEmpty());
    }
  }
  // The last case took the collection away. It is put back so that the empty id alone explains the
  // missing layer below.
  Configure(kSharingOn, true);
  EXPECT_THAT(PositionLayers(""), IsEmpty());
  // A null map has nothing to assert on; the call just has to return.
  considerAddingContractorPositionLayer(app_.env(), app_.state(), nullptr, "h1");

  // The layer is served by the local feature server, and its service order is synced.
  pb::PBMapViewModel map;
  considerAddingContractorPositionLayer(app_.env(), app_.state(), &map, "h1");
  ASSERT_EQ(map.featurelayers_size(), 1);
  EXPECT_THAT(
      map.featurelayers(0).url(),
      AllOf(StartsWith(Sprintf("http://localhost:%d/", app_.state()->featureServer->Port())),
            EndsWith(Sprintf("/%s", kPositions))));
  // The layer has been asked for more than once by now, and the filter still holds a single entry:
  // adding the same service order again must not repeat it.
  const pb::PBSyncInputFilter filter = OpenPositions()->GetSyncFilter().value();
  ASSERT_EQ(filter.attributequeryfilter_size(), 1);
  EXPECT_EQ(filter.attributequeryfilter(0).key(), "_serviceOrderId");
  EXPECT_EQ(filter.attributequeryfilter(0).stringval(), "abc");
}

// Neither order is stored, so the ids come from the client's bundles. An empty id there and a
// failing client both leave the map without the layer, but they are logged differently.
TEST_F(ContractorPositionsTest, WithoutAStoredOrderTheTradeClientNamesTheServiceOrder) {
  OpenPositions();
  model::OrderNumBundle quoted;
  quoted.ServiceOrderID = "so'1";
  client_->PutBundle("h2", quoted);
  model::OrderNumBundle none;
  client_->PutBundle("h3", none);
  fixture::LogCapture log;

  // A quote in the id cannot end the literal.
  EXPECT_THAT(PositionLayers("h2"),
              ElementsAre("UMEntreprenorPosisjon Entreprenørposisjon: "
                          "_serviceOrderId='so''1' AND visibleForPlanner_Boolean=1"));
  EXPECT_THAT(PositionLayers("h3"), IsEmpty());
  EXPECT_THAT(log.Text(), HasSubstr("No service order id for contractor positions on h3"));
  // The same order had its layer a moment ago. That it gets none now shows that the id is asked
  // for anew and not remembered from the earlier call.
  client_->Fail("GetServiceOrderIdForHeadID", Errorf("trade system down"));
  EXPECT_THAT(PositionLayers("h2"), IsEmpty());
  EXPECT_THAT(log.Text(), HasSubstr("Unable to resolve contractor position service order id for "
                                    "h2: trade system down"));
}

TEST_F(ContractorPositionsTest, AFailedSyncFilterStillAddsTheLayer) {
  app_.Put(fixture::kOrders, "h1", {{"_serviceOrderId", "abc"}});
  fixture::LogCapture log;
  // The collection of positions has no database here.
  EXPECT_EQ(PositionLayers("h1").size(), 1U);
  EXPECT_THAT(log.Text(), HasSubstr("Unable to add contractor position sync filter for abc"));
}

// Numbers and texts have separate rules: 1.5 is not cut down to 1, the text "yes" is no more true
// than "2", and a list is false even when its one element is "1".
TEST(ContractorPositions, WhatCountsAsTrue) {
  const struct {
    Value value;
    bool truthy;
  } kCases[] = {
      {"1", true},      {"true", true},
      {"TRUE", true},   {"yes", false},
      {"2", false},     {"", false},
      {1, true},        {2, false},
      {1.0, true},      {1.5, false},
      {true, true},     {false, false},
      {Value(), false}, {TextList{"1"}, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(contractorPositionAttributeTruthy(&c.value), c.truthy) << c.value.String();
  }
  EXPECT_FALSE(contractorPositionAttributeTruthy(nullptr));
}

TEST(ContractorPositions, OnlyQueriesOfThePositionCollectionAreRewritten) {
  auto config = std::make_shared<pb::Config>();
  pb::ConfigSyncCollection* positions = config->mutable_sync()->add_collections();
  positions->set_name(kPositions);
  positions->set_appfeature("ContractorPoints");
  // The rewriter gets no sync databases, since it chooses a request by its URL alone and needs
  // their clock only for judging positions.
  const ContractorPositionRewriter rewriter(config, nullptr);
  // "UMEntreprenorPosisjonGammel" begins with the collection's name, so it tells a comparison of
  // whole path segments from one of prefixes. The last segment matters too: "applyEdits" and a
  // bare collection are left alone.
  const struct {
    const char* url;
    bool rewritten;
  } kCases[] = {
      {"/UMEntreprenorPosisjon/FeatureServer/0/query?f=json", true},
      {"/UMEntreprenorPosisjon/query", true},
      {"/UMEntreprenorPosisjon/query/", true},
      // The server takes no segment before the collection for a host, nor an escape for text.
      {"//UMEntreprenorPosisjon/FeatureServer/0/query", true},
      {"///UMEntreprenorPosisjon/query?f=json", true},
      {"/UMEntreprenorPosisjon%2FFeatureServer%2F0%2Fquery", true},
      {"/UMEntreprenorPosisjon/FeatureServer/0/applyEdits", false},
      {"/UMEntreprenorPosisjon?f=json", false},
      {"/UMNotat/FeatureServer/0/query", false},
      {"/UMEntreprenorPosisjonGammel/query", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    const std::optional<std::string> key = rewriter.ShouldRewriteQueryResponse({.url = c.url});
    EXPECT_EQ(key.has_value(), c.rewritten) << c.url;
    if (key) EXPECT_EQ(*key, kPositions);
  }
  EXPECT_FALSE(ContractorPositionRewriter(nullptr, nullptr)
                   .ShouldRewriteQueryResponse({.url = "/UMEntreprenorPosisjon/query"}));
}

// The feature server of the core, with the job layer's rewriter, answering over HTTP.
class PositionAnswersTest : public ContractorPositionsTest {
 protected:
  // The job, both include fields and the job layer's rewriter are in place before the server
  // starts to answer.
  PositionAnswersTest() {
    app_.app().Put(fixture::kJobs, "job",
                   {{"_type", "Standard"},
                    {"_job_nrs", "UM1001 (Planting)"},
                    {"_workTeamOrgNumPL", "999999999"},
                    {"orderPrioNumPL", 3}},
                   fixture::kInsideStand);
    app_.app().Open("UMSluttrapport");
    joblayer::InstallRewriter(app_.app(), app_.app().env().login()->SyncDbs, server());
    server().AddIncludeFields(fixture::kJobs, joblayer::raravadadedIncludeFields());
    // Shown tells positions apart by this attribute. The attributes that the filter reads are not
    // asked for here, because the test checks that installing the filter brings them in.
    server().AddIncludeField(kPositions, "_globalId");
    EXPECT_OK(server().Start());
  }
  // Runs before the base class destroys app_, so the server stops while the planner it answers
  // from still exists.
  ~PositionAnswersTest() override { server().Stop(); }

  ags::FeatureServer& server() { return *app_.state()->featureServer; }

  // A position next to the job, dated `age` ago by the core's clock.
  void PutPosition(std::string_view id, Value visible, std::string_view type, Duration age) {
    // The date is stored as seconds since the epoch with a fraction: an age of 10 minutes gives
    // the clock's time less 600.
    const Time at = app_.app().clock().Now() - age;
    app_.app().Put(
        kPositions, id,
        {{"_type", "Standard"},
         {"_serviceOrderId", "abc"},
         {"visibleForPlanner_Boolean", std::move(visible)},
         {"type", std::string(type)},
         {"_modified_Date", std::chrono::duration<double>(at.time_since_epoch()).count()}},
        fixture::kInsideStand);
  }

  // The target begins with "/".
  std::string Body(std::string_view target) {
    const std::string url = http::LoopbackOrigin(server().Port()) + std::string(target);
    return fixture::LoopbackClient()->Do({.url = url}).value().body;
  }
  std::string Jobs(std::string_view slashes = "/") {
    return Body(Sprintf("%s%s/query?geometry=%s", slashes, fixture::kJobs,
                        http::QueryEscape(R"({"x":300050,"y":6700050})")));
  }
  // The positions that the server answers at a path that begins with `slashes`.
  TextList Shown(std::string_view slashes = "/") {
    // Asks for the five ids by name, so an id that is missing from the answer was taken out by the
    // filter. The list is escaped because "not shared" holds a space.
    TextList ids;
    for (const Value& feature :
         ParseJson(Body(Sprintf("%s%s/FeatureServer/0/query?objectIds=%s", slashes, kPositions,
                                http::QueryEscape("fresh,stale,hidden,not shared,untyped"))))
             .value()
             .Get("features")
             .AsList()) {
      ids.push_back(feature.Get("attributes").Get("_globalId").AsText());
    }
    return ids;
  }
};

TEST_F(PositionAnswersTest, OnlyFreshSharedPositionsAreAnsweredBesideTheJobLayer) {
  OpenPositions();
  using std::chrono::minutes;
  // Each of the next three positions after "fresh" breaks one rule: 20 minutes is past the limit
  // of 15, "USYNLIG" marks a hidden type, and "2" is not a true value. An empty type hides
  // nothing, so "untyped" stays.
  PutPosition("fresh", "TRUE", "Lassbærer", minutes(10));
  PutPosition("stale", "TRUE", "Lassbærer", minutes(20));
  PutPosition("hidden", "TRUE", "Lassbærer USYNLIG", minutes(10));
  PutPosition("not shared", "2", "Lassbærer", minutes(10));
  PutPosition("untyped", "1", "", minutes(1));
  const std::string jobs = Jobs();
  // Without this the later comparisons could pass on answers that the job layer never touched.
  ASSERT_THAT(jobs, HasSubstr("_render_key"));
  EXPECT_THAT(Shown(), UnorderedElementsAre("fresh", "stale", "hidden", "not shared", "untyped"));

  // A set-up installs the filter, and has the server answer the attributes that it reads. Each
  // path that the server answers as the positions' query is filtered.
  InstallContractorPositionRewriter(app_.env(), app_.state());
  for (const char* slashes : {"/", "//", "///"}) {
    EXPECT_THAT(Shown(slashes), UnorderedElementsAre("fresh", "untyped")) << slashes;
  }
  // "fresh" is now 10 + 6 = 16 minutes old and drops out, while "untyped" is 7. The age is judged
  // when the server answers, not when the filter is installed.
  app_.app().clock().Advance(minutes(6));
  EXPECT_THAT(Shown("//"), ElementsAre("untyped"));

  // The job layer keeps its place and its answers, at each of those paths too.
  for (const char* slashes : {"/", "//", "///"}) EXPECT_EQ(Jobs(slashes), jobs) << slashes;
  EXPECT_NE(std::dynamic_pointer_cast<const joblayer::raravadadedMapRewriter>(
                server().ResponseRewriter()),
            nullptr);

  // A later set-up without a configuration takes the filter away.
  app_.Update([](PlannerState& state) { state.orgConfig = nullptr; });
  // All five are back, also those that were filtered a moment ago, so the filter only changed
  // answers and not the stored positions.
  InstallContractorPositionRewriter(app_.env(), app_.state());
  EXPECT_EQ(Shown().size(), 5U);
}

// The limit is 15 * 60 = 900 seconds and is itself too old: 899 is shown and 900 is not. A date
// given as text, zero, negative or missing hides the position. The huge date lies in the future
// and must not overflow on its way to a time. The features carry no type at all, which does not
// hide them.
TEST(ContractorPositions, APositionNeedsAPositiveNumericTime) {
  const Time now = oqtime::FromUnix(1'715'947'200);
  const auto position = [](Value modified) {
    return model::PointFeature{.Attributes = {{"visibleForPlanner_Boolean", true},
                                              {"_modified_Date", std::move(modified)}}};
  };
  const struct {
    Value modified;
    bool shown;
  } kCases[] = {
      {int64_t{1'715'947'200 - 60}, true},
      {1'715'947'200.0 - 899, true},
      {int64_t{1'715'947'200 - 900}, false},
      {"1715947100", false},
      {0, false},
      {-5.0, false},
      {1e300, true},
      {Value(), false},
  };
  for (const auto& c : kCases) {
    const model::PointFeature feature = position(c.modified);
    EXPECT_EQ(contractorPositionVisibleForPlanner(&feature, now), c.shown) << c.modified.String();
  }
  EXPECT_FALSE(contractorPositionVisibleForPlanner(nullptr, now));
}

}  // namespace
}  // namespace ovra::planner
