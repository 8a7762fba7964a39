/*
 * Runs SetUpPlanner against a fixture application core and checks what the planner's state holds
 * afterwards. The fixture's config server is first given the organisation and app configuration
 * files, then a PlannerSetup is built from a snapshot of the core and a reader of the organisation
 * number. The cases go through a full set-up, a change of organisation, two set-ups at once, a
 * missing organisation or login, failures half-way and the production file names. State is read
 * only after a set-up has returned, because a set-up replaces what was there.
 */
#include "planner/planner/setup.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "auth/session/auth.h"
#include "base/cache/values.h"
#include "org/companies/registry.h"
#include "planner/planner/client_id.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The planner is built from the config client of `app_`, so `app_` must stay declared before
// `planner_`.
class SetupTest : public ::testing::Test {
 protected:
  SetupTest() {
    // The collection "NotSynced" is in the file only to be replaced: a state that still showed it
    // would have taken the file's list instead of the core's.
    app_.servers().config().Put(OrgFile(companies::Ulvmark()), R"({"name": "Ulvmark planner",
        "sync": {"collections": [{"name": "NotSynced"}]}})");
    app_.servers().config().Put(OrgFile(companies::Elvheim()), R"({"name": "Elvheim planner"})");
    app_.servers().config().Put("planner-beta.json", R"({"name": "Planner", "pdfGenerator": "p"})");
  }

  // Names the file as a core outside production asks for it, with the "-beta" suffix.
  static std::string OrgFile(const companies::Company& company) {
    return "planner-" + company.configname() + "-beta.json";
  }

  // The snapshot is taken at the call, so a test that logs out must call this again to see the
  // change. The number is captured by value, since the reader runs after the argument is gone.
  PlannerSetup For(std::string org_num) const {
    return {.events = sink_, .app = app_.snapshot(), .currentOrgNum = [org_num] {
              return Result<std::string>(org_num);
            }};
  }

  fixture::App app_{{.app_name = "Zedavudav"}};
  const std::shared_ptr<Planner> planner_ =
      Planner::NewPlannerForZedaVudav(app_.env().configClient).value();
  const std::shared_ptr<fixture::EventLog> sink_ = std::make_shared<fixture::EventLog>();
};

TEST_F(SetupTest, GivesThePlannerTheCoreAndTheOrganisationsConfiguration) {
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Ulvmark().orgnum())));
  const PlannerStatePtr state = planner_->state();
  const appstate::LoginPtr login = app_.env().login();
  EXPECT_EQ(state->callbacks, sink_);
  EXPECT_EQ(state->syncDbs, login->SyncDbs);
  EXPECT_EQ(state->featureServer, login->FeatureServer);
  EXPECT_EQ(state->syncServer, login->syncServer);
  EXPECT_EQ(state->cacheServer, app_.snapshot().CacheServer());
  EXPECT_EQ(state->Auth, app_.env().Auth);
  EXPECT_EQ(state->workingDir, app_.env().WorkingDir);
  EXPECT_EQ(state->orgNum, companies::Ulvmark().orgnum());
  // The release names the trade system's environment as the trade system does.
  EXPECT_EQ(state->release.String(), "App planner, flavour dev, sdEnv stg.");

  // The pattern must match the whole id: a phone number, five letters or digits and the
  // environment, here "stg" without the dot that the release shows.
  EXPECT_THAT(state->clientId, MatchesRegex("\\+4790000001_[A-Za-z0-9]{5}_stg"));
  // The id is also kept in the core's store, and the two must agree.
  EXPECT_EQ(cache::StringFromCacheDefaultEmpty(app_.store(), kClientIdKey).value(),
            state->clientId);

  // An assertion rather than an expectation, because the lines below dereference the pointer.
  ASSERT_NE(state->orgConfig, nullptr);
  EXPECT_EQ(state->orgConfig->name(), "Ulvmark planner");
  // The collections are those that the core syncs, not those of the file.
  ASSERT_EQ(state->orgConfig->sync().collections_size(), login->SyncConfig.size());
  // Reading index 0 relies on the fixture's login syncing at least one collection.
  EXPECT_EQ(state->orgConfig->sync().collections(0).name(), login->SyncConfig.Get(0).name());
  ASSERT_NE(state->appConfig, nullptr);
  EXPECT_EQ(state->appConfig->Name, "Planner");

  // Sends an event through the planner to show that it reaches the host's sink, beyond the pointer
  // being equal.
  planner_->events()->messageToUser("Plan", "klar");
  EXPECT_EQ(sink_->Take().at(0).usermessage().message(), "klar");
}

