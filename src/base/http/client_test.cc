#include "base/http/client.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/archive/gzip.h"
#include "base/crypto/random.h"
#include "base/file/file.h"
#include "base/http/errors.h"
#include "base/http/loopback.h"
#include "base/http/server.h"
#include "base/http/socket.h"
#include "base/http/tcp.h"
#include "base/http/unpack_budget.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/future.h"
#include "base/task/task.h"
#include "base/text/encoding.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/http/server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::http {
namespace {

using standin::Call;
using standin::Fault;
using ::testing::ElementsAre;

// The text "unpacked".
const std::string kPacked =
    *text::HexDecode("1f8b08000000000000032bcd2b484cce4e4d010096622fca08000000");

MATCHER_P(FailsAs, sentinel, "") {
  *result_listener << (arg ? "it succeeded" : arg.error().text());
  return !arg && arg.error().Is(*sentinel);
}

Response RedirectTo(int status, std::string location) {
  return {.status = status, .headers = {{"Location", std::move(location)}}, .body = "moved"};
}

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    server.Route("", [](const Call& call) { return Response{.body = call.body}; });
    server.Route("/big", Response{.body = big});
  }

  Request Last() const { return server.Requests().back(); }

  const std::string big = std::string(150'000, 'x');
  standin::HttpServer server;
  const std::string url = server.url();
  FakeClock clock;
  Client client;
};

TEST_F(ClientTest, SendsUrlHeadersAndBodyAsGivenOverOneConnection) {
  ASSERT_OK(client.Do({.method = "DELETE",
                       .url = url + "/a/https://h//x/../ø?q=%20&j={\"a\": 1}#part",
                       .headers = {{"collectionMode", "1"},
                                   {"collectionMode", "2"},
                                   {"Empty", ""},
                                   {"Host", "other"},
                                   {"Content-Length", "99"}},
                       .body = std::string("a\0b", 3)}));
  const Request first = Last();
  EXPECT_EQ(first.method, "DELETE");
  EXPECT_EQ(first.url, "/a/https://h//x/../%C3%B8?q=%20&j={\"a\":%201}");
  EXPECT_EQ(first.host, server.host());
  EXPECT_EQ(first.body, std::string("a\0b", 3));
  EXPECT_EQ(first.headers, (Headers{{"User-Agent", "Ovra"},
                                    {"Accept-Encoding", "gzip"},
                                    {"collectionMode", "1"},
                                    {"collectionMode", "2"},
                                    {"Empty", ""},
                                    {"Content-Length", "3"}}));

  ASSERT_OK(client.Do({.method = "POST", .url = url}));
  EXPECT_EQ(Last().headers.Get("Content-Length"), "0");
  EXPECT_EQ(client.Do({.method = "HEAD", .url = url + "/big"})->headers.Get("content-length"),
            "150000");
  EXPECT_EQ(Last().remote_address, first.remote_address);

  ASSERT_OK(Client({.user_agent = "Named"}).Do({.url = url, .headers = {{"user-agent", "own"}}}));
  EXPECT_THAT(Last().headers.Values("User-Agent"), ElementsAre("Named"));
}

