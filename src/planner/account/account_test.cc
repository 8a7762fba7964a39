#include <gmock/gmock.h>

#include "org/companies/registry.h"
#include "planner/account/layer.h"
#include "planner/account/oq_client_helper.h"
#include "planner/account/user.h"
#include "planner/account/work_team.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;

orgconfig::ConfigPtr ConfigWithSuperUsers(std::initializer_list<std::string> users) {
  auto config = std::make_shared<pb::Config>();
  for (const std::string& user : users) config->mutable_admin()->add_superusers(user);
  return config;
}

TEST(SuperUser, IsDecidedOncePerUserAndNeverForAnEmptyAddress) {
  fixture::PlannerApp app;
  const auto set = [&](std::string email, orgconfig::ConfigPtr config,
                       std::shared_ptr<const pb::PBUser> maker = nullptr) {
    app.Update([&](PlannerState& state) {
      state.email = email;
      state.orgConfig = config;
      state.makerLoginUser = maker;
    });
    return IsSuperUser(app.env(), app.state());
  };
  EXPECT_TRUE(set("Kari@Ulvmark.no", ConfigWithSuperUsers({"", "kari@ulvmark.no"})));
  // Kept for the process, whatever the configuration says later.
  EXPECT_TRUE(set("kari@ulvmark.no", ConfigWithSuperUsers({})));
  // The next user after a logout does not inherit the answer, nor does nobody.
  EXPECT_FALSE(set("ola@askdal.no", ConfigWithSuperUsers({"", "kari@ulvmark.no"})));
  EXPECT_FALSE(set("", ConfigWithSuperUsers({"", "kari@ulvmark.no"})));
  // The maker's own login counts too, as a user of its own.
  auto maker = std::make_shared<pb::PBUser>();
  maker->set_email("Admin@Ulvmark.no");
  EXPECT_TRUE(set("ola@askdal.no", ConfigWithSuperUsers({"admin@ulvmark.no"}), maker));
  EXPECT_FALSE(set("ola@askdal.no", ConfigWithSuperUsers({"admin@ulvmark.no"})));
}

// A start without the organisation configuration (offline, or before it is read) knows no super
// users yet, and must not decide for the process that there are none.
TEST(SuperUser, IsNotDecidedWithoutTheConfiguration) {
  fixture::PlannerApp app;
  const auto ask = [&](orgconfig::ConfigPtr config) {
    app.Update([&](PlannerState& state) {
      state.email = "kari@ulvmark.no";
      state.orgConfig = config;
    });
    return IsSuperUser(app.env(), app.state());
  };
  EXPECT_FALSE(ask(nullptr));
  EXPECT_TRUE(ask(ConfigWithSuperUsers({"kari@ulvmark.no"})));
}

TEST(FeatureSwitches, TheFirstSwitchOfAFeatureDecides) {
  fixture::PlannerApp app({.org_config = R"({"enabledfeatures": ["a"], "featureSwitches": [
      {"feature": "b", "enabled": true}, {"feature": "c", "enabled": false},
      {"feature": "b", "enabled": false}]})"});
  EXPECT_THAT(EnabledFeatures(app.env(), app.state()), ElementsAre("a", "b", "b"));
  EXPECT_TRUE(IsFeatureEnabled(app.env(), app.state(), "b"));
  EXPECT_FALSE(IsFeatureDisabled(app.env(), app.state(), "b"));
  EXPECT_TRUE(IsFeatureDisabled(app.env(), app.state(), "c"));
  EXPECT_FALSE(IsFeatureEnabled(app.env(), app.state(), "x"));
  EXPECT_FALSE(IsFeatureDisabled(app.env(), app.state(), "x"));
  EXPECT_FALSE(IsFeatureEnabled(app.env(), app.state(), "B"));
}