// The e-mail is no part of PlannerSetup, so it must survive both the first set-up and the change
// of organisation.
TEST_F(SetupTest, KeepsWhatTheEmbeddingCodeSet) {
  planner_->Update([](PlannerState& s) { s.email = "kari@ulvmark.no"; });
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Ulvmark().orgnum())));
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Elvheim().orgnum())));
  EXPECT_EQ(planner_->state()->email, "kari@ulvmark.no");
  EXPECT_EQ(planner_->GetOrgConfig()->name(), "Elvheim planner");
}

// Two threads set up one planner for different organisations. The reader of the organisation
// number runs under the set-up lock, so counting how many readers run at once shows whether the
// lock holds.
TEST_F(SetupTest, SetUpsForTwoOrganisationsDoNotInterleave) {
  std::atomic<int> inside = 0;
  std::atomic<int> most_inside = 0;
  // Builds a reader for one number. The counters are captured by reference and outlive the
  // threads, which end in the inner block below.
  const auto slow_reader = [&](std::string org_num) {
    return [&, org_num] {
      const int now = ++inside;
      most_inside = std::max(most_inside.load(), now);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // Room for the other one.
      --inside;
      return Result<std::string>(org_num);
    };
  };
  PlannerSetup ulvmark = For(companies::Ulvmark().orgnum());
  ulvmark.currentOrgNum = slow_reader(companies::Ulvmark().orgnum());
  PlannerSetup elvheim = For(companies::Elvheim().orgnum());
  elvheim.currentOrgNum = slow_reader(companies::Elvheim().orgnum());
  {
    // The jthreads join at the end of this block, so the checks after it see both set-ups
    // finished.
    std::jthread first([&] { EXPECT_TRUE(SetUpPlanner(*planner_, ulvmark)); });
    std::jthread second([&] { EXPECT_TRUE(SetUpPlanner(*planner_, elvheim)); });
  }
  EXPECT_EQ(most_inside.load(), 1);
  const PlannerStatePtr state = planner_->state();
  ASSERT_NE(state->orgConfig, nullptr);
  // Either thread may come last, so the test accepts both organisations but demands that number
  // and configuration belong to the same one.
  EXPECT_EQ(state->orgConfig->name(),
            state->orgNum == companies::Ulvmark().orgnum() ? "Ulvmark planner" : "Elvheim planner");
}

// An empty number means that no organisation is chosen. The login still counts, so the client id
// and the app configuration are filled in.
TEST_F(SetupTest, WithoutAnOrganisationReadsOnlyTheAppConfiguration) {
  const fixture::LogCapture log;
  ASSERT_OK(SetUpPlanner(*planner_, For("")));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG Cannot set up planner, no orgNum"));
  EXPECT_EQ(planner_->GetOrgConfig(), nullptr);
  ASSERT_NE(planner_->state()->appConfig, nullptr);
  EXPECT_FALSE(planner_->state()->clientId.empty());
}

TEST_F(SetupTest, NobodyLoggedInIsNoError) {
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Ulvmark().orgnum())));
  ASSERT_OK(app_.env().Auth->Logout());
  // Starts after the first set-up and the logout, so the text searched below comes from the second
  // set-up.
  const fixture::LogCapture log;
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Ulvmark().orgnum())));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG PBGetMe not ready: "));
  // What belonged to the login is gone; the services of the core are there.
  const PlannerStatePtr state = planner_->state();
  EXPECT_EQ(state->orgConfig, nullptr);
  EXPECT_EQ(state->clientId, "");
  EXPECT_EQ(state->orgNum, "");
  EXPECT_EQ(state->syncDbs, app_.env().login()->SyncDbs);
  EXPECT_EQ(state->callbacks, sink_);

  // An empty setup has no core, no reader and no sink: the core's services are dropped, while the
  // sink stays.
  ASSERT_OK(SetUpPlanner(*planner_, {}));
  EXPECT_EQ(planner_->state()->syncDbs, nullptr);
  EXPECT_EQ(planner_->state()->callbacks, sink_);  // Kept without a new sink.
}