TEST_F(ClientTest, RefusesMalformedRequestsUnsent) {
  const Request kCases[] = {
      {.method = "GET /", .url = url},
      {.url = url + "/a\r\nb"},
      {.url = url, .headers = {{"A", "1\r\nB: 2"}}},
      {.url = url, .headers = {{"A B", "1"}}},
      {.url = "file:///etc/passwd"},
      {.url = "/no/host"},
      {.url = "http:///"},
  };
  for (const Request& request : kCases) EXPECT_THAT(client.Do(request), FailsAs(&kInvalidRequest));
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(ClientTest, UnpacksGzipUnlessTheCallerAskedForIt) {
  server.Route("", Response{.headers = {{"Content-Encoding", "gzip"}}, .body = kPacked});
  ASSERT_OK_AND_ASSIGN(const Response unpacked, client.Get(url));
  EXPECT_EQ(unpacked.body, "unpacked");
  EXPECT_TRUE(unpacked.headers.empty());
  ASSERT_OK_AND_ASSIGN(const Response packed,
                       client.Do({.url = url, .headers = {{"Accept-Encoding", "gzip"}}}));
  EXPECT_EQ(packed.body, kPacked);
  EXPECT_EQ(packed.headers.Get("Content-Encoding"), "gzip");
}

TEST_F(ClientTest, FollowsRedirectsAndKeepsCredentialsFromOtherHosts) {
  standin::HttpServer other;
  server.Route("/keep", RedirectTo(307, "next"));
  server.Route("/see", RedirectTo(303, "/next"));
  server.Route("/away", RedirectTo(302, other.url() + "/x"));
  server.Route("/loop", RedirectTo(301, "/loop"));
  server.Route("/file", RedirectTo(302, "file:///etc/passwd"));
  std::vector<int64_t> progress;
  const auto post = [&](const char* path) {
    return client.Do({.method = "POST",
                      .url = url + path,
                      .headers = {{"Authorization", "s"}, {"X-Api-Key", "s"}, {"Tag", "t"}},
                      .body = "b",
                      .transfer = {.on_upload_progress = [&](int64_t sent, int64_t) {
                        progress.push_back(sent);
                      }}});
  };

  EXPECT_EQ(post("/keep")->body, "b");
  EXPECT_EQ(Last().String(), "POST /next");
  EXPECT_EQ(Last().headers.Get("Authorization"), "s");
  EXPECT_THAT(progress, ElementsAre(1));
  EXPECT_EQ(post("/see")->body, "");
  EXPECT_EQ(Last().String(), "GET /next");

  EXPECT_EQ(post("/away")->status, 404);
  const Headers forwarded = other.Requests().at(0).headers;
  EXPECT_FALSE(forwarded.Has("Authorization") || forwarded.Has("X-Api-Key"));
  EXPECT_EQ(forwarded.Get("Tag"), "t");

  EXPECT_THAT(post("/loop"), FailsWith("stopped after 10 redirects"));
  EXPECT_THAT(post("/file"), FailsWith("unsupported protocol scheme"));
}

// Whoever asks for it gets the answer to the request it sent, or the redirect that would have
// sent it on without its body.
TEST_F(ClientTest, FollowsOnlyTheRedirectsThatSendTheRequestOnWholeWhereAsked) {
  for (const int status : {301, 302, 303, 307}) {
    server.Route(Sprintf("/%d", status), RedirectTo(status, "/next"));
  }
  const auto send = [&](const char* method, int status) {
    return client.Do({.method = method,
                      .url = url + Sprintf("/%d", status),
                      .body = method == std::string_view("GET") ? "" : "b",
                      .transfer = {.follows_only_whole_redirects = true}});
  };
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    for (const int status : {301, 302, 303}) {
      ASSERT_OK_AND_ASSIGN(const Response answer, send(method, status));
      EXPECT_EQ(answer.status, status) << method;
      EXPECT_EQ(answer.body, "moved") << method;
      EXPECT_EQ(Last().String(), Sprintf("%s /%d", method, status));
    }
    EXPECT_EQ(send(method, 307)->body, "b") << method;
    EXPECT_EQ(Last().String(), Sprintf("%s /next", method));
  }
  for (const char* method : {"GET", "HEAD"}) {
    ASSERT_OK_AND_ASSIGN(const Response answer, send(method, 303));
    EXPECT_EQ(answer.status, 200) << method;
    EXPECT_EQ(Last().String(), Sprintf("%s /next", method));
  }
}

