// Logging in, choosing an organisation, and what of that a restart keeps.
#include <gmock/gmock.h>

#include <filesystem>

#include "base/language/language.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "tests/admin/host.h"

namespace ovra::fixture {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Property;

bool IsLoggedIn(Host& host) {
  const auto answer = host.Call<svc::EmptyResponse>("IsLoggedIn");
  EXPECT_OK(answer);
  return answer && answer->success();
}

std::string CurrentOrgNum(Host& host) {
  const auto current = host.Call<pb::PBOrganization>("GetCurrentZedaVudavOrganisation");
  return current ? current->orgnum() : "error: " + current.error().text();
}

std::string Alias(Host& host, const std::string& collection) {
  pb::PBString request;
  request.set_value(collection);
  return host.Call<pb::PBString>("AliasForCollection", request).value().value();
}

class Login : public LibraryTest {
 protected:
  Login() { PublishAdminLayers(kOwnerOrgNum); }
};

TEST_F(Login, ChoosesAnOrganisationThatARestartKeeps) {
  PublishPlannerConfig(kOwnerOrgNum);
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_FALSE(IsLoggedIn(host));
    std::ignore = host.TakeLog();
    LogIn(host);
    EXPECT_TRUE(IsLoggedIn(host));
    // Neither request reaches the log: not the phone number, and not the one-time code.
    const std::string log = host.TakeLog();
    EXPECT_THAT(log, HasSubstr("DEBUG RequestActivationCode\n"));
    EXPECT_THAT(log, HasSubstr("DEBUG ValidateActivationCode\n"));
    EXPECT_THAT(log, Not(HasSubstr("phoneNumber")));
    EXPECT_THAT(log, Not(HasSubstr(host.Ask(kOwner))));
  }));

  ASSERT_TRUE(Run([](Host& host) {
    // Logged in, but with no organisation for the planner yet.
    ASSERT_OK(host.Start());
    EXPECT_THAT(host.TakeLog(), HasSubstr("Cannot set up planner, no orgNum"));
    EXPECT_EQ(CurrentOrgNum(host), "error: GetCurrentZedaVudavOrganisation: no orgNum");

    const auto orgs = host.Call<pb::PBOrganizations>("GetZedaVudavOrganisations");
    ASSERT_OK(orgs);
    EXPECT_THAT(orgs->organizations(),
                Contains(Property(&pb::PBOrganization::orgnum, kOwnerOrgNum)));
    const svc::EmptyResponse chosen = Choose(host, kOwnerOrgNum);
    EXPECT_TRUE(chosen.success()) << chosen.alert().message();
    EXPECT_EQ(CurrentOrgNum(host), kOwnerOrgNum);
  }));

  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_TRUE(IsLoggedIn(host));
    EXPECT_EQ(CurrentOrgNum(host), kOwnerOrgNum);
    EXPECT_THAT(host.TakeLog(), Not(HasSubstr("no orgNum")));

    // The synced collections have their names in the user's language.
    language::SetCurrent("nb_NO");
    EXPECT_EQ(Alias(host, "UMPlantelager"), "Plantelager");
    language::SetCurrent("en");
    EXPECT_EQ(Alias(host, "UMPlantelager"), "Plant storage");
    EXPECT_EQ(Alias(host, "NoSuchCollection"), "");

    EXPECT_TRUE(host.Call<svc::EmptyResponse>("Logout")->success());
    EXPECT_FALSE(IsLoggedIn(host));
    EXPECT_EQ(CurrentOrgNum(host), "error: GetCurrentZedaVudavOrganisation: no orgNum");
    // The service stays, so the host cannot start it again.
    EXPECT_EQ(ErrorOf(host.Start()), "already started");
  }));

  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_FALSE(IsLoggedIn(host));
  }));
}

// Without a token every round of the sync loop would fail. A logout stops it, and the databases
// stay for the next login.
TEST_F(Login, ALogoutStopsSyncingAndKeepsTheDatabases) {
  PublishPlannerConfig(kOwnerOrgNum);
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    ASSERT_TRUE(Choose(host, kOwnerOrgNum).success());
    std::string log = host.TakeLog();
    EXPECT_THAT(log, Not(HasSubstr("Sync loop stopped")));

    EXPECT_TRUE(host.Call<svc::EmptyResponse>("Logout")->success());
    EXPECT_TRUE(Eventually([&] {
      log += host.TakeLog();
      return log.contains("DEBUG Sync loop stopped\n");
    }));
    EXPECT_FALSE(log.contains("ping failure"));
  }));

  int databases = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path("data"))) {
    databases += entry.path().string().ends_with(".sync.db");
  }
  EXPECT_GT(databases, 0);
}

TEST_F(Login, ARefusedChoiceDoesNotBlockTheNextStart) {
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
    // Not one of the user's organisations.
    const svc::EmptyResponse refused = Choose(host, "999999999");
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.alert().type(), svc::PBAlertMessage::Error);
    // One of them, but the planner has no configuration for it.
    const svc::EmptyResponse unplanned = Choose(host, kOwnerOrgNum);
    EXPECT_FALSE(unplanned.success());
    EXPECT_EQ(unplanned.alert().type(), svc::PBAlertMessage::Error);
    EXPECT_EQ(CurrentOrgNum(host), "error: GetCurrentZedaVudavOrganisation: no orgNum");
  }));

  PublishPlannerConfig(kOwnerOrgNum);
  EXPECT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    EXPECT_TRUE(IsLoggedIn(host));
    EXPECT_EQ(CurrentOrgNum(host), "error: GetCurrentZedaVudavOrganisation: no orgNum");
    const svc::EmptyResponse chosen = Choose(host, kOwnerOrgNum);
    EXPECT_TRUE(chosen.success()) << chosen.alert().message();
  }));
}

// A start whose planner cannot be set up is reported, and leaves the library serving. Starting
// again changes nothing; choosing the organisation sets the planner up once its documents can be
// had.
TEST_F(Login, APlannerLeftUnsetByTheStartIsSetUpByTheChoice) {
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    LogIn(host);
  }));

  answer_ = [this](std::string_view question) {
    if (question != "publish") return Sprint(servers_.auth().LastCode(question));
    PublishPlannerConfig(kOwnerOrgNum);
    return std::string("published");
  };
  EXPECT_TRUE(Run([](Host& host) {
    // Logged in, so the planner wants its app configuration, which the server lacks.
    EXPECT_THAT(ErrorOf(host.Start()), HasSubstr("planner-beta.json"));
    EXPECT_THAT(host.TakeLog(), HasSubstr("Failed to setup Planer because of '"));
    EXPECT_TRUE(IsLoggedIn(host));
    EXPECT_EQ(ErrorOf(host.Start()), "already started");

    ASSERT_EQ(host.Ask("publish"), "published");
    const svc::EmptyResponse chosen = Choose(host, kOwnerOrgNum);
    EXPECT_TRUE(chosen.success()) << chosen.alert().message();
    EXPECT_EQ(CurrentOrgNum(host), kOwnerOrgNum);
  }));
}

}  // namespace
}  // namespace ovra::fixture
