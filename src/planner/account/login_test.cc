#include "planner/account/login.h"

#include <gmock/gmock.h>

#include "auth/user/user.h"
#include "base/cache/request_handler.h"
#include "base/cache/values.h"
#include "org/companies/registry.h"
#include "planner/account/user.h"
#include "planner/credentials/credentials.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The older interface's token, with the role the trade system gave.
class RoleToken final : public tradeclient::IToken {
 public:
  explicit RoleToken(std::string role) : role_(std::move(role)) {}
  bool Expired() const override { return false; }
  std::string GetFullName() const override { return ""; }
  std::string GetPhone() const override { return ""; }
  std::string GetRole() const override { return role_; }
  Result<std::string> GetTokenForURL(std::string_view) const override { return "retro"; }
  // The comparison is exact: a token made with "Contractor" answers false for "contractor".
  bool HasRole(std::string_view role) const override { return role == role_; }
  bool IsAdmin() const override { return false; }
  Result<ValueMap> Payload() override { return ValueMap{}; }

 private:
  const std::string role_;
};

class Login : public ::testing::Test {
 protected:
  // Only 100000010 has an endpoint, in the list for the "stg." environment that LogIn passes. Any
  // other number is unknown there.
  Login() {
    app_.app().servers().config().Put(
        "rireroro/endpoints.stg.json",
        R"([{"clientName": "Ulvmark", "OrgNum": "100000010", "endpointURL": "https://trade.test"}])");
  }

  // The first two functions hold `this`, so the result must not outlive the fixture. The role is
  // copied into the third, so one test can log in with several roles.
  TradeLogin Clients(std::string role) {
    return {
        .newOqClient = [this](const OwnClientLogin& login) -> Result<PlannerClientPtr> {
          // Shows which organisations were sent to the library's own client; a login through the
          // endpoint adds nothing here.
          own_logins_.push_back(login.org_num);
          return PlannerClientPtr(client_);
        },
        .validateAndPersistCredentials =
            [this](const tradeendpoints::Endpoint& endpoint, std::string_view username,
                   std::string_view password) {
              // The credential and the cached token are both in place before the role is judged,
              // so a refused login has something to remove.
              EXPECT_EQ(endpoint.OrgNum, "100000010");
              const auto credentials = TradeCredentials(*app_.state()).value();
              EXPECT_OK(credentials.PersistCredential(
                  {std::string(username), std::string(password), endpoint.OrgNum}));
              client_->SetCachedToken(std::make_shared<standin::TradeToken>());
              // `done` stays false, which leaves the role check still to be passed.
              return ValidatedLogin{.client = client_};
            },
        .getRetroToken = [role](const tradeclient::PlannerClient&, std::string_view)
            -> Result<tradeclient::ITokenPtr> { return std::make_shared<RoleToken>(role); },
    };
  }

  // The user, password and environment are fixed, so a different outcome comes from the
  // organisation, the role or what the test set up.
  Result<PlannerClientPtr> LogIn(std::string_view org_num, std::string role) {
    return VerifyLoginPersistCredentials(app_.env(), app_.state(), "stg.", "ola@askdal.no",
                                         "hemmelig", org_num, Clients(std::move(role)));
  }

  std::vector<tradeendpoints::Credential> Stored() {
    return TradeCredentials(*app_.state()).value().GetPersistedCredentials();
  }

  // Declared before the application, so it is constructed first and destroyed last, and the
  // application's whole lifetime falls within the capture.
  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>("100000010", "ola@askdal.no");
  std::vector<std::string> own_logins_;
};

TEST_F(Login, AContractorOrAUserRoleLogsIn) {
  // "Contractor" passes because case is ignored, "planneruser" because it contains "user". The
  // order matters to the flag checked after the loop.
  for (const char* role : {"Contractor", "planneruser"}) {
    ASSERT_OK_AND_ASSIGN(const PlannerClientPtr client, LogIn("100000010", role));
    EXPECT_EQ(client, client_);
    // Still 1 in the second round, although the same credential is persisted twice.
    EXPECT_EQ(Stored().size(), 1u);
  }
  // The last login was "planneruser", which is no contractor, so nothing may linger from the
  // "Contractor" login before it.
  EXPECT_EQ(cache::IntFromCache(*app_.state()->cacheServer, "isContractor").value(), 0);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("ola@askdal.no")));
}

TEST_F(Login, AnotherRoleLeavesNeitherTokenNorCredential) {
  // The credential of another organisation stays: only the refused login's is deleted.
  ASSERT_OK(TradeCredentials(*app_.state())
                .value()
                .PersistCredential({"kari@elvheim.no", "annet", "200000020"}));
  // "admin" is neither a contractor nor contains "user". The password check has succeeded by then,
  // so the refusal comes from the role alone.
  EXPECT_THAT(LogIn("100000010", "admin"), FailsWith(" har ikke rett rolle i systemet"));
  const std::vector<tradeendpoints::Credential> stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].OrgNum, "200000020");
  EXPECT_FALSE(client_->HasCachedToken());
}