TEST_F(ClientTest, FollowsNoRedirectToTheProgramsOwnPortsOrFromHttpsToHttp) {
  standin::HttpServer tunnel;
  const std::string tunnel_url = tunnel.url();
  const standin::Certificate certificate = standin::GenerateCertificate();
  standin::HttpServer secure(certificate);
  secure.Route("/down", RedirectTo(302, url + "/x"));
  secure.Route("/up", RedirectTo(302, secure.url() + "/x"));
  server.Route("/tunnel", RedirectTo(302, tunnel_url + "/"));
  server.Route("/localhost", RedirectTo(307, Sprintf("http://localhost:%d/", tunnel.port())));
  server.Route("/tls", RedirectTo(302, secure.url() + "/up"));
  Client trusting({.trusted_roots_pem = certificate.certificate_pem});

  EXPECT_EQ(client.Get(url + "/tunnel")->status, 404);
  {
    const OwnPort own(tunnel.port());
    EXPECT_THAT(client.Get(url + "/tunnel"),
                FailsWith("refused a redirect to a port of this program"));
    EXPECT_THAT(client.Get(url + "/localhost"),
                FailsWith("refused a redirect to a port of this program"));
    // Other names of this machine lead to the same listener.
    for (const char* host : {"0.0.0.0", "LOCALHOST", "localhost.", "a.localhost", "2130706433",
                             "0x7f000001", "0177.0.0.1", "127.1", "[::ffff:127.0.0.1]"}) {
      server.Route("/other", RedirectTo(302, Sprintf("http://%s:%d/", host, tunnel.port())));
      EXPECT_THAT(client.Get(url + "/other"),
                  FailsWith("refused a redirect to a port of this program"))
          << host;
    }
  }
  EXPECT_EQ(tunnel.RequestCount(), 1u);

  EXPECT_THAT(trusting.Get(secure.url() + "/down"),
              FailsWith("refused a redirect from https to http"));
  EXPECT_EQ(trusting.Get(url + "/tls")->status, 404);
  EXPECT_EQ(server.RequestCount("GET /x"), 0u);
}

// A map service's address in a layer is no more the caller's own than a redirect is: by whatever
// name leads to this machine, it does not reach a port that this program serves.
TEST_F(ClientTest, ATargetThatSomeoneOutsideChoseKeepsOffTheProgramsOwnPorts) {
  standin::HttpServer tunnel;
  const OwnPort own(tunnel.port());
  const auto from_outside = [&](const std::string& host) {
    return client.Do({.method = "get",
                      .url = Sprintf("http://%s:%d/", host, tunnel.port()),
                      .transfer = {.keeps_off_own_ports = true}});
  };
  for (const char* host : {"127.0.0.1", "localhost", "LOCALHOST.", "a.localhost", "0.0.0.0",
                           "127.1", "2130706433", "[::1]", "[::ffff:127.0.0.1]"}) {
    EXPECT_THAT(from_outside(host), FailsWith("refused a request to a port of this program"))
        << host;
  }
  // Through a proxy, which looks the name up itself, by no name at all.
  ASSERT_EQ(setenv("http_proxy", url.c_str(), 1), 0);
  EXPECT_THAT(from_outside("plans.example"),
              FailsWith("refused a request to a port of this program"));
  unsetenv("http_proxy");
  EXPECT_EQ(tunnel.RequestCount(), 0u);
  EXPECT_EQ(server.RequestCount(), 0u);

  // The caller's own request goes there, and one from outside to any other port of this machine.
  EXPECT_EQ(client.Get(tunnel.url())->status, 404);
  ASSERT_OK(client.Do({.url = url, .transfer = {.keeps_off_own_ports = true}}));
}

TEST_F(ClientTest, FollowsNoRedirectFromOutsideToThisMachineOrItsNetworks) {
  standin::HttpServer inside;
  const std::string targets[] = {inside.url(),
                                 Sprintf("http://localhost:%d", inside.port()),
                                 "http://[::1]:1",
                                 "http://10.0.0.1:1",
                                 "http://169.254.169.254",
                                 "http://192.168.1.1",
                                 "http://[fe80::1]:1",
                                 "http://0.0.0.0:1"};
  std::atomic<size_t> next = 0;
  server.Route("", [&](const Call& call) {
    if (call.url.contains("outside.invalid/away")) return RedirectTo(302, "http://other.invalid/");
    if (call.url.contains("other.invalid")) return Response{.body = "there"};
    return RedirectTo(302, targets[next] + "/");
  });
  // The proxy of the environment stands in for the internet.
  ASSERT_EQ(setenv("http_proxy", url.c_str(), 1), 0);
  for (; next < std::size(targets); ++next) {
    EXPECT_THAT(Client().Get("http://outside.invalid/"),
                FailsWith("refused a redirect to an address of this machine or a private network"))
        << targets[next];
  }
  // That the proxy is on this machine keeps no redirect from one host outside to another.
  EXPECT_EQ(Client().Get("http://outside.invalid/away")->body, "there");
  unsetenv("http_proxy");
  EXPECT_EQ(server.RequestCount(), std::size(targets) + 2);
  EXPECT_EQ(inside.RequestCount(), 0u);
}

