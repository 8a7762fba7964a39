#include "zedavudav/organisation/organisation.h"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/file/file.h"
#include "devadav/account/account.h"
#include "devadav/core/process.h"
#include "devadav/setup/admin_org.h"
#include "org/companies/registry.h"
#include "org/syncconfig/built_in.h"
#include "sync/jobs/sync_filter.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::adminorg {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

const std::string kUlvmark = fixture::kOwnerOrgNum;
const std::string kTarnvald = companies::Tarnvald().orgnum();

// The admin app's core over the stand-ins. Kari belongs to Ulvmark and Tarnvald, and logs in to
// both; the host then chooses one of them.
class AdminTest : public testing::Test {
 protected:
  AdminTest() {
    servers_.storage();
    servers_.config().ServeOnlyTheClient(true);
    servers_.auth().AddOrganisation(kTarnvald, "Tarnvald");
    servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums.push_back(kTarnvald);
    for (const std::string& org_num : {kUlvmark, kTarnvald}) {
      servers_.PublishLayers(
          syncconfig::HardCodedSyncConfig(syncconfig::kAdminAppName, true, std::vector{org_num})
              ->Build(std::vector{companies::PrefixForOrgNum(org_num)})
              .collections);
    }
    hooks_.forgetPrevious = [this] { ++forgotten_; };
    hooks_.setupPlanner = [this](const std::string& org_num) -> Status {
      planned_.push_back(org_num);
      if (org_num == refused_by_planner_) return Error("planner: no set-up for this organisation");
      return {};
    };
  }

  Status Restart() {
    core_.reset();
    appcore::StartOptions options{
        .DataFolder = dir_.path(),
        .Config = config_,
        .isTestBuild = true,
        .syncFilter =
            [](auto&, const auto&) {
              return std::make_shared<jobsync::SyncFilter>(std::set<std::string>(),
                                                           jobsync::AllowAll);
            },
        .configClient = appcore::NewConfigClient(http::SplitUrl(servers_.config().url())).value(),
        .clock = &clock_};
    ASSIGN_OR_RETURN(core_, appcore::InitAndStart(std::move(options)));
    core_->SetCallbacks(events_);
    return {};
  }

  pb::ValidateActivationResponse LogIn(int64_t wrong_by = 0) {
    pb::RequestActivationRequest asked;
    asked.set_phonenumber(fixture::kOwner);
    EXPECT_TRUE(RequestActivationCode(core_->snapshot(), asked).success());
    pb::ValidateActivationRequest given;
    given.set_phonenumber(fixture::kOwner);
    given.set_code(servers_.auth().LastCode(fixture::kOwner) + wrong_by);
    return ValidateActivationCode(*core_, hooks_, given);
  }

  void StartLoggedIn() {
    ASSERT_OK(Restart());
    ASSERT_TRUE(LogIn().success());
    events_->Take();
  }

  svc::EmptyResponse Choose(const std::string& org_num) {
    svc::SetCurrentZedaVudavOrganisationRequest request;
    request.set_orgnum(org_num);
    request.set_orgname("chosen");
    return SetCurrentZedaVudavOrganisation(*core_, hooks_, request);
  }

  std::optional<std::string> Stored() const {
    return getCurrentZedaVudavOrgNum(core_->snapshot()).value();
  }

  std::vector<std::string> SetUpFor() const { return core_->snapshot().login().OrgNums; }

  size_t TakeLoggedInEvents() {
    return std::ranges::count_if(events_->Take(), &pb::PBCallback::has_loggedincallback);
  }

  FakeClock clock_;
  fixture::AppServers servers_{clock_};
  const fixture::TempDir dir_;
  appdoc::Config config_ = servers_.AppConfig(syncconfig::kAdminAppName);
  const std::shared_ptr<fixture::EventLog> events_ = std::make_shared<fixture::EventLog>();
  std::unique_ptr<appcore::Devadav> core_;

  SwitchHooks hooks_;
  int forgotten_ = 0;
  std::vector<std::string> planned_;
  std::string refused_by_planner_;
};