TEST(Organisation, AnswersTheRegistrysCompany) {
  fixture::PlannerApp app;
  const companies::Company& ulvmark = companies::Ulvmark();
  EXPECT_EQ(OrgName(app.env(), app.state()), ulvmark.name());
  EXPECT_EQ(wire::Decode<companies::Company>(GetCurrentCompany(app.env(), app.state()).Bytes)
                .value()
                .orgnum(),
            ulvmark.orgnum());
  EXPECT_EQ(HasVsys(app.env(), app.state()), companies::HasVsys(ulvmark.orgnum()));

  app.Update([](PlannerState& state) { state.orgNum = "999999999"; });
  EXPECT_EQ(OrgName(app.env(), app.state()), "999999999");
  EXPECT_TRUE(HasVsys(app.env(), app.state()));
  EXPECT_EQ(GetCurrentCompany(app.env(), app.state()).Failure, "Unknown company '999999999'");
  EXPECT_EQ(CurrentOrganisation(app.env(), app.state()).Failure, "Unable to find current org");
}

TEST(Organisation, StandDataIsItsOwnFlagAndNotTheForestOwners) {
  fixture::PlannerApp app;
  struct Case {
    const companies::Company& company;
    bool forest_owner, stand_data;
  };
  const Case cases[] = {{companies::Fjellvang(), true, false},
                        {companies::EstateE(), true, true},
                        {companies::Ulvmark(), false, false}};
  for (const Case& c : cases) {
    app.Update([&](PlannerState& state) { state.orgNum = c.company.orgnum(); });
    EXPECT_EQ(IsForestOwner(app.env(), app.state()), c.forest_owner) << c.company.name();
    EXPECT_EQ(HasStandData(app.env(), app.state()), c.stand_data) << c.company.name();
  }
}

TEST(Organisation, RefusesAnOrganisationThatCannotBeRead) {
  fixture::PlannerApp app;
  EXPECT_THAT(PutOrganization_PBOrganization(app.env(), app.state(), "\xFF\xFF"),
              FailsWith("unable to unmarshal : "));
  EXPECT_THAT(PutOrganization_PBOrganization(app.env(), app.state(),
                                             wire::Encode(pb::PBOrganization()).value()),
              FailsWith("missing org num"));
  EXPECT_EQ(GetCurrentOrganizationNum(app.env(), app.state()).Success,
            companies::Ulvmark().orgnum());
  app.Update([](PlannerState& state) { state.Auth = nullptr; });
  EXPECT_THAT(DeleteBox_SSID(app.env(), app.state(), "box"), FailsWith("Auth not initialized"));
  EXPECT_FALSE(IsLoggedIn(app.env(), app.state()));
}

// An organisation without a number is none to administer: the view would only say that the user
// administers none.
TEST(OrgAdmin, IsShownToAnAdministratorOfAnOrganisationWithANumber) {
  fixture::PlannerApp app;
  EXPECT_TRUE(OrgAdminShouldShow(app.env(), app.state()).Success);
  app.app().servers().auth().directory()->FindAccount(fixture::kOwner)->admin_for = {""};
  EXPECT_FALSE(OrgAdminShouldShow(app.env(), app.state()).Success);
  app.app().servers().auth().directory()->FindAccount(fixture::kOwner)->may_create_organisations =
      true;
  EXPECT_TRUE(OrgAdminShouldShow(app.env(), app.state()).Success);
}