// A proxy looks a redirect's name up itself, and one on this machine may be pointed back at it:
// through a proxy, no name leads to a port of this program.
TEST_F(ClientTest, FollowsNoRedirectThroughAProxyToAPortOfThisProgramByAnyName) {
  standin::HttpServer tunnel;
  const OwnPort own(tunnel.port());
  server.Route("", [&](const Call& call) {
    if (call.url.contains("outside.invalid/")) {
      return RedirectTo(302, Sprintf("http://rebound.invalid:%d/", tunnel.port()));
    }
    return Response{.body = "forwarded"};
  });
  ASSERT_EQ(setenv("http_proxy", url.c_str(), 1), 0);
  EXPECT_THAT(Client().Get("http://outside.invalid/"),
              FailsWith("refused a redirect to a port of this program"));
  unsetenv("http_proxy");
  EXPECT_EQ(server.RequestCount(), 1u);
}

// A redirect's host is looked up again by the connection, and the server that answers for the name
// may point it at this machine whatever it answered before. So the address that is connected is
// the one judged, a kept connection's too. Here the first target stands for a host outside.
TEST_F(ClientTest, JudgesTheAddressThatARedirectConnectsTo) {
  Client outside({.stands_outside = [this](int port) { return port == server.port(); }});
  const Listener tunnel = Listener::Open(0).value();
  standin::HttpServer kept_tunnel;
  standin::HttpServer inside;
  const OwnPort own(tunnel.port());
  const OwnPort own_kept(kept_tunnel.port());
  server.Route("/tunnel", RedirectTo(302, Sprintf("http://127.0.0.1:%d/", tunnel.port())));
  server.Route("/kept", RedirectTo(302, kept_tunnel.url() + "/"));
  server.Route("/inside", RedirectTo(307, Sprintf("http://localhost:%d/", inside.port())));

  // The tunnel's stand-in takes what comes on one connection and closes it.
  std::string reached;
  const CancelContext listening;
  task::Group tunnel_side;
  tunnel_side.Spawn([&] {
    Result<Socket> socket = AwaitConnection(listening, tunnel);
    std::array<char, 4096> buffer;
    if (const Result<size_t> count = socket ? socket->Read(buffer) : 0; count) {
      reached.assign(buffer.data(), *count);
    }
  });
  EXPECT_THAT(outside.Get(url + "/tunnel"),
              FailsWith("refused a redirect to a port of this program"));
  listening.Cancel();
  tunnel_side.Wait();
  EXPECT_EQ(reached, "");
  // The caller may go there itself, but a connection kept from that is no way in for a redirect.
  ASSERT_OK(outside.Get(kept_tunnel.url()));
  EXPECT_THAT(outside.Get(url + "/kept"),
              FailsWith("refused a redirect to a port of this program"));
  EXPECT_EQ(kept_tunnel.RequestCount(), 1u);

  EXPECT_THAT(outside.Get(url + "/inside"),
              FailsWith("refused a redirect to an address of this machine or a private network"));
  EXPECT_EQ(inside.RequestCount(), 0u);
}

// A service's name may lead outside for the connection and to this machine when it is looked up
// again. A transfer began where its first connection went, so a redirect from there does not
// lead to this machine.
TEST_F(ClientTest, AFirstTargetCountsWhereItWasConnected) {
  standin::HttpServer inside;
  Client outside({.stands_outside = [this](int port) { return port == server.port(); }});
  server.Route("/inside", RedirectTo(302, inside.url() + "/"));
  EXPECT_THAT(outside.Get(url + "/inside"),
              FailsWith("refused a redirect to an address of this machine or a private network"));
  EXPECT_EQ(inside.RequestCount(), 0u);
  // From this machine, its own services may send the client on to one another.
  EXPECT_EQ(client.Get(url + "/inside")->status, 404);
}

