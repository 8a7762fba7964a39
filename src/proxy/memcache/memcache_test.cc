/*
 * Runs the cache against a local web server to see which modes fetch, store or read, and without a
 * client where no fetch may happen. The tests go through HandleRequest() alone and tell the source
 * of an answer by its body or status.
 */
#include "proxy/memcache/memcache.h"

#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/http/server.h"

namespace ovra::memcache {
namespace {

TEST(Memcache, FetchesAndKeepsByMode) {
  standin::HttpServer web;
  // The body is the number of requests so far, so it shows which fetch an answer came from.
  web.Route("GET /a", [&](const standin::Call&) {
    return http::TextResponse(200, Sprint(web.RequestCount()));
  });
  const auto handler = New(std::make_shared<http::Client>(), HTTP);
  const auto get = [&](std::string_view path, cache::CollectionMode mode) {
    return handler->HandleRequest(cache::NewRequest("GET", "tiles", web.host().append(path), mode))
        .value();
  };

  EXPECT_EQ(get("/a", cache::kCacheOnly).StatusCode, 404);
  EXPECT_EQ(get("/a", cache::kWebThenCache).Body, "1");
  EXPECT_EQ(get("/a", "").Body, "1");
  // The second fetch is not stored, so the next read still finds "1".
  EXPECT_EQ(get("/a", cache::kWebNoCache).Body, "2");
  EXPECT_EQ(get("/a", cache::kCacheOnly).Body, "1");
  EXPECT_EQ(get("/a", cache::kReadWebUpdateCache).Body, "3");
  EXPECT_EQ(
      handler->HandleRequest({.url = web.url() + "/a", .headers = {{"collection", "c"}}})->Body,
      "3");

  EXPECT_EQ(get("/missing", "").StatusCode, 404);
  EXPECT_EQ(get("/missing", "").StatusCode, 404);
  // The 404 was not kept, so both requests reached the server.
  EXPECT_EQ(web.RequestCount("/missing"), 2);
}

TEST(Memcache, KeepsTheFirstValueWritten) {
  // No client is needed, because kCacheOnly is answered before any fetch.
  const auto handler = New(nullptr, HTTPS);
  http::Request write = cache::NewRequest("POST", "c", "key", cache::kCacheOnly);
  write.body = "first";
  EXPECT_EQ(handler->HandleRequest(write)->StatusCode, 200);
  write.body = "second";
  EXPECT_EQ(handler->HandleRequest(write)->Body, "first");
  ASSERT_OK_AND_ASSIGN(
      auto read, handler->HandleRequest(cache::NewRequest("GET", "c", "key", cache::kCacheOnly)));
  EXPECT_EQ(read.Body, "first");
  // A value that was written, not fetched, is stored without a status.
  EXPECT_EQ(read.StatusCode, 0);
}

TEST(Memcache, RefusesWhatItCannotAddress) {
  EXPECT_THAT(New(nullptr, HTTPS)->HandleRequest({.url = "plain"}),
              FailsWith("invalid URL. Must be"));
  EXPECT_THAT(New(nullptr, "")->HandleRequest({.url = "/c/host/a"}),
              FailsWith("no URL scheme configured"));
}

}  // namespace
}  // namespace ovra::memcache