TEST(WorkTeam, IsKeptOnTheJobsEndReport) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  app.app().Open("UMSluttrapport", {{"_workTeamOrgTeams", "Integer"}});
  const std::string id = "job-1_UMPPlantingGeom";
  EXPECT_EQ(
      GetSilviCultureTeam_PBMachineTeam(app.env(), app.state(), "UMPPlantingGeom", "job-1").Bytes,
      "");

  ASSERT_OK(
      SetSilviCultureTeam(app.env(), app.state(), "100000000", "job-1", "UMPPlantingGeom", 7));
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_workTeamOrgTeams"), Value(7));
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_parentGlobalId"), Value("job-1"));
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_createdBy"), Value(app.state()->clientId));
  // An empty number keeps the stored one.
  ASSERT_OK(SetSilviCultureTeam(app.env(), app.state(), "", "job-1", "UMPPlantingGeom", 8));
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_workTeamOrgNum"), Value("100000000"));
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_workTeamOrgTeams"), Value(8));

  ASSERT_OK(
      SetSilviCultureTeam(app.env(), app.state(), "100000000", "job-2", "UMPPlantingGeom", 0));
  EXPECT_EQ(
      GetSilviCultureTeam_PBMachineTeam(app.env(), app.state(), "UMPPlantingGeom", "job-2").Bytes,
      "");
  EXPECT_TRUE(log.Text().contains(
      "ERROR SubCol 'UMPPlantingGeom' parent 'job-2' missing teamId '0' and/or orgNum "
      "'100000000'"));
}

TEST(WorkTeam, AChoiceKeepsTheEndReportsGeometry) {
  fixture::PlannerApp app;
  const std::string id = "job-1_UMPPlantingGeom";
  app.app().Put("UMSluttrapport", id, {{"workStatus", "Started"}},
                geometry::Geometry(geometry::Point{fixture::kStandCorner}));
  ASSERT_OK(
      SetSilviCultureTeam(app.env(), app.state(), "100000000", "job-1", "UMPPlantingGeom", 7));
  const std::optional<model::DBFeature> report = app.Feature("UMSluttrapport", id);
  ASSERT_TRUE(report);
  EXPECT_EQ(app.app().Stored("UMSluttrapport", id, "_workTeamOrgNum"), Value("100000000"));
  const geometry::Geometry placed = geometry::Point{fixture::kStandCorner};
  EXPECT_TRUE(geometry::Equals(report->Geometry.Geometry(), &placed));
}

TEST(OqClientHelper, DrawsTheOrderCounter) {
  fixture::PlannerApp app;
  app.app().Open("UMPOrdre");
  app.app().servers().sync().SetNextAtomicInt("UMPOrdre", 41);
  auto config = std::make_shared<pb::Config>();
  pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
  orders->set_name("UMPOrdre");
  orders->set_appfeature("Ordre");
  app.Update([&](PlannerState& state) { state.orgConfig = config; });
  const OqClientHelper helper(app.state());
  EXPECT_EQ(helper.GetAtomicOrderInt().value(), 41);
  EXPECT_EQ(helper.GetClientId(), app.state()->clientId);
  EXPECT_EQ(helper.GetEnv(), "stg.");

  app.Update([](PlannerState& state) { state.orgConfig = std::make_shared<pb::Config>(); });
  EXPECT_THAT(OqClientHelper(app.state()).GetAtomicOrderInt(),
              FailsWith("Unable to get order database"));
}

TEST(OqClientHelper, FindsTheOpenPurchaseOrder) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  std::string open;
  const OqClientHelper helper(
      app.state(),
      {.headId = [&] { return open; },
       .fromLocal = [](std::string_view head) -> Result<purchaseorder::SDPurchaseOrder> {
         if (head != "head-1") return Errorf("no order %v", head);
         purchaseorder::SDPurchaseOrder order;
         order.SetHeadId(head);
         return order;
       }});
  EXPECT_EQ(helper.GetCurrentPurchaseOrder(), std::nullopt);
  EXPECT_TRUE(log.Text().contains("ERROR No current head ID"));
  open = "head-1";
  EXPECT_TRUE(helper.GetCurrentPurchaseOrder().has_value());
  open = "head-2";
  EXPECT_EQ(helper.GetCurrentPurchaseOrder(), std::nullopt);
  EXPECT_TRUE(log.Text().contains("ERROR Unable to get current purchase order: no order head-2"));
}

TEST(BoxLogin, IsTheAuthenticationServersLogin) {
  fixture::PlannerApp app;
  EXPECT_EQ(GetBoxLogin(app.env(), app.state()),
            GetSettings().Servers.Auth.value() + "/auth/rpc/login");
}

}  // namespace
}  // namespace ovra::planner
