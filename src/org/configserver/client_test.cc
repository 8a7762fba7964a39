#include "org/configserver/client.h"

#include "base/http/client.h"
#include "org/companies/registry.h"
#include "testing/check/check.h"
#include "testing/config_server/config_server.h"

namespace ovra::configserver {
namespace {

using ::testing::MatchesRegex;

class ConfigClient : public ::testing::Test {
 protected:
  // Declared before client_, whose initialiser reads this server's address.
  standin::ConfigServer server_;
  // The base ends in two slashes and one test asks for a path that begins with two, to show that
  // joining them leaves a single slash.
  const std::shared_ptr<Client> client_ =
      *Client::New(http::SplitUrl(server_.url() + "//"), std::make_shared<http::Client>());
  const Context context_;
};

TEST_F(ConfigClient, NeedsAnAddressAndAClient) {
  // With both missing, the address is the one reported.
  EXPECT_THAT(Client::New(std::nullopt, nullptr), FailsWith("base URL is required"));
  EXPECT_THAT(Client::New(client_->URL(), nullptr), FailsWith("internet client is required"));
}

TEST_F(ConfigClient, FetchesPastCaches) {
  server_.Put("rapporter/generic.html", "<p>");
  server_.PutLayerDefinition("ZZStand", "{}");
  ASSERT_OK_AND_ASSIGN(const auto page, client_->Fetch(context_, "//rapporter/generic.html"));
  EXPECT_EQ(page.body, "<p>");
  EXPECT_EQ(page.headers.Get("Content-Type"), "text/html; charset=utf-8");
  // This path already has a query, so the random parameter has to follow "&" instead of "?".
  ASSERT_OK(client_->Fetch(context_, "layerdefinitions/ZZStand.json?v=1"));

  const auto requests = server_.http().Requests();
  EXPECT_THAT(requests.at(0).url, MatchesRegex(R"(/rapporter/generic\.html\?r=[a-zA-Z0-9]{10})"));
  EXPECT_THAT(requests.at(1).url, MatchesRegex(R"(.*\.json\?v=1&r=[a-zA-Z0-9]{10})"));

  // The stand-in tells this client's requests from those that read it as a local server.
  server_.ServeOnlyTheClient(true);
  EXPECT_OK(client_->Fetch(context_, "rapporter/generic.html"));
  EXPECT_EQ(http::Client().Do({.url = server_.url() + "/rapporter/generic.html"})->status, 404);
}

TEST_F(ConfigClient, Failures) {
  EXPECT_THAT(client_->Fetch(context_, "/gone.json"),
              FailsWith(R"(configserver client: unexpected status code 404 for "/gone.json")"));
  EXPECT_THAT(client_->Fetch(context_, "a\nb"), FailsWith("failed to create request: "));
  // The same broken file goes to both readers, whose errors begin differently.
  server_.Put("server.json", "{");
  EXPECT_THAT(client_->ServerJSON(context_), FailsWith("parse server.json: "));
  EXPECT_THAT(client_->GetOrgConfigForFileName(context_, "server.json"),
              FailsWith("configserver client: failed to decode response: "));
  // The body has some length, so that there is something to lose when the answer is cut short.
  server_.Put("long.json", std::string(100, ' '));
  server_.http().Inject(standin::Fault::CutShort().Once());
  EXPECT_THAT(client_->Fetch(context_, "long.json"), FailsWith("failed to read response body: "));
  // Comes last, since requests after it fail.
  server_.http().SetDown(true);
  EXPECT_THAT(client_->ServerJSON(context_), FailsWith("configserver client: request failed: "));
}

TEST_F(ConfigClient, ReadsThePlannersFileForAnEnvironment) {
  const auto read = [&](const char* app, const char* environment) {
    return client_->GetOrgConfigForCompanyApp(context_, companies::Kvistra(), app, environment);
  };
  const std::pair<const char*, const char*> cases[] = {{"production", "planner-kvistra.json"},
                                                       {"staging", "planner-kvistra.stg.json"},
                                                       {"testing", "planner-kvistra.stg.json"},
                                                       {"development", "planner-kvistra.dev.json"}};
  for (const auto& [environment, file] : cases) {
    // Staging and testing share a file, so it is rewritten with the environment's name before each
    // read: "testing" must come back, not the "staging" of the round before.
    server_.Put(file, Sprintf(R"({"name": %q})", environment));
    ASSERT_OK_AND_ASSIGN(const auto config, read("planner", environment));
    EXPECT_EQ(config.name(), environment);
  }
  // The short form that EnvironmentSuffix() takes is not accepted here.
  EXPECT_THAT(read("planner", "stg"), FailsWith("unsupported environment: stg"));
  EXPECT_THAT(read("vozuvarora", "production"), FailsWith("unsupported app: vozuvarora"));
}

}  // namespace
}  // namespace ovra::configserver
