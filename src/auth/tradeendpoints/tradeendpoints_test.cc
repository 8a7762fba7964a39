#include <thread>

#include "auth/tradeendpoints/credentials.h"
#include "auth/tradeendpoints/endpoints.h"
#include "base/cache/values.h"
#include "base/file/file.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"

namespace ovra::tradeendpoints {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

TEST(Environment, IsFoundInAnyTextThatMentionsIt) {
  const struct {
    std::string_view text, environment, internal;
  } cases[] = {{"development", "utv.", "dev"},
               {"utv-test", "utv.", "dev"},
               {"test", "tst.", "tst"},
               {"staging", "stg.", "stg"},
               {"Test", "", ""},
               {"", "", ""}};
  // "Test" gives production because the search is case-sensitive, and the empty text does because
  // it mentions nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(SdEnv(c.text).String(), c.environment) << c.text;
    EXPECT_EQ(SdEnv(c.text).ToInternal(), c.internal) << c.text;
  }
  EXPECT_EQ(SDEnvironment("other").ToInternal(), "stg");
}

TEST(Endpoint, ItsDomainNameIsTheFirstLabelOfItsHost) {
  // The dot in the path "/a.b" must not count, nor may the scheme become part of the label.
  EXPECT_EQ(Endpoint{"https://ulv.trade.invalid/a.b"}.ClientDomainName(), "ulv");
  EXPECT_EQ(Endpoint{"ulv.trade.invalid"}.ClientDomainName(), "ulv");
  EXPECT_EQ(Endpoint{}.ClientDomainName(), "");
}

class EndpointsTest : public ::testing::Test {
 protected:
  auto NewFetcher(std::string_view environment = kProduction) {
    return NewEndpointsFetcher(proxy_.server(), SDEnvironment(environment), config_.url());
  }

  standin::ConfigServer config_;
  fixture::Proxy proxy_;
};

TEST_F(EndpointsTest, TheListIsHeldAndEndsWithFjellvang) {
  config_.Put("rireroro/endpoints.stg.json", R"([{"clientName": "U", "OrgNum": "1"}])");
  ASSERT_OK_AND_ASSIGN(const auto fetcher, NewFetcher(kStaging));
  EXPECT_THAT(fetcher->GetEndpoints(/*refresh=*/true).value(),
              ElementsAre(Endpoint{.ClientName = "U", .OrgNum = "1"},
                          Endpoint{.EndpointURL = "https://fakevh.ovra.invalid",
                                   .ClientName = "FJELLVANG uten VH",
                                   .OrgNum = "100000012",
                                   .AppEnvironment = "stg."}));
  // Creating the fetcher already asks the server once, so a count of 1 means that even
  // refresh=true made no second request.
  EXPECT_EQ(config_.http().RequestCount(), 1);

  // A fetcher can also be made without a proxy, as long as the config server answers.
  ASSERT_OK(NewEndpointsFetcher(nullptr, SDEnvironment(kStaging), config_.url()));
  config_.http().SetDown(true);
  // With the server down, creation can succeed only from the document that the proxy kept.
  EXPECT_OK(NewFetcher(kStaging));
}

TEST_F(EndpointsTest, ABadCachedDocumentIsFetchedAgain) {
  EXPECT_THAT(NewEndpointsFetcher(proxy_.server(), SDEnvironment(), ""),
              FailsWith("configServerURL is required"));
  // Nothing has been put on the server yet, hence the 404.
  EXPECT_THAT(NewFetcher(), FailsWith("failed to get endpoints: bad status code: 404 from"));
  config_.Put("rireroro/endpoints.json", "{");
  EXPECT_THAT(NewFetcher(), FailsWith("failed to get endpoints: "));
  // The broken "{" must not answer for the server now that it has a good document.
  config_.Put("rireroro/endpoints.json", "[]");
  // The server's list is empty, so the one entry is the one that the fetcher appends.
  EXPECT_THAT(NewFetcher().value()->GetEndpoints().value(), SizeIs(1));
}

class CredentialsTest : public ::testing::Test {
 protected:
  std::optional<std::string> Stored() {
    return cache::BytesFromCache(*proxy_, "/rireroro/credentials").value();
  }

  const fixture::LogCapture log_;
  fixture::Proxy proxy_;
  const fixture::TempDir keys_;
  const CredentialStore store_{proxy_.server(),
                               std::make_shared<secrets::SecretStore>(keys_.path())};
};

TEST_F(CredentialsTest, OneIsKeptSealedForEachOrganisation) {
  EXPECT_THAT(store_.GetPersistedCredentials(), IsEmpty());
  const Credential first("kari", "s3cret", "1"), second("kari", "s3cret", "2");
  Credential changed("kari", "n3w s3cret", "1");
  for (const Credential& credential : {first, second, changed}) {
    ASSERT_OK(store_.PersistCredential(credential));
  }
  // The organisation number is the key: `changed` replaces `first` in its place although the
  // password differs, and `second` stays although user and password equal those of `first`.
  EXPECT_THAT(store_.GetPersistedCredentials(), ElementsAre(changed, second));

  // Sealing anew would give other bytes.
  const auto sealed = Stored();
  // Storing an equal credential must leave the sealed bytes as they are.
  ASSERT_OK(store_.PersistCredential(second));
  EXPECT_EQ(Stored(), sealed);

  ASSERT_OK(store_.DeleteCredential("1"));
  // Deleting an organisation that has no credential succeeds and changes nothing.
  ASSERT_OK(store_.DeleteCredential("3"));
  EXPECT_THAT(store_.GetPersistedCredentials(), ElementsAre(second));
  // Searching for "s3cret" finds "n3w s3cret" as well, since it contains it.
  for (const char* secret : {"kari", "s3cret"}) {
    EXPECT_THAT(file::ReadFile(proxy_->ServerDbPath()).value() + log_.Text(),
                Not(HasSubstr(secret)));
  }

  changed.Invalidate();
  EXPECT_EQ(changed, Credential("", "", "1"));
}

// Readers get an empty list and a log line, but writers must fail: a list built from that empty
// result would replace all that was stored with a single credential.
TEST_F(CredentialsTest, AListThatCannotBeReadIsNotShortened) {
  ASSERT_OK(cache::BytesToCache(*proxy_, "/rireroro/credentials", "damaged"));
  EXPECT_THAT(store_.GetPersistedCredentials(), IsEmpty());
  EXPECT_THAT(log_.Text(), HasSubstr("Unable to fetch credentials"));
  EXPECT_FALSE(store_.PersistCredential({"kari", "pw", "1"}));
  EXPECT_FALSE(store_.DeleteCredential("1"));
  EXPECT_EQ(Stored(), "damaged");

  // This replaces the damaged bytes outright, after which single credentials can be stored again.
  ASSERT_OK(store_.doPersistCredentials({}));
  EXPECT_OK(store_.PersistCredential({"kari", "pw", "1"}));
}

// Each writer has to read the list, add to it and store it as one step, or two writers starting
// from the same list would drop one another's entry. The inner block joins the threads before the
// count, and `org` is captured by value because the loop goes on changing it.
TEST_F(CredentialsTest, WritersAtTheSameTimeLoseNothing) {
  {
    std::vector<std::jthread> writers;
    for (int org = 0; org < 8; ++org) {
      writers.emplace_back(
          [&, org] { EXPECT_OK(store_.PersistCredential({"kari", "pw", Sprintf("%d", org)})); });
    }
  }
  EXPECT_THAT(store_.GetPersistedCredentials(), SizeIs(8));
}

}  // namespace
}  // namespace ovra::tradeendpoints
