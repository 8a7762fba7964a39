#include <gmock/gmock.h>

#include "auth/user/user.h"
#include "base/task/future.h"
#include "devadav/setup/collections.h"
#include "devadav/setup/org_nums.h"
#include "org/companies/registry.h"
#include "schema/wire/log_text.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appsetup {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

TEST(OrgNums, ComeFromTheServerOrAfterFiveSecondsFromTheStore) {
  fixture::App app;
  task::Group background;
  app.servers().auth().directory()->FindAccount(fixture::kOwner)->org_nums = {
      fixture::kContractorOrgNum, fixture::kOwnerOrgNum};
  const auto both = ElementsAre(fixture::kContractorOrgNum, fixture::kOwnerOrgNum);
  // This fetch also leaves the stored list that the stalled call falls back on. Without one the
  // server would be given a minute, and advancing by five seconds would not end the wait.
  EXPECT_THAT(getOrgNumsFromAuth(app.env().Auth, background).value(), both);

  standin::HttpServer& server = app.servers().auth().http();
  server.Inject(standin::Fault::Stall());
  // Counted before the call starts, so that its own alarm can be told from those already pending.
  const size_t alarms = app.clock().PendingAlarms();
  const auto slow = task::Async([&] { return getOrgNumsFromAuth(app.env().Auth, background); });
  // Both waits must come before the clock moves: if it advanced before the call had set its alarm,
  // nothing would fire and the call would hang.
  server.AwaitStalled();
  app.clock().AwaitAlarms(alarms + 1);
  app.clock().Advance(5s);
  EXPECT_THAT(slow.Get().value(), both);
  server.ClearFaults();
}

// An empty answer is no user record, let alone one without organisations: the server answered
// without saying anything of the user, so the stored list serves, as when it is down. So does an
// answer that is no record at all, such as the page of a filtering proxy on the way.
TEST(OrgNums, AnAnswerThatIsNoRecordLeavesTheStoredOnesToServe) {
  for (const std::string body : {"", "<html><body>Blocked by policy</body></html>"}) {
    SCOPED_TRACE(body);
    fixture::App app;
    task::Group background;
    ASSERT_OK_AND_ASSIGN(const std::vector<std::string> listed,
                         getOrgNumsFromAuth(app.env().Auth, background));
    // With an empty list the comparison below could pass without proving anything.
    ASSERT_FALSE(listed.empty());
    standin::HttpServer& server = app.servers().auth().http();
    // The status is 200, so that only the body shows that there is no record.
    server.Inject(
        standin::Fault::WithResponse(http::Response{.status = 200, .body = body}).On("/getMe"));
    ASSERT_OK_AND_ASSIGN(const std::vector<std::string> stored,
                         getOrgNumsFromAuth(app.env().Auth, background));
    EXPECT_EQ(stored, listed);
    // Nor does it take the place of the stored record, which a start without the network reads.
    const Result<pb::PBUser> kept = auth::GetMe(*app.env().Auth, cache::kCacheOnly);
    ASSERT_OK(kept);
    EXPECT_EQ(auth::OrgNumsOf(*kept), listed);
    server.ClearFaults();
  }
}

TEST(CollectionsToSync, TheForestFundIsTurnedOnByUserInProduction) {
  fixture::App app({.app_name = "Zedavudav", .config = [](auto& config) { config.Prod = true; }});
  // The organisation is the same each time, so only the e-mail or the mobile number can make a
  // difference.
  const auto has_fund = [&](const std::string& email, const std::string& mobile) {
    pb::PBUser user;
    user.set_email(email);
    user.set_mobilenumber(mobile);
    const auto built = CollectionsToSync(app, {fixture::kOwnerOrgNum}, user).value();
    return orgconfig::GetCollection(built.collections, "UMSkogfond") != nullptr;
  };
  app.servers().config().Put("planner-" + companies::Ulvmark().configname() + ".json",
                             R"({"featureSwitches": [
      {"feature": "Skogfond", "username": "kari@ulvmark.invalid", "enabled": true},
      {"feature": "Skogfond", "username": "+4790000009", "enabled": true}]})");
  // Either detail is enough. The second user has an unlisted e-mail but a listed number; the third
  // differs from the second only in the last digit and gets nothing.
  EXPECT_TRUE(has_fund("kari@ulvmark.invalid", ""));
  EXPECT_TRUE(has_fund("other@ulvmark.invalid", "+4790000009"));
  EXPECT_FALSE(has_fund("other@ulvmark.invalid", "+4790000008"));
}

TEST(CollectionsToSync, TheAppDecidesTheCompaniesAndTheRoleOfTheGrants) {
  const fixture::App field_app({.user = fixture::kContractor});
  ASSERT_OK_AND_ASSIGN(auto built, CollectionsToSync(field_app, {fixture::kContractorOrgNum}, {}));
  EXPECT_NE(orgconfig::GetCollection(built.collections, fixture::kJobs), nullptr);

  // Takes the first company with the feature, whichever it is, so the registry must have at least
  // one.
  const companies::Company own =
      companies::FilterByFeature(companies::CompanyRegistry(), companypb::ACCESS_GRANTS)
          .companies(0);
  const fixture::App planner({.app_name = "OvraPlan"});
  ASSERT_OK_AND_ASSIGN(built, CollectionsToSync(planner, {own.orgnum()}, {}));
  // Here the jobs come under the company's own prefix, and the collection that the contractor got
  // is absent.
  EXPECT_EQ(orgconfig::GetCollection(built.collections, fixture::kJobs), nullptr);
  const auto* jobs = orgconfig::GetCollection(built.collections, own.prefix() + "RAravadaded");
  ASSERT_NE(jobs, nullptr);
  EXPECT_THAT(wire::LogText(jobs->syncfilter()), HasSubstr("org:" + own.orgnum() + ":planner"));
}

}  // namespace
}  // namespace ovra::appsetup
