/*
 * Runs the organisation calls through the login fixture against a test server whose accounts and
 * faults the tests control. SetMemberships changes the account on the server and leaves the
 * client's store alone, so a test can show when a stored number is answered as it is and when a
 * fresh answer corrects it. Other tests inject unreadable answers or take the server down, to see
 * what the cache still holds. The last ones cover saving, contractors and how numbers and search
 * words are escaped in the URL.
 */
#include "auth/organisations/organisations.h"

#include "auth/organisations/administration.h"
#include "auth/session/request.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/login/login.h"

namespace ovra::auth {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using OrgNums = std::vector<std::string>;
using standin::Fault;

// Keeps the order of the list, so ElementsAre checks that too. A plain PBOrganizations can be
// passed as well, since it converts to a Result.
OrgNums NumbersOf(const Result<pb::PBOrganizations>& list) {
  OrgNums numbers;
  for (const auto& org : list.value().organizations()) numbers.push_back(org.orgnum());
  return numbers;
}

// The constructor logs in, so each test starts with a token. The http_ reference can be bound in
// the class because the Login base is constructed before the members.
class OrganisationsTest : public ::testing::Test, public fixture::Login {
 protected:
  OrganisationsTest() { LogIn(); }

  // Replaces both lists of the account. Leaving out `administers` therefore withdraws the rights
  // too, which SetMemberships({}) relies on.
  void SetMemberships(OrgNums belongs_to, OrgNums administers = {}) {
    const auto directory = server().directory();
    directory->FindAccount(kMobile)->org_nums = std::move(belongs_to);
    directory->FindAccount(kMobile)->admin_for = std::move(administers);
  }

  standin::HttpServer& http_ = server().http();
};

TEST_F(OrganisationsTest, EachListCorrectsTheCurrentOrganisation) {
  SetMemberships({"A", "B"});
  // Nothing is stored yet, so this read fetches the list and stores its first number.
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "A");
  ASSERT_OK(SetCurrentOrganizationNum(auth(), "B"));
  // B comes second but is still listed, so the fetch must not put A back.
  EXPECT_THAT(NumbersOf(GetOrganizations(auth())), ElementsAre("A", "B"));
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "B");

  SetMemberships({"C", "A"});
  // The server no longer lists B, yet a stored number is answered without asking. The list fetched
  // next replaces it with C, the first one there.
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "B");
  ASSERT_OK(GetOrganizations_PBOrganizations(auth()));
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "C");

  SetMemberships({});
  // An empty list is a successful answer, but it clears the stored C, so the read after it has to
  // ask again and fails.
  ASSERT_OK(GetOrganizations_PBOrganizations(auth()));
  EXPECT_THAT(GetCurrentOrganizationNum(auth()), FailsWith("You are not part of an organisation"));
}

TEST_F(OrganisationsTest, AnOrganisationWithoutANumberIsNeverTheCurrentOne) {
  SetMemberships({"", "B"});
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "B");

  // A stored empty number counts as none, so the read goes on to the list, which has no usable
  // number either.
  ASSERT_OK(SetCurrentOrganizationNum(auth(), ""));
  SetMemberships({""});
  EXPECT_THAT(GetCurrentOrganizationNum(auth()), FailsWith("You are not part of an organisation"));
  // Asked twice, because the first failure must not leave an empty number behind for the second
  // call to answer.
  EXPECT_THAT(GetCurrentOrganizationNum(auth()), FailsWith("You are not part of an organisation"));
}

// The list of every organisation is for finding one, and names many that the user is no member of.
TEST_F(OrganisationsTest, ListingAllOrganisationsLeavesTheCurrentOneAlone) {
  SetMemberships({"A", "B"});
  ASSERT_OK(GetAllOrganizations_PBOrganizations(auth(), nullptr, cache::kCacheThenWeb));
  // This read fetches the user's own list, since listing all of them stored no choice.
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "A");

  ASSERT_OK(SetCurrentOrganizationNum(auth(), "B"));
  pb::PBOrganizations all;
  ASSERT_OK(GetAllOrganizations_PBOrganizations(auth(), &all));
  // B is not in this list, so choosing from it would have replaced the stored B. That makes the
  // next check meaningful.
  EXPECT_THAT(NumbersOf(all), Not(Contains("B")));
  EXPECT_EQ(GetCurrentOrganizationNum(auth()).value(), "B");
}

