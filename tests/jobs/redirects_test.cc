// Where the caching proxy lets a map service's redirect lead: not into the plan tunnel, which
// would present the user's token to whoever sent the redirect.
#include <gmock/gmock.h>

#include <string>

#include "base/http/client.h"
#include "base/http/socket.h"
#include "base/http/tcp.h"
#include "base/settings/settings.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/http/server.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// "http://localhost:PORT/c-CAPABILITY" of the proxy, as the job map hands it to the map view.
std::string ProxyOrigin(Host& host) {
  svc::MapModelRequest request;
  request.mutable_jobid()->set_globalid("job-1");
  request.mutable_jobid()->set_collection(kJobs);
  request.mutable_jobid()->set_subcollection(kStands);
  request.set_maptype(svc::SilviCultureJobs);
  const svc::MapModelResponse built =
      host.Call<svc::MapModelResponse>("GetMapModel", request).value();
  const auto map = wire::Decode<pb::PBMapViewModel>(built.mapviewmodelprotobufbytes()).value();
  for (const auto& layer : map.baselayers()) {
    if (const auto [origin, rest, found] = text::Cut(layer.url(), "/mapcache/"); found) {
      return std::string(origin);
    }
  }
  return "";
}

TEST_F(JobsHostTest, AMapServicesRedirectDoesNotLeadIntoThePlanTunnel) {
  const int tunnel_port = http::Listener::Bind(0).value().port();
  standin::HttpServer map_service;
  map_service.Route(
      "", http::Response{.status = 302,
                         .headers = {{"Location", Sprintf("http://127.0.0.1:%d/", tunnel_port)}}});
  const std::string tile = Sprintf("/mapcache/%s/tile/1/2/3", map_service.host());
  EXPECT_TRUE(Run([&](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    const http::Listener plan_proxy = http::Listener::Open(0).value();
    const ScopedSettings tunnel([&](Settings& settings) {
      settings.Proxy.PlanTunnelPort = tunnel_port;
      settings.Proxy.PlanProxyTest = Sprintf("127.0.0.1:%d", plan_proxy.port());
    });
    ASSERT_TRUE(host.Call<svc::ZevireriredareTunnelStatus>("OpenZevireriredareTunnel")->open());
    const std::string proxy = ProxyOrigin(host);
    ASSERT_THAT(proxy, HasSubstr("/c-"));
    host.TakeLog();

    ASSERT_OK_AND_ASSIGN(const http::Response answer, http::Client().Get(proxy + tile));
    EXPECT_GE(answer.status, 400);
    EXPECT_THAT(host.TakeLog(), Not(HasSubstr("plan tunnel:")));
    EXPECT_FALSE(http::Accept(plan_proxy.sockets().front().get()).value());
  }));
  EXPECT_EQ(map_service.RequestCount(), 1u);
}

}  // namespace
}  // namespace ovra::fixture