// The connection is judged as one to a proxy only where libcurl takes one: for http, neither
// HTTPS_PROXY nor an upper case HTTP_PROXY, nor for a host that no_proxy names.
TEST_F(ClientTest, JudgesARedirectsConnectionAsDirectWhereNoProxyOfTheEnvironmentApplies) {
  Client outside({.stands_outside = [this](int port) { return port == server.port(); }});
  standin::HttpServer inside;
  // 0.0.0.0 reaches this machine, and libcurl takes no proxy for loopback names alone.
  server.Route("/inside", RedirectTo(307, Sprintf("http://0.0.0.0:%d/", inside.port())));
  const std::vector<std::pair<std::string, std::string>> environments[] = {
      {{"https_proxy", url}},
      {{"HTTPS_PROXY", url}},
      {{"HTTP_PROXY", url}},
      {{"http_proxy", url}, {"no_proxy", "example.org, 0.0.0.0"}},
      {{"http_proxy", url}, {"NO_PROXY", "*"}},
  };
  for (const auto& environment : environments) {
    for (const auto& [name, value] : environment)
      ASSERT_EQ(setenv(name.c_str(), value.c_str(), 1), 0);
    EXPECT_THAT(outside.Get(url + "/inside"),
                FailsWith("refused a redirect to an address of this machine or a private network"))
        << environment.front().first;
    for (const auto& [name, value] : environment) unsetenv(name.c_str());
  }
  EXPECT_EQ(inside.RequestCount(), 0u);
}

// Zeros with a random byte every `every` bytes. Gzip packs it to about a tenth of its size for
// 20, a fortieth for 100 and a two-hundredth for 1,000.
std::string Packable(size_t size, size_t every) {
  std::string bytes(size, '\0');
  const std::string random = crypto::RandomBytes(size / every + 1);
  for (size_t at = 0; at < size; at += every) bytes[at] = random[at / every];
  return bytes;
}

// A tile of a few kilobytes that unpacks to megabytes costs the memory and the disk of a thousand
// times what the service sent, and a caller may refuse that well below its bound on size.
TEST_F(ClientTest, RefusesAnAnswerThatUnpacksToFarMoreThanItsSize) {
  const struct {
    const char* name;
    std::string bytes;
    const char* encoding;
    bool refused;
  } cases[] = {
      {"zeros up to the floor", std::string(kUnpackRatioFloorBytes, '\0'), "gzip", false},
      {"zeros past the floor", std::string(kUnpackRatioFloorBytes + 1, '\0'), "gzip", true},
      {"a fortieth", Packable(4 << 20, 100), "gzip", false},
      {"a two-hundredth", Packable(4 << 20, 1000), "gzip", true},
      {"a two-hundredth by deflate", Packable(4 << 20, 1000), "deflate", true},
  };
  for (const auto& [name, bytes, encoding, refused] : cases) {
    SCOPED_TRACE(name);
    server.Route("/packed", Response{.headers = {{"Content-Encoding", encoding}},
                                     .body = archive::Gzip(bytes).value()});
    const Result<Response> bounded =
        client.Do({.url = url + "/packed", .transfer = {.max_unpack_ratio = 100}});
    if (refused) {
      EXPECT_THAT(bounded, FailsAs(&kBodyTooLarge));
      EXPECT_THAT(bounded, FailsWith("unpacks to more than 100 times its size"));
    } else {
      ASSERT_OK(bounded);
      EXPECT_TRUE(bounded->body == bytes);
    }
    // A caller that sets no such bound takes it, and one that asked for it packed gets it so.
    EXPECT_TRUE(client.Get(url + "/packed")->body == bytes);
  }
}