// An answer that cannot be read, such as the page of a filtering proxy on the way, is stored by the
// proxy like any other; that copy must not answer for the server from then on.
TEST_F(OrganisationsTest, AnUnreadableListOfAllIsAskedForAgain) {
  SetMemberships({"A", "B"});
  http_.Inject(Fault::WithStatus(200, "<html><body>Blocked by policy</body></html>").Times(2));
  EXPECT_TRUE(GetAllOrganizations_PBOrganizations(auth(), nullptr, cache::kCacheThenWeb)
                  .error()
                  .Is(errReadResponseBody));
  pb::PBOrganizations all;
  // This mode looks in the cache first, so a stored copy of the page would be read again here.
  ASSERT_OK(GetAllOrganizations_PBOrganizations(auth(), &all, cache::kCacheThenWeb));
  EXPECT_FALSE(NumbersOf(all).empty());
}

// Asked for from the server first, such an answer is stored over the lists that a start without
// the network reads; those stay.
TEST_F(OrganisationsTest, AnUnreadableListFromTheServerLeavesTheStoredOnes) {
  SetMemberships({"A", "B"});
  ASSERT_OK(GetOrganizations(auth()));
  pb::PBOrganizations all;
  ASSERT_OK(GetAllOrganizations_PBOrganizations(auth(), &all));
  const OrgNums all_numbers = NumbersOf(all);
  // One unreadable answer for each of the two calls below.
  http_.Inject(Fault::WithStatus(200, "<html><body>Blocked by policy</body></html>").Times(2));
  EXPECT_TRUE(GetOrganizations(auth()).error().Is(errReadResponseBody));
  EXPECT_TRUE(GetAllOrganizations_PBOrganizations(auth()).error().Is(errReadResponseBody));

  // With the server down both lists must come from the cache, so matching numbers show that the
  // unreadable answers did not take their place.
  http_.SetDown(true);
  ASSERT_OK_AND_ASSIGN(const pb::PBOrganizations own, GetOrganizations(auth()));
  EXPECT_THAT(NumbersOf(own), ElementsAre("A", "B"));
  ASSERT_OK(GetAllOrganizations_PBOrganizations(auth(), &all));
  EXPECT_EQ(NumbersOf(all), all_numbers);
}

TEST_F(OrganisationsTest, TheAdministeredOrganisationFollowsTheUsersRights) {
  SetMemberships({"E", "C", "D"}, {"D", "E"});
  // Ordered as the memberships E, C, D and not as the rights D, E.
  EXPECT_THAT(NumbersOf(GetOrgAdminOrganizations(auth())), ElementsAre("E", "D"));
  ASSERT_OK(SetCurrentOrgAdminOrgNum(auth(), "E"));
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "E");
  ASSERT_OK(SetCurrentOrgAdminOrgNum(auth(), "F"));
  // F is not administered, so the first of the rights, D, is answered and stored in its place.
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "D");
  SetMemberships({}, {"F", "D"});
  // F now comes first, and D is answered only because the fall-back above was stored.
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "D");

  SetMemberships({});
  // Losing the rights also clears the stored D. That is why F, and not D, is chosen once both are
  // back.
  EXPECT_THAT(GetCurrentOrgAdminOrgNum(auth()), FailsWith("You are not the administrator"));
  SetMemberships({}, {"F", "D"});
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "F");
}

// An empty number names no organisation: the administration calls would go to the server's list
// of all of them.
TEST_F(OrganisationsTest, AnEmptyNumberIsNeverTheAdministeredOrganisation) {
  SetMemberships({"", "D"}, {"", "D"});
  EXPECT_THAT(NumbersOf(GetOrgAdminOrganizations(auth())), ElementsAre("D"));
  // The empty number is also in the user record, so it would match if AdministeredNumbers did not
  // drop it. The second read finds the D that the first one stored.
  ASSERT_OK(SetCurrentOrgAdminOrgNum(auth(), ""));
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "D");
  EXPECT_EQ(GetCurrentOrgAdminOrgNum(auth()).value(), "D");

  SetMemberships({""}, {""});
  EXPECT_THAT(NumbersOf(GetOrgAdminOrganizations(auth())), ElementsAre());
  EXPECT_THAT(GetCurrentOrgAdminOrgNum(auth()), FailsWith("You are not the administrator"));
}

