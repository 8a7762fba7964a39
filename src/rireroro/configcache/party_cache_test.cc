/*
 * Runs PartyCache against a test configuration server behind a caching proxy, both set up anew for
 * each test by the fixture. The tests ask their questions, change or remove documents on the
 * server or stall a request, and then check the answers, the captured log and the number of
 * requests that reached the server.
 */
#include "rireroro/configcache/party_cache.h"

#include <thread>

#include "base/error/kinds.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::configcache {
namespace {

using standin::Fault;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Keeps order and duplicates, so a comparison also checks that parties come in document order.
std::vector<std::string> Names(const std::vector<rireroro::SDMergedParty>& parties) {
  std::vector<std::string> names;
  for (const auto& party : parties) names.push_back(party.Name);
  return names;
}

class PartyCacheTest : public ::testing::Test {
 protected:
  // The number 910000001 is there twice to show that the first entry wins, and 910000002 has no
  // sellers.
  PartyCacheTest() {
    config_.Put("parties.json", R"([
      {"orgNum": "910000001", "name": "Sagbruk Nord", "name2": "Nordsag"},
      {"orgNum": "910000002", "name": "Skogeier Ås", "name2": "Sagbruket"},
      {"orgNum": "910000001", "name": "Duplikat"},
      {"orgNum": "910000003", "name": "Treforedling", "name2": "nord treforedling"}])");
    config_.Put("sellers.json", R"({"910000001": [{"PartyId": "p7"}, {"PartyId": "p8"}]})");
    proxy_->Start();
  }

  const fixture::LogCapture log_;
  standin::ConfigServer config_;
  fixture::Proxy proxy_;
  // Declared last because its initialiser reads config_ and proxy_, and members are initialised in
  // order of declaration. The proxy starts only afterwards, in the constructor's body; PartyCache
  // asks for the port at each fetch, not when it is made.
  PartyCache cache_{config_.url(), proxy_.server()};
};

TEST_F(PartyCacheTest, QuestionsAreAnsweredFromTheDocuments) {
  ASSERT_OK_AND_ASSIGN(const auto party, cache_.GetPartyByOrgNum("910000001"));
  EXPECT_EQ(party.Name, "Sagbruk Nord");
  EXPECT_THAT(cache_.GetPartyByOrgNum("910000001 "), FailsWith(""));
  EXPECT_NE(cache_.GetPartyByOrgNum("nobody").error().As<EmptyResult>(), nullptr);

  const struct {
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"Sagbruk Nord", "Skogeier Ås", "Duplikat", "Treforedling"}},
      {"SAG", {"Sagbruk Nord", "Skogeier Ås"}},    // The second only by its second name.
      {"nord", {"Sagbruk Nord", "Treforedling"}},  // Each party once.
      {"ås", {"Skogeier Ås"}},
      {"ingen", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(cache_.GetPartiesByName(c.text)), c.names) << c.text;

  ASSERT_TRUE(cache_.GetSellersByOrgNum("910000001").has_value());
  EXPECT_THAT(*cache_.GetSellersByOrgNum("910000001"), SizeIs(2));
  EXPECT_FALSE(cache_.GetSellersByOrgNum("910000002").has_value());
  // Finding nothing is no failure: neither "ingen" nor the missing sellers may leave a warning.
  EXPECT_THAT(log_.Text(), Not(HasSubstr("Unable to get")));
}

TEST_F(PartyCacheTest, AFailedDocumentFailsOnlyItsQuestions) {
  config_.Remove("parties.json");
  EXPECT_THAT(cache_.GetPartyByOrgNum("910000001"), FailsWith("server returned status: 404"));
  // An empty text matches every party, so an empty answer here can only come from the failed read.
  EXPECT_THAT(cache_.GetPartiesByName(""), IsEmpty());
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to get parties: server returned status: 404"));
  EXPECT_TRUE(cache_.GetSellersByOrgNum("910000001").has_value());

  // Two ways to fail in parsing: valid JSON of the wrong shape, and JSON that is cut short.
  config_.Put("parties.json", R"({"not": "a list"})");
  config_.Put("sellers.json", "[1, 2");
  // Uses a proxy of its own, since the first may still answer from the good sellers.json it has
  // just read.
  PartyCache fresh(config_.url(), fixture::Proxy().server());
  EXPECT_THAT(fresh.GetPartyByOrgNum("1"), FailsWith("failed to parse parties JSON: "));
  EXPECT_FALSE(fresh.GetSellersByOrgNum("910000001").has_value());
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to get sellers: failed to parse sellers JSON: "));
}

TEST_F(PartyCacheTest, ConcurrentQuestionsShareOneRead) {
  config_.http().Inject(Fault::Stall().On("/parties.json").Once());
  std::vector<std::thread> askers;
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] { EXPECT_OK(cache_.GetPartyByOrgNum("910000003")); });
  }
  // From here one read is known to be under way; the pause then gives the other threads time to
  // ask while it hangs.
  config_.http().AwaitStalled();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  config_.http().ReleaseStalled();
  // Joined before the count, so that no question is still running; destroying an unjoined
  // std::thread would also end the process.
  for (std::thread& asker : askers) asker.join();
  // Joined onto the one read, or answered from the proxy's copy of it.
  EXPECT_EQ(config_.http().RequestCount("/parties.json"), 1u);
}

}  // namespace
}  // namespace ovra::configcache