// The answers being unpacked together hold at most the bound: one that would pass it waits while
// another goes on, and what needs no unpacking does not wait.
TEST_F(ClientTest, AnAnswerPastTheUnpackingBoundWaitsItsTurn) {
  const fixture::LogCapture log;
  constexpr int64_t kBound = 1 << 20;
  const std::string held = Packable(1200 << 10, 20);
  const std::string next = Packable(900 << 10, 20);
  const Headers gzip = {{"Content-Encoding", "gzip"}};
  const std::string held_packed = archive::Gzip(held).value();
  server.Route("/held", Response{.headers = gzip, .body = held_packed});
  server.Route("/next", Response{.headers = gzip, .body = archive::Gzip(next).value()});
  server.Inject(Fault::StallInBody().On("/held").Once());
  const auto bounded = [&](std::string_view path, const Context& ctx) {
    return client.Do({.url = url + std::string(path),
                      .context = ctx,
                      .transfer = {.max_unpacking_bytes = kBound}});
  };

  // The first holds what the half of it that the service sends before it stalls unpacks to.
  int64_t half_unpacked = 0;
  ASSERT_OK(archive::Inflater(archive::Inflater::Format::kDeflate)
                .Write(std::string_view(held_packed).substr(0, held_packed.size() / 2),
                       [&](std::string_view bytes) {
                         half_unpacked += std::ssize(bytes);
                         return Status();
                       }));
  const CancelContext held_back;
  auto first = task::Async([&] { return bounded("/held", held_back); });
  ASSERT_TRUE(Eventually([&] { return UnpackBudget::Process().held() == half_unpacked; }));
  auto second = task::Async([&] { return bounded("/next", {}); });
  log.Await({"Waiting to unpack"});
  EXPECT_LE(UnpackBudget::Process().held(), kBound);
  EXPECT_EQ(client.Get(url + "/big")->body, big);

  held_back.Cancel();
  EXPECT_THAT(first.Get(), FailsAs(&kCanceled));
  ASSERT_OK_AND_ASSIGN(const Response answer, second.Get());
  EXPECT_TRUE(answer.body == next);
  EXPECT_EQ(UnpackBudget::Process().held(), 0);
}

TEST_F(ClientTest, StreamsFromAndToFilesWithProgress) {
  const fixture::TempDir dir;
  std::vector<int64_t> progress;
  const TransferOptions transfer = {
      .upload_file = dir.Write("in", big),
      .on_upload_progress = [&](int64_t sent, int64_t total) { progress.push_back(total - sent); },
      .download_file = dir.Write("out", "old")};

  // Neither a failure's body nor half a body may replace the file.
  server.Inject(Fault::WithStatus(500, "sorry").Once());
  server.Inject(Fault::CutShort().Once());
  EXPECT_EQ(client.Do({.method = "PUT", .url = url, .transfer = transfer})->body, "sorry");
  EXPECT_THAT(progress, ElementsAre(150'000 - 65'536, 150'000 - 131'072, 0));
  EXPECT_THAT(client.Do({.method = "PUT", .url = url, .transfer = transfer}),
              FailsAs(&kBodyIncomplete));
  EXPECT_EQ(file::ReadFile(dir.Path("out")), "old");

  EXPECT_EQ(client.Do({.method = "PUT", .url = url, .transfer = transfer})->body, "");
  EXPECT_TRUE(file::ReadFile(dir.Path("out")) == big);
  EXPECT_EQ(file::ListDir(dir.path())->size(), 2u);
  EXPECT_THAT(
      client.Do({.method = "PUT", .url = url, .transfer = {.upload_file = dir.Path("none")}}),
      FailsWith("no such file"));
}