TEST_F(OrganisationsTest, ASavedOrganisationIsReadBackAlsoOffline) {
  pb::PBOrganization org;
  org.set_orgnum(kOrgNum);
  org.set_name("Ulvmark Skog");
  ASSERT_OK(PutOrganization_PBOrganization(auth(), kOrgNum, wire::Encode(org).value()));
  // Reading it online also leaves the answer in the cache, which the offline read at the end
  // depends on.
  ASSERT_OK_AND_ASSIGN(const std::string bytes, GetCurrentOrganization_PBOrganization(auth()));

  org.set_orgnum("7");
  EXPECT_THAT(PutOrganization_PBOrganization(auth(), "7", wire::Encode(org).value()),
              FailsWith("(403 Forbidden):\nNo access"));

  http_.SetDown(true);
  pb::PBOrganizations read;
  EXPECT_EQ(GetOrganization_SinglePBOrganization(auth(), kOrgNum, &read).value(), bytes);
  EXPECT_EQ(read.organizations(0).name(), "Ulvmark Skog");
}

TEST_F(OrganisationsTest, AContractorGetsAnAdministratorAndCanBeFound) {
  pb::PBOrgsHasAdmin asked;
  asked.add_orgs()->set_orgnum("200");
  // Taken before the user is added, so that the same question below shows what AddOrgAdminUser
  // changed.
  EXPECT_FALSE(CheckIfOrgsHasAdmin(auth(), asked).value().orgs(0).hasadmin());

  pb::PBUser2Add user;
  user.set_mobilenumber("90000002");
  user.set_orgnum("200");
  user.set_orgname("Hogst & Lass");
  ASSERT_OK(AddOrgAdminUser(auth(), user));
  EXPECT_EQ(CheckIfOrgsHasAdmin(auth(), asked).value().orgs(0).admins(0).phonenumber(), "90000002");

  EXPECT_EQ(LookupContractorOrg(auth(), "200").value().name(), "Hogst & Lass");
  EXPECT_THAT(NumbersOf(SearchContractors(auth(), "", "t & l")), ElementsAre("200"));
  // Unescaped, the ampersand would end the search word after "t" and start another parameter.
  EXPECT_EQ(http_.Requests().back().url, "/admin/setup/contractorSearch?q=t+%26+l");
  EXPECT_THAT(NumbersOf(SearchContractors(auth(), kOrgNum, "")), ElementsAre(kOrgNum));

  http_.SetDown(true);
  // The same lookup succeeded above, yet its answer is not served from the cache while the server
  // is down.
  EXPECT_FALSE(LookupContractorOrg(auth(), "200"));
  // What the user searched for may be a person's name, which no error text repeats.
  const auto failed = SearchContractors(auth(), "", "Ola Nordmann");
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().text(), Not(HasSubstr("Nordmann")));
  // The path stays in the error and the query is cut to dots, so a failure can be traced without
  // showing the search word.
  EXPECT_THAT(failed.error().text(), HasSubstr("request admin/setup/contractorSearch?... failed"));
  EXPECT_TRUE(failed.error().Is(errNoResponse));
}

TEST_F(OrganisationsTest, ANumberCannotChangeThePath) {
  // The number is escaped as one path segment.
  EXPECT_FALSE(GetOrganization_SinglePBOrganization(auth(), "1?x#"));
  // The first call reached the server once, which is the count that the refused calls below must
  // leave unchanged.
  ASSERT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(http_.Requests().back().url, "/admin/setup/organization/1%3Fx%23");
  // Numbers that climb out of the path are escaped into segments that the caching proxy still
  // reads as "..", so it refuses them and nothing more reaches the server.
  EXPECT_FALSE(GetOrganization_SinglePBOrganization(auth(), "../organizations?#"));
  EXPECT_FALSE(PutOrganization_PBOrganization(auth(), "..", ""));
  EXPECT_EQ(http_.Requests().size(), 1u);
}

}  // namespace
}  // namespace ovra::auth
