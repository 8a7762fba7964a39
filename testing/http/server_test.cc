/*
 * Drives the server with a real client over loopback. The first test tells by the body which route
 * answered. The second queues one fault of several kinds and lets successive requests use them up,
 * with a run counter to show whether the route was reached.
 */
#include "testing/http/server.h"

#include <atomic>

#include "base/http/client.h"
#include "base/task/task.h"
#include "testing/check/check.h"

namespace ovra::standin {
namespace {

TEST(HttpServer, RoutesByMethodAndPatternWithTheLatestFirst) {
  HttpServer server;
  server.Route("/files/{rest...}", [](const Call& call) {
    return http::Response{.body = "rest " + call.Param("rest")};
  });
  server.Route("GET /files/{id}/name",
               [](const Call& call) { return http::Response{.body = "id " + call.Param("id")}; });
  server.Route("GET /exact", http::Response{.body = "exact"});

  http::Client client;
  const auto answer = [&](std::string method, const char* path) {
    return client.Do({.method = std::move(method), .url = server.url() + path}).value();
  };
  EXPECT_EQ(answer("GET", "/files/a%2Fb/name?x=1").body, "id a/b");
  EXPECT_EQ(answer("PUT", "/files/a/name").body, "rest a/name");
  // The empty segment cannot be an "{id}", so the older route answers, with "/name" as the rest.
  EXPECT_EQ(answer("GET", "/files//name").body, "rest /name");
  EXPECT_EQ(answer("GET", "/exact").body, "exact");
  EXPECT_EQ(answer("GET", "/exact/more").status, 404);
  EXPECT_EQ(answer("GET", "/files").status, 404);
  // The two are "a%2Fb/name" and "/name"; the PUT has another method, and "/files" lacks the
  // slash.
  EXPECT_EQ(server.RequestCount("GET /files/{rest...}"), 2u);
}

TEST(HttpServer, FaultsStrikeInOrderAndOnlyWhereAimed) {
  std::atomic<int> runs = 0;
  HttpServer server;
  server.Route("/a",
               [&](const Call&) { return http::Response{.body = Sprintf("run %d", ++runs)}; });
  for (const Fault& fault : {Fault::WithStatus(503), Fault::Drop(), Fault::LoseAnswer(),
                             Fault::CutShort(), Fault::Stall()}) {
    server.Inject(fault.On("/a").Once());
  }

  http::Client client;
  const std::string url = server.url() + "/a";
  // Another path leaves the queue untouched, so the 503 is still first in line.
  EXPECT_EQ(client.Get(server.url() + "/b")->status, 404);
  EXPECT_EQ(client.Get(url)->status, 503);
  EXPECT_THAT(client.Get(url), FailsWith("closed without an answer"));
  EXPECT_EQ(runs, 0);
  EXPECT_THAT(client.Get(url), FailsWith("closed without an answer"));
  EXPECT_THAT(client.Get(url), FailsWith("unexpected EOF"));

  task::Group stalled;
  stalled.Spawn([&] { EXPECT_EQ(client.Get(url)->body, "run 4"); });
  // Without this wait, the request below could take the stall in place of the spawned one.
  server.AwaitStalled();
  // The lost answer was run 1 and the one cut short run 2. The stalled request has not reached the
  // route, so this is run 3 and that one becomes run 4.
  EXPECT_EQ(client.Get(url)->body, "run 3");
  server.ReleaseStalled();
}

}  // namespace
}  // namespace ovra::standin