TEST_F(ClientTest, CapsABodyAtExactlyTheLimit) {
  EXPECT_OK(client.Do({.url = url + "/big", .transfer = {.max_response_bytes = 150'000}}));
  EXPECT_THAT(client.Do({.url = url + "/big", .transfer = {.max_response_bytes = 149'999}}),
              FailsAs(&kBodyTooLarge));
}

// A service's few hundred kilobytes that unpack past what any answer kept in memory may hold, sent
// to a caller that sets no bound of its own; a download to a file is the caller's to bound.
TEST_F(ClientTest, BoundsAnUnpackedBodyInMemoryWhereTheCallerSetsNone) {
  const std::string bomb = archive::Gzip(std::string(kDefaultMaxResponseBytes + 1, 0)).value();
  server.Route("/bomb", Response{.headers = {{"Content-Encoding", "gzip"}}, .body = bomb});
  EXPECT_THAT(client.Get(url + "/bomb"), FailsAs(&kBodyTooLarge));
  const fixture::TempDir dir;
  ASSERT_OK(client.Do({.url = url + "/bomb", .transfer = {.download_file = dir.Path("bomb")}}));
  EXPECT_EQ(file::Stat(dir.Path("bomb"))->size, kDefaultMaxResponseBytes + 1);
  EXPECT_EQ(client.Do({.url = url + "/bomb", .headers = {{"Accept-Encoding", "gzip"}}})->body,
            bomb);
}

// Answers each request on a connection of its own with the next of `answers`, as they stand.
void AnswerVerbatim(const Listener& listener, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    Result<Socket> socket = AwaitConnection({}, listener);
    ASSERT_OK(socket);
    std::string head;
    std::array<char, 4096> buffer;
    while (!head.contains("\r\n\r\n")) {
      const Result<size_t> count = socket->Read(buffer);
      ASSERT_TRUE(count && *count > 0);
      head.append(buffer.data(), *count);
    }
    // A client that refuses the body may have gone before all of it is written.
    std::ignore = socket->Write(answer);
    socket->ShutdownWrite();
  }
}

TEST_F(ClientTest, TakesABodyWhateverTheLengthItsServerAnnounces) {
  // The length makes room for the body, and neither cuts it short nor lets it past the cap.
  const std::string chunk = std::string(0x4000, 'c');
  std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 9; ++i) chunked += "4000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  const auto plain = [](std::string_view length, std::string_view body) {
    return Sprintf("HTTP/1.1 200 OK\r\nContent-Length: %s\r\n\r\n%s", length, body);
  };
  struct Case {
    std::string answer;
    int64_t cap;
    std::optional<std::string> body;  // Else it fails so.
    const Sentinel* failure = nullptr;
  };
  const Case kCases[] = {
      {chunked, 0, std::string(9 * chunk.size(), 'c')},
      {chunked, 9 * 0x4000 - 1, std::nullopt, &kBodyTooLarge},
      {plain("9000000000000000000", "short"), 0, std::nullopt, &kBodyIncomplete},
      {plain("9000000000000000000", "short"), 4, std::nullopt, &kBodyTooLarge},
      {plain("3", "abc"), 3, "abc"},
      {plain("4", "abcd"), 3, std::nullopt, &kBodyTooLarge},
  };
  const Listener listener = Listener::Open(0).value();
  const std::string at = Sprintf("http://127.0.0.1:%d/", listener.port());
  std::vector<std::string> answers;
  for (const Case& c : kCases) answers.push_back(c.answer);
  task::Group server_side;
  server_side.Spawn([&] { AnswerVerbatim(listener, answers); });

  for (const Case& c : kCases) {
    const Result<Response> got = client.Do({.url = at, .transfer = {.max_response_bytes = c.cap}});
    if (c.body) {
      EXPECT_TRUE(got && got->body == *c.body) << c.answer.substr(0, 60);
    } else {
      EXPECT_THAT(got, FailsAs(c.failure)) << c.answer.substr(0, 60);
    }
  }
}

TEST_F(ClientTest, IsCancelledInMidBody) {
  server.Inject(Fault::StallInBody().Once());
  const CancelContext context;
  task::Group canceller;
  size_t received = 0;
  const auto sink = [&](std::string_view piece) -> Status {
    received += piece.size();
    if (received == big.size() / 2) canceller.Spawn([&] { context.Cancel(); });
    return {};
  };
  const Result<Response> cancelled =
      client.Do({.url = url + "/big", .context = context, .transfer = {.download_sink = sink}});
  ASSERT_THAT(cancelled, FailsAs(&kCanceled));
  EXPECT_EQ(cancelled.error().text(), Sprintf("Get \"%s/big\": context canceled", url));
  EXPECT_EQ(NetworkErrorKindOf(cancelled.error()), std::nullopt);

  // The rest of that body must not turn up in the next answer.
  server.ReleaseStalled();
  EXPECT_EQ(client.Do({.method = "POST", .url = url, .body = "next"})->body, "next");
}

TEST_F(ClientTest, TimesOutAsAWholeAndAwaitingHeaders) {
  server.Inject(Fault::Stall());
  for (const ClientOptions& options :
       {ClientOptions{.timeout = 60s, .clock = &clock},
        ClientOptions{.response_header_timeout = 60s, .clock = &clock}}) {
    task::Group waiting;
    waiting.Spawn([&] {
      clock.AwaitAlarms(1);
      clock.Advance(60s);
    });
    const Result<Response> late = Client(options).Get(url);
    ASSERT_FALSE(late);
    EXPECT_EQ(NetworkErrorKindOf(late.error()), NetworkErrorKind::kTimeout) << late.error().text();
  }
}

TEST_F(ClientTest, TellsConnectionAndNameFailuresApartWithoutShowingTokens) {
  server.SetDown(true);
  const Result<Response> refused = client.Get(url + "/?token=secret");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            Sprintf("Get \"%s/?token=REDACTED\": dial tcp %s: connect: connection refused", url,
                    server.host()));
  EXPECT_EQ(refused.error().As<UrlError>()->operation, "Get");
  EXPECT_EQ(NetworkErrorKindOf(refused.error().Wrap("sync")), NetworkErrorKind::kConnection);
  server.SetDown(false);
  EXPECT_OK(client.Get(url));

  // A label of this length cannot be put in a query, so the lookup fails without the network.
  setenv("no_proxy", "*", 1);
  const Result<Response> unknown = client.Get(Sprintf("http://%s.invalid/", std::string(70, 'a')));
  ASSERT_THAT(unknown, FailsWith("no such host"));
  EXPECT_EQ(NetworkErrorKindOf(unknown.error()), NetworkErrorKind::kDns);
}

TEST_F(ClientTest, RepeatsOnlyASafeRequestWhenAKeptConnectionDies) {
  std::atomic<int> arrivals = 0;
  std::vector<Listener> listeners;
  listeners.push_back(Listener::Open(0).value());
  const std::string flaky = Sprintf("http://127.0.0.1:%d/", listeners[0].port());
  const auto answers_every_other = Server::Start(std::move(listeners), [&](Exchange& exchange) {
    if (++arrivals % 2 == 1) std::ignore = exchange.Respond({});
  });

  ASSERT_OK(client.Get(flaky));
  EXPECT_OK(client.Get(flaky));
  EXPECT_EQ(arrivals, 3);
  for (const char* body : {"an order", ""}) {
    const int before = arrivals;
    EXPECT_THAT(client.Do({.method = "POST", .url = flaky, .body = body}),
                FailsAs(&kConnectionFailure));
    EXPECT_EQ(arrivals, before + 1);
    ASSERT_OK(client.Get(flaky));
  }
}

TEST_F(ClientTest, SharesALimitedNumberOfConnectionsAndRetiresIdleOnes) {
  Client limited({.max_connections_per_host = 2, .clock = &clock});
  task::Group callers;
  for (int i = 0; i < 20; ++i) {
    callers.Spawn([&, body = Sprintf("%d", i)] {
      EXPECT_EQ(limited.Do({.method = "POST", .url = url, .body = body})->body, body);
    });
  }
  callers.Wait();
  std::set<std::string> peers;
  for (const Request& request : server.Requests()) peers.insert(request.remote_address);
  EXPECT_LE(peers.size(), 2u);

  clock.Advance(90s);
  ASSERT_OK(limited.Get(url));
  EXPECT_FALSE(peers.contains(Last().remote_address));
}

TEST(ClientTls, AcceptsOnlyATrustedCertificateForTheRightName) {
  const standin::Certificate good = standin::GenerateCertificate();
  standin::HttpServer server(good);
  server.Route("", [](const Call& call) { return Response{.body = call.body}; });
  EXPECT_THAT(Client().Get(server.url()), FailsAs(&kCertificateRefused));
  EXPECT_EQ(server.RequestCount(), 0u);

  const std::string body(100'000, 'x');
  ASSERT_OK_AND_ASSIGN(const Response echoed,
                       Client({.trusted_roots_pem = good.certificate_pem})
                           .Do({.method = "POST", .url = server.url(), .body = body}));
  EXPECT_TRUE(echoed.body == body);

  const standin::Certificate misnamed = standin::GenerateCertificate("DNS:other.invalid");
  const standin::HttpServer impostor(misnamed);
  EXPECT_THAT(Client({.trusted_roots_pem = misnamed.certificate_pem}).Get(impostor.url()),
              FailsAs(&kCertificateRefused));

  const standin::HttpServer without_key(
      standin::Certificate{.certificate_pem = good.certificate_pem});
  EXPECT_THAT(Client().Get(without_key.url()), FailsWith("handshake failure"));
}

}  // namespace
}  // namespace ovra::http