TEST_F(AdminTest, LogsInWithTheCodeAndAnswersTheUser) {
  ASSERT_OK(Restart());
  EXPECT_THAT(GetUser(core_->snapshot()), FailsWith("ikke logget inn"));
  EXPECT_TRUE(LogIn(/*wrong_by=*/1).invalidcode());
  EXPECT_FALSE(core_->auth().IsLoggedIn());

  const pb::ValidateActivationResponse valid = LogIn();
  EXPECT_TRUE(valid.success());
  EXPECT_FALSE(valid.missingorg());
  ASSERT_OK_AND_ASSIGN(const svc::User user, GetUser(core_->snapshot()));
  EXPECT_EQ(user.mobilenumber(), fixture::kOwner);
  EXPECT_EQ(user.firstname(), "Kari");
  EXPECT_EQ(user.lastname(), "Nordmann");
  EXPECT_EQ(user.email(), "kari@ulvmark.invalid");
  EXPECT_NE(user.id(), 0);
  EXPECT_THAT(user.isadminfororgnums(), ElementsAre(kUlvmark));
  EXPECT_EQ(user.loginidentifiertype(), pb::LOGIN_IDENTIFIER_TYPE_MOBILE_NUMBER);
  EXPECT_EQ(user.failure(), "");

  // The field app's token is not the admin app's.
  ASSERT_OK(core_->SetAuthToken(servers_.auth().IssueToken(fixture::kOwner, "Vozuvarora")));
  ASSERT_OK_AND_ASSIGN(const svc::User expired, GetUser(core_->snapshot()));
  svc::User only_failure;
  only_failure.set_failure("Økten har gått ut, aktivér appen på nytt");
  EXPECT_EQ(expired.SerializeAsString(), only_failure.SerializeAsString());
}

TEST_F(AdminTest, OffersOnlyOrganisationsThatMayUseTheAdminApp) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto numbers = [&]() -> Result<std::vector<std::string>> {
    ASSIGN_OR_RETURN(const pb::PBOrganizations orgs, GetZedaVudavOrganisations(core_->snapshot()));
    std::vector<std::string> found;
    for (const pb::PBOrganization& org : orgs.organizations()) found.push_back(org.orgnum());
    return found;
  };
  // The contractor between them has no admin app.
  servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums = {
      kTarnvald, fixture::kContractorOrgNum, kUlvmark};
  EXPECT_THAT(numbers(), testing::Optional(ElementsAre(kTarnvald, kUlvmark)));

  servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums = {
      fixture::kContractorOrgNum};
  EXPECT_THAT(numbers(), FailsWith("not part of a valid organization"));
}

TEST_F(AdminTest, ASwitchForgetsThePreviousOrganisationAndSetsUpTheChosenOne) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  EXPECT_THAT(GetCurrentZedaVudavOrganisation(core_->snapshot()),
              FailsWith("GetCurrentZedaVudavOrganisation: no orgNum"));

  const svc::EmptyResponse switched = Choose(kTarnvald);
  EXPECT_TRUE(switched.success()) << switched.alert().message();
  EXPECT_EQ(forgotten_, 1);
  EXPECT_THAT(planned_, ElementsAre(kTarnvald));
  EXPECT_THAT(SetUpFor(), ElementsAre(kTarnvald));
  EXPECT_EQ(TakeLoggedInEvents(), 1U);
  ASSERT_OK_AND_ASSIGN(const pb::PBOrganization current,
                       GetCurrentZedaVudavOrganisation(core_->snapshot()));
  EXPECT_EQ(current.orgnum(), kTarnvald);
  EXPECT_EQ(current.name(), "Tarnvald");

  // The choice is what a start sets up.
  ASSERT_OK(Restart());
  EXPECT_THAT(SetUpFor(), ElementsAre(kTarnvald));
}

TEST_F(AdminTest, ANumberThatIsNotOfferedIsRefusedAndNotStored) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kUlvmark).success());
  for (const std::string& org_num :
       {std::string(fixture::kContractorOrgNum), std::string("999999999"), std::string("")}) {
    const svc::EmptyResponse refused = Choose(org_num);
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.alert().type(), svc::PBAlertMessage::Error);
    EXPECT_EQ(refused.alert().message(),
              Sprintf("Du har ikke tilgang til organisasjonen %v i denne appen", org_num));
    EXPECT_EQ(Stored(), kUlvmark);
  }
  EXPECT_EQ(forgotten_, 1);
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
}

// A session may end without a logout, and whoever logs in next may not use the organisation chosen
// in it: the choice is kept only for a user who may.
TEST_F(AdminTest, ALoginKeepsTheChoiceOnlyForAUserWhoMayUseIt) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kTarnvald).success());
  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), kTarnvald);

  servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums = {kUlvmark};
  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_THAT(GetCurrentZedaVudavOrganisation(core_->snapshot()),
              FailsWith("GetCurrentZedaVudavOrganisation: no orgNum"));
  ASSERT_OK(Restart());
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
}

