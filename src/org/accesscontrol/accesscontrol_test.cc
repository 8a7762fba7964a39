#include <set>

#include "org/accesscontrol/access_grant.h"
#include "org/accesscontrol/definitions.h"
#include "schema/json/message_json.h"
#include "testing/check/check.h"

namespace ovra::accesscontrol {
namespace {

TEST(AccessGrant, RoundTrip) {
  EXPECT_EQ(Format("123456789", kRolePlanner), "org:123456789:planner");
  ASSERT_OK_AND_ASSIGN(const auto grant, Parse("org:123456789:client"));
  EXPECT_EQ(grant.OrgNum, "123456789");
  EXPECT_EQ(grant.Role, "client");
  EXPECT_THAT(Format("12345678", kRolePlanner), FailsWith("must be nine digits"));
}

TEST(AccessGrant, Malformed) {
  const std::pair<const char*, const char*> cases[] = {
      {"org", R"(access grant "org": want org:<orgnum>:<role>)"},
      {"org:123456789:client:", "want org:<orgnum>:<role>"},
      {"ORG:123456789:client", R"(subject type "ORG", want "org")"},
      {"org:1234567890:client", "organization number must be nine digits"},
      {"org:12345678x:client", "organization number must be nine digits"},
      {"org:123456789:Planner", R"(role "Planner", want one of [contractor client planner])"}};
  for (const auto& [grant, error] : cases) EXPECT_THAT(Parse(grant), FailsWith(error));
}

TEST(Definitions, NoCollectionIsGovernedTwice) {
  ASSERT_EQ(Definitions().size(), 26);
  std::set<std::string> seen;
  for (const auto& definition : Definitions()) {
    EXPECT_FALSE(definition.collections().empty());
    for (const std::string& name : definition.collections()) {
      EXPECT_EQ(name.starts_with(kCompanyPrefixPlaceholder), definition.has_rule()) << name;
      // The one collection that is both listed by name and derived from the job types.
      if (name.ends_with("POvrakontrollUngskogpleieTelling")) continue;
      EXPECT_TRUE(seen.insert(name).second) << name;
    }
  }
  EXPECT_EQ(ToJson(Definitions()[9]),
            R"({"collections":["{{COMPANY_PREFIX}}Stand"],"identifier":"stand-readonly",)"
            R"("description":"Read-only access to Stand data","rule":{"userInCompany":true,)"
            R"("lookurAravadadedParent":true,"bypassVisibility":true,"readOnly":true},)"
            R"("acceptedTokenSource":{"oqToken":true,"sdPlannerToken":true,)"
            R"("sdContractorToken":true}})");
}

}  // namespace
}  // namespace ovra::accesscontrol
