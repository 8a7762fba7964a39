/*
 * Checks which requests carry the login token and what goes out after a logout. A function client
 * records each request in `sent` and answers with a default response, so the headers can be read
 * as they would have left the app.
 */
#include "devadav/client/app_client.h"

#include <gmock/gmock.h>

#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::appclient {
namespace {

TEST(AppClient, ShowsTheTokenOnlyToTheOperatorsOwnServers) {
  fixture::App app;
  const std::string proxy = Sprintf("localhost:%d", app.store().Port());
  std::vector<http::Request> sent;
  const auto env = std::make_shared<appstate::Environment>(appstate::StartUp{
      .Config = {.AuthServer = "https://auth.ovra.invalid",
                 .SyncServer = "http://sync.ovra.invalid:8443/root",
                 .ArcGisTokens = "https://tokens.ovra.invalid/generate",
                 .RequestHeaders = {{{"tiles.ovra.invalid/v1", {}}, {"http://" + proxy, {}}}}},
      .Auth = app.env().Auth,
      .httpClient = std::make_shared<http::FunctionClient>([&](http::Request request) {
        sent.push_back(std::move(request));
        return http::Response();
      })});
  AppClient client(env);

  // Scheme, host and port decide together, whatever the path: the host may differ in case, and 443
  // may be written out for https. An entry without a scheme, such as tiles, gets the token over
  // https but not over http. The proxy gets none although it is listed, and an operator's host
  // before an "@" or in the query does not count.
  const std::pair<std::string, bool> cases[] = {
      {"https://auth.ovra.invalid/getMe", true},
      {"https://AUTH.ovra.invalid:443/", true},
      {"http://sync.ovra.invalid:8443/search", true},
      {"https://tokens.ovra.invalid/other", true},
      {"https://tiles.ovra.invalid/identify", true},
      {"http://tiles.ovra.invalid/identify", false},
      {"http://sync.ovra.invalid/search", false},
      {"https://auth.ovra.invalid.maps.invalid/", false},
      {"https://auth.ovra.invalid@maps.invalid/", false},
      {"https://maps.invalid/?from=https://auth.ovra.invalid", false},
      {"http://" + proxy + "/mapcache/maps.invalid/tile", false},
      {"/no/host", false},
  };
  for (const auto& [url, with_token] : cases) {
    ASSERT_OK(client.Do({.url = url}));
    EXPECT_EQ(sent.back().headers.Has("Authorization"), with_token) << url;
    EXPECT_EQ(sent.back().headers.Get("Accept-Language"), "nb_NO");
  }

  // Emptied first, so that whatever it holds afterwards was sent while nobody was logged in.
  sent.clear();
  ASSERT_OK(env->Auth->Logout());
  EXPECT_EQ(client.Do({.url = "https://auth.ovra.invalid/getMe"}).value().status, 401);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace ovra::appclient