// A login sets the core up for the first of the user's organisations. When it keeps the choice of
// another, the lists, the map and the reports must not show the first one's jobs under the chosen
// one's name until the next start.
TEST_F(AdminTest, ALoginThatKeepsTheChoiceSetsItUp) {
  const auto synced = [&] {
    std::vector<std::string> names;
    for (const pb::ConfigSyncCollection& collection : core_->snapshot().login().SyncConfig) {
      names.push_back(collection.name());
    }
    return names;
  };
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kTarnvald).success());
  const std::vector<std::string> chosen_collections = synced();
  ASSERT_THAT(chosen_collections, Contains("TVRAravadaded"));
  planned_.clear();

  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), kTarnvald);
  EXPECT_THAT(SetUpFor(), ElementsAre(kTarnvald));
  EXPECT_EQ(synced(), chosen_collections);
  EXPECT_FALSE(EnabledFeatures(core_->snapshot()).value().skogfond());
  EXPECT_THAT(planned_, ElementsAre(kTarnvald));
  EXPECT_EQ(forgotten_, 1) << "the pages are of the organisation that stays chosen";

  // When the kept choice cannot be set up, it is forgotten, and the host asks for a new one.
  refused_by_planner_ = kTarnvald;
  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_THAT(GetCurrentZedaVudavOrganisation(core_->snapshot()),
              FailsWith("GetCurrentZedaVudavOrganisation: no orgNum"));
}

// A user of one organisation logs in again, as after an expired session: the login has set the
// core up for the kept choice already, but the planner still holds the login before.
TEST_F(AdminTest, ALoginThatKeepsTheUsersOnlyOrganisationSetsThePlannerUp) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kUlvmark).success());
  servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums = {kUlvmark};
  planned_.clear();

  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), kUlvmark);
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
  EXPECT_THAT(planned_, ElementsAre(kUlvmark));
  EXPECT_EQ(forgotten_, 1) << "the pages are of the organisation that stays chosen";

  refused_by_planner_ = kUlvmark;
  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(Stored(), std::nullopt);
}

TEST_F(AdminTest, AFailedSetUpRestoresTheChoiceBefore) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  refused_by_planner_ = kTarnvald;

  // With nothing chosen before, nothing stays chosen.
  const svc::EmptyResponse first = Choose(kTarnvald);
  EXPECT_FALSE(first.success());
  EXPECT_EQ(first.alert().message(), "planner: no set-up for this organisation");
  EXPECT_EQ(Stored(), std::nullopt);

  ASSERT_TRUE(Choose(kUlvmark).success());
  planned_.clear();
  forgotten_ = 0;
  events_->Take();
  EXPECT_FALSE(Choose(kTarnvald).success());
  EXPECT_EQ(Stored(), kUlvmark);
  EXPECT_THAT(planned_, ElementsAre(kTarnvald, kUlvmark));
  EXPECT_EQ(forgotten_, 2) << "what was opened for the refused one is forgotten too";
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
  EXPECT_EQ(TakeLoggedInEvents(), 2U);

  // The next start is not held up by the refused organisation.
  ASSERT_OK(Restart());
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
}

// A switch that fails while another succeeds must not restore its choice before over the winner.
// The failing one waits in its planner set-up for the other to get that far too, which it can only
// do when switches overlap; with them in turn the wait ends unanswered and the other runs after.
TEST_F(AdminTest, SwitchesAtOnceRunInTurnSoThatAFailedOneRestoresNothingOverTheOther) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  std::promise<void> first_planning;
  std::promise<void> second_planning;
  std::shared_future<void> second_reached = second_planning.get_future().share();
  hooks_.setupPlanner = [&](const std::string& org_num) -> Status {
    if (org_num == kUlvmark) {
      second_planning.set_value();
      return {};
    }
    first_planning.set_value();
    std::ignore = second_reached.wait_for(std::chrono::milliseconds(300));
    return Error("planner: no set-up for this organisation");
  };

  std::future<svc::EmptyResponse> failing =
      std::async(std::launch::async, [&] { return Choose(kTarnvald); });
  first_planning.get_future().wait();
  std::future<svc::EmptyResponse> winning =
      std::async(std::launch::async, [&] { return Choose(kUlvmark); });

  EXPECT_FALSE(failing.get().success());
  const svc::EmptyResponse won = winning.get();
  EXPECT_TRUE(won.success()) << won.alert().message();
  EXPECT_EQ(Stored(), kUlvmark);
  EXPECT_THAT(SetUpFor(), ElementsAre(kUlvmark));
}