TEST_F(Login, NeedsTheOrganisationsEndpoint) {
  // The role is one that may log in, so it is the missing endpoint that stops this login.
  EXPECT_THAT(LogIn("999999999", "Contractor"),
              FailsWith("Org nr 999999999 mangler VSYS klient i register"));
  // The library's own client is no fallback for an organisation that merely lacks an endpoint.
  EXPECT_THAT(own_logins_, IsEmpty());
}

TEST_F(Login, AnOrganisationWithoutTheTradeSystemGetsTheOwnClient) {
  const std::string org_num = companies::ContractorB().orgnum();
  ASSERT_FALSE(companies::HasVsys(org_num));
  // With the list gone, a login that still succeeds cannot have depended on it. The last check
  // shows the same absence failing an organisation that does need it.
  app_.app().servers().config().Remove("rireroro/endpoints.stg.json");
  // The role "admin", refused above, does not stop a login that gets the library's own client.
  ASSERT_OK(LogIn(org_num, "admin"));
  EXPECT_THAT(own_logins_, ::testing::ElementsAre(org_num));
  EXPECT_THAT(LogIn("100000010", "Contractor"), FailsWith("bad status code"));
}

// A default TradeLogin holds empty functions, and calling an empty std::function throws. The login
// must therefore test for them and answer an error instead.
TEST_F(Login, WithoutTheTradeClientsConstructorsTheLoginWaits) {
  EXPECT_THAT(
      VerifyLoginPersistCredentials(app_.env(), app_.state(), "stg.", "ola", "x", "100000010", {}),
      FailsWith("sdclient not yet ready (missing auth)"));
}

TEST_F(Login, TheLoggedInUserComesFromTheTokenAndTheUserRecord) {
  app_.Update([&](PlannerState& state) { state.sdClient = client_; });
  pb::PBPlannerUser user;
  ASSERT_OK(wire::Decode(GetLoggedInUser(app_.env(), app_.state()).Bytes, user));
  EXPECT_EQ(user.emailaddress(), "ola@askdal.no");
  EXPECT_EQ(user.orgnum(), companies::Ulvmark().orgnum());
  // The register has no party yet, so the number stands in for the name.
  EXPECT_EQ(user.orgname(), companies::Ulvmark().orgnum());
  EXPECT_EQ(user.role(), "planner");
  EXPECT_FALSE(user.name().empty());

  // The organisation's name comes from the party register when it knows the organisation.
  rireroro::SDRegisterSearchPartyResult party;
  party.OrgNum = companies::Ulvmark().orgnum();
  party.Name = "Ulvmark Skog AS";
  client_->PutPartySearch({party});
  ASSERT_OK(wire::Decode(GetLoggedInUser(app_.env(), app_.state()).Bytes, user));
  EXPECT_EQ(user.orgname(), "Ulvmark Skog AS");
  // A failing register does not fail the call. The name found a moment ago is not kept either: the
  // number is back.
  client_->Fail("SearchParties", Errorf("register unreachable"));
  ASSERT_OK(wire::Decode(GetLoggedInUser(app_.env(), app_.state()).Bytes, user));
  EXPECT_EQ(user.orgname(), companies::Ulvmark().orgnum());

  app_.Update([](PlannerState& state) { state.sdClient = nullptr; });
  EXPECT_EQ(GetLoggedInUser(app_.env(), app_.state()).Failure,
            "sdclient not yet ready (missing auth)");
}

// The user record may list an empty number among the organisations administered. It names none:
// the user administers the organisation logged in to only when the record lists its number.
TEST_F(Login, TheLoggedInUserAdministersOnlyTheOrganisationsListed) {
  app_.Update([&](PlannerState& state) { state.sdClient = client_; });
  const std::string ulvmark = companies::Ulvmark().orgnum();
  // Changes the account at the server first, then refreshes the record, then asks. Without the
  // refresh the answer could rest on the list from the call before.
  const auto administers = [&](std::string org_num, std::vector<std::string> listed) {
    app_.app().servers().auth().directory()->FindAccount(fixture::kOwner)->admin_for = listed;
    EXPECT_OK(auth::GetMe(*app_.state()->Auth, cache::kWebThenCache));  // The record as it is now.
    app_.Update([&](PlannerState& state) { state.orgNum = org_num; });
    pb::PBPlannerUser user;
    EXPECT_OK(wire::Decode(GetLoggedInUser(app_.env(), app_.state()).Bytes, user));
    return user.iscontractororgadmin();
  };
  EXPECT_TRUE(administers(ulvmark, {"", ulvmark}));
  EXPECT_FALSE(administers(ulvmark, {""}));
  // Both sides are empty here: a plain string comparison would find "" in the list and make the
  // user an administrator.
  EXPECT_FALSE(administers("", {""}));
}

}  // namespace
}  // namespace ovra::planner