// Starts from a complete set-up for Ulvmark, so a null configuration after a failure shows that
// the old one was dropped and not merely never loaded.
TEST_F(SetupTest, AFailureEndsItWithoutTheEarlierOrganisationsConfiguration) {
  ASSERT_OK(SetUpPlanner(*planner_, For(companies::Ulvmark().orgnum())));

  PlannerSetup unreadable = For("");
  // Fails before any number is known, and the reader's own error text must reach the caller.
  unreadable.currentOrgNum = [] { return Result<std::string>(Error("no organisation store")); };
  EXPECT_THAT(SetUpPlanner(*planner_, unreadable), FailsWith("no organisation store"));
  EXPECT_EQ(planner_->GetOrgConfig(), nullptr);

  // No file for an organisation that the registry does not list.
  EXPECT_THAT(SetUpPlanner(*planner_, For("999999999")), FailsWith("planner-default-beta.json"));
  EXPECT_EQ(planner_->GetOrgConfig(), nullptr);
  // The number is already in the state when its file can't be read, so a failed set-up leaves a
  // number without a configuration.
  EXPECT_EQ(planner_->state()->orgNum, "999999999");
  // Here the error names the organisation number, not a file.
  EXPECT_THAT(SetUpPlanner(*planner_, For("100000013")),
              FailsWith("missing planner config file for 100000013"));
}

// Uses an app of its own, because production is chosen when the fixture is constructed. The files
// are put under names without "-beta", so finding them proves the suffix is gone.
TEST(Setup, ProductionReadsTheFilesWithoutSuffix) {
  fixture::App app(
      {.app_name = "Zedavudav", .config = [](appdoc::Config& config) { config.Prod = true; }});
  app.servers().config().Put("planner-" + companies::Ulvmark().configname() + ".json",
                             R"({"name": "Ulvmark"})");
  app.servers().config().Put("planner.json", R"({"name": "Planner"})");
  const auto planner = Planner::NewPlannerForZedaVudav(app.env().configClient).value();
  ASSERT_OK(SetUpPlanner(*planner, {.app = app.snapshot(), .currentOrgNum = [] {
                                      return Result<std::string>(companies::Ulvmark().orgnum());
                                    }}));
  const PlannerStatePtr state = planner->state();
  EXPECT_EQ(state->orgConfig->name(), "Ulvmark");
  EXPECT_EQ(state->appConfig->Name, "Planner");
  EXPECT_EQ(state->release.String(), "App planner, flavour , sdEnv ");
  // With an empty environment the id keeps its last underscore and ends there.
  EXPECT_THAT(state->clientId, MatchesRegex("\\+4790000001_[A-Za-z0-9]{5}_"));
}

// No files are put on the server and no organisation is chosen, which leaves the app configuration
// as the file whose absence ends the set-up.
TEST(Setup, FailsWithoutThePlannersAppConfiguration) {
  const fixture::App app({.app_name = "Zedavudav"});
  const auto planner = Planner::NewPlannerForZedaVudav(app.env().configClient).value();
  EXPECT_THAT(SetUpPlanner(*planner, {.app = app.snapshot(),
                                      .currentOrgNum = [] { return Result<std::string>(""); }}),
              FailsWith("planner-beta.json"));
  EXPECT_EQ(planner->state()->appConfig, nullptr);
  // The release is filled in before the app configuration is read, so it is there despite the
  // failure.
  EXPECT_EQ(planner->state()->release.App, "planner");
}

}  // namespace
}  // namespace ovra::planner