// A logout while a switch is under way must not be undone by the switch: neither by its restore of
// the choice before, nor by its set-up. The switch waits in its planner set-up for the logout to
// end, which it can only do when the two overlap; with them in turn the wait ends unanswered.
TEST_F(AdminTest, ALogoutDuringASwitchLeavesNoOrganisationChosen) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kUlvmark).success());
  std::promise<void> planning;
  std::promise<void> logged_out;
  std::shared_future<void> logout_ended = logged_out.get_future().share();
  hooks_.setupPlanner = [&](const std::string& org_num) -> Status {
    if (org_num != kTarnvald) return {};
    planning.set_value();
    std::ignore = logout_ended.wait_for(std::chrono::milliseconds(300));
    return Error("planner: no set-up for this organisation");
  };

  std::future<svc::EmptyResponse> switching =
      std::async(std::launch::async, [&] { return Choose(kTarnvald); });
  planning.get_future().wait();
  const svc::EmptyResponse left = Logout(*core_, nullptr);
  logged_out.set_value();
  EXPECT_FALSE(switching.get().success());

  EXPECT_TRUE(left.success()) << left.alert().message();
  EXPECT_FALSE(core_->auth().IsLoggedIn());
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_THAT(GetCurrentZedaVudavOrganisation(core_->snapshot()),
              FailsWith("GetCurrentZedaVudavOrganisation: no orgNum"));
  // After it, a switch finds nobody logged in.
  EXPECT_FALSE(Choose(kUlvmark).success());
  EXPECT_EQ(Stored(), std::nullopt);
}

// The host may ask for a switch in the callback of the logged-in event that a switch sends.
TEST_F(AdminTest, ASwitchAskedForDuringASwitchOnItsThreadIsRefusedNotAwaited) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  svc::EmptyResponse nested;
  svc::EmptyResponse nested_logout;
  hooks_.setupPlanner = [&](const std::string& org_num) -> Status {
    if (org_num == kTarnvald) {
      nested = Choose(kUlvmark);
      nested_logout = Logout(*core_, nullptr);
    }
    return {};
  };
  ASSERT_TRUE(Choose(kTarnvald).success());
  EXPECT_FALSE(nested.success());
  EXPECT_EQ(nested.alert().message(), "Organisasjonen byttes allerede");
  EXPECT_EQ(nested_logout.alert().message(), "Organisasjonen byttes allerede");
  EXPECT_TRUE(core_->auth().IsLoggedIn());
  EXPECT_EQ(Stored(), kTarnvald);
  EXPECT_THAT(SetUpFor(), ElementsAre(kTarnvald));
  // Once it has ended, the next switch runs.
  EXPECT_TRUE(Choose(kUlvmark).success());
}

TEST_F(AdminTest, LogoutForgetsTokenAndChoiceAndKeepsTheData) {
  standin::HttpServer maps;
  maps.Route("GET /tile", http::TextResponse(200, "tile"));
  config_.RequestHeaders = {{maps.url(), {{"Authorization", {"Bearer {{oqtoken}}"}}}}};
  const auto sent = [&] {
    EXPECT_OK(core_->snapshot().CacheServer()->Get(proxy::kMapCache, maps.url() + "/tile",
                                                   cache::kWebNoCache));
    return maps.Requests().back().headers.Get("Authorization");
  };
  // With one organisation, the login has set up what is chosen.
  servers_.auth().directory()->FindAccount(fixture::kOwner)->org_nums = {kUlvmark};
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(Choose(kUlvmark).success());
  EXPECT_EQ(TakeLoggedInEvents(), 0U);
  const std::string token = account::GetAuthToken(core_->auth());
  ASSERT_THAT(sent(), HasSubstr(token));

  int guarded = 0;
  const LogoutGuard guard = [&](const std::function<Status()>& logout) {
    ++guarded;
    return logout();
  };
  EXPECT_TRUE(Logout(*core_, guard).success());
  EXPECT_EQ(guarded, 1);
  EXPECT_FALSE(core_->auth().IsLoggedIn());
  EXPECT_THAT(sent(), Not(HasSubstr(token)));
  EXPECT_EQ(Stored(), std::nullopt);
  EXPECT_THAT(GetCurrentZedaVudavOrganisation(core_->snapshot()),
              FailsWith("GetCurrentZedaVudavOrganisation: no orgNum"));
  EXPECT_THAT(*file::ListDir(dir_.Path("Zedavudav/test")), Not(IsEmpty()));

  // The same user with the same organisations is set up again, and told so.
  ASSERT_TRUE(LogIn().success());
  EXPECT_EQ(TakeLoggedInEvents(), 1U);
  EXPECT_THAT(sent(), HasSubstr(account::GetAuthToken(core_->auth())));
  ASSERT_TRUE(Choose(kUlvmark).success());

  // A failure of the logout leaves the choice stored.
  const LogoutGuard failing = [](const std::function<Status()>&) -> Status {
    return Error("the tunnel would not close");
  };
  const svc::EmptyResponse refused = Logout(*core_, failing);
  EXPECT_FALSE(refused.success());
  EXPECT_EQ(refused.alert().message(), "the tunnel would not close");
  EXPECT_EQ(Stored(), kUlvmark);
}

TEST_F(AdminTest, FeaturesFollowTheStoredOrganisation) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const appstate::Snapshot app = core_->snapshot();
  struct Case {
    std::optional<std::string> org_num;
    bool billing_and_contract;
    bool plans;
  };
  for (const Case& c : {
           Case{std::nullopt, false, false}, Case{kUlvmark, true, false},
           Case{companies::GrevholtSkoger().orgnum(), false, true},  // A forest owner.
       }) {
    ASSERT_OK(c.org_num ? appsetup::SetCurrentZedaVudavOrgNum(app.store(), *c.org_num)
                        : appsetup::RemoveCurrentZedaVudavOrgNum(app.store()));
    ASSERT_OK_AND_ASSIGN(const svc::EnabledFeaturesResponse features, EnabledFeatures(app));
    EXPECT_EQ(features.endreportbilling(), c.billing_and_contract) << c.org_num.value_or("none");
    EXPECT_EQ(features.forestownercontract(), c.billing_and_contract);
    EXPECT_THAT(ZevireriredareShouldShow(app),
                testing::Optional(testing::Property(&pb::PBBoolean::success, c.plans)));
  }

  // The forest fund is on when a synced collection serves it.
  const auto skogfond = [&] { return EnabledFeatures(core_->snapshot()).value().skogfond(); };
  ASSERT_TRUE(Choose(kUlvmark).success());
  EXPECT_TRUE(skogfond());
  ASSERT_TRUE(Choose(kTarnvald).success());
  EXPECT_FALSE(skogfond());

  // A number that the server does not know answers no organisation.
  ASSERT_OK(appsetup::SetCurrentZedaVudavOrgNum(app.store(), "999999999"));
  EXPECT_FALSE(GetCurrentZedaVudavOrganisation(app).has_value());
}

TEST_F(AdminTest, FindsOrganisationsByNumberNameOrPart) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const auto found = [&](Result<svc::DetailsSearchResponse> response) {
    std::vector<std::string> texts;
    for (const auto& result : response.value().results()) {
      texts.push_back(result.displayvalue() + "=" + result.id());
    }
    return texts;
  };
  auth::Auth& auth = core_->auth();
  const std::string ulvmark = "Ulvmark (100000010)=100000010";
  const std::string tarnvald = "Tarnvald (100000011)=100000011";
  const std::string askdal = "Askdal Skogsdrift (100000000)=100000000";

  EXPECT_THAT(found(queryOrgByOrgNum(auth, kUlvmark)), ElementsAre(ulvmark));
  EXPECT_THAT(found(queryOrgByOrgNum(auth, "10000001")), IsEmpty());
  EXPECT_THAT(found(queryOrgByNameOrPlace(auth, "  ULVM ")), ElementsAre(ulvmark));
  EXPECT_THAT(found(queryOrgByNameOrPlace(auth, "skogs")), ElementsAre(askdal));
  EXPECT_THAT(found(queryOrgByNameOrPlace(auth, "0000001")),
              testing::UnorderedElementsAre(ulvmark, tarnvald));
  EXPECT_THAT(found(queryOrgByNameOrPlace(auth, " \t ")),
              testing::UnorderedElementsAre(ulvmark, tarnvald, askdal));
}

}  // namespace
}  // namespace ovra::adminorg
