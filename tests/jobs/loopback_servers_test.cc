// The proxy's and the feature server's ports as a hostile web page in the user's browser finds
// them, next to the host's own map view; and what the library leaves in its data folder.
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/archive/gzip.h"
#include "base/crypto/random.h"
#include "base/http/client.h"
#include "base/http/socket.h"
#include "base/http/unpack_budget.h"
#include "base/http/url.h"
#include "base/task/event.h"
#include "base/task/future.h"
#include "base/task/guarded.h"
#include "base/task/task.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/http/server.h"
#include "testing/jobs_app/jobs_app.h"
#include "tests/jobs/jobs_host.h"

namespace ovra::fixture {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;

constexpr char kAttacker[] = "http://attacker.example";
// The part of a cache URL after "/mapcache/": the service's host, then its path. The tests store
// this tile themselves with a PUT, so no such service has to answer.
constexpr char kTileKey[] = "tiles.example/tile/1/2/3";
constexpr char kTile[] = "the stored tile";

// A status of 0 means that no connection was made or that no HTTP/1.1 status line came back.
struct Reply {
  int status = 0;
  std::string body;
};

// One request as bytes, sent on a connection of its own, so that its "Host" can be anything. A
// client that has finished sending has hung up, unless it `waits` for the answer.
Reply Raw(int port, std::string_view bytes, bool waits = false) {
  Result<http::Socket> socket = http::Socket::ConnectToLoopback(port);
  if (!socket) return {};
  // The result is ignored because a server may refuse and close before it has read everything;
  // what counts is the answer read below.
  std::ignore = socket->Write(bytes);
  if (!waits) socket->ShutdownWrite();
  std::string received;
  std::array<char, 4096> buffer;
  // Reading ends when the server closes or on an error, so a request should carry "Connection:
  // close". Otherwise this waits for as long as the server keeps the connection open.
  while (const size_t count = socket->Read(buffer).value_or(0))
    received.append(buffer.data(), count);
  Reply answer;
  // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9:
  // "HTTP/1.1 403 Forbidden" gives 403.
  if (received.starts_with("HTTP/1.1 ")) {
    answer.status = text::ParseInt(received.substr(9, 3)).value_or(0);
  }
  // The body stays as it was sent, with no transfer or content coding undone.
  answer.body = text::Cut(received, "\r\n\r\n").after;
  return answer;
}

std::string PageRequest(std::string_view method, std::string_view target, std::string_view host,
                        std::string_view body, std::string_view extra_header = "") {
  // A browser may send text/plain to another origin without a preflight request, so a page could
  // send such a body directly. `extra_header` has to end in its own line break: the one after it
  // in the format is the blank line that closes the head.
  return Sprintf(
      "%s %s HTTP/1.1\r\nHost: %s\r\nOrigin: %s\r\nContent-Type: text/plain\r\n"
      "Content-Length: %d\r\nConnection: close\r\n%s\r\n%s",
      method, target, host, kAttacker, body.size(), extra_header, body);
}

// The second field of statm is the resident size in pages: 256 pages of 4096 bytes make 1 MiB. It
// measures the calling process, so it has to be called within Run to see the library's memory.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0;
  int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The most that has been resident since the last reset of /proc/self/clear_refs.
int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The line gives kilobytes, so "VmHWM:  2048 kB" becomes 2048 << 10, or 2097152 bytes.
    if (line.starts_with("VmHWM:"))
      return text::ParseInt(text::Trim(line.substr(6), " \tkB")).value_or(0) << 10;
  }
  return 0;
}

using LoopbackServers = JobsHostTest;

// The map view's own requests come first, to show that the servers work and to record what they
// hold. Then every target is tried in forms that must be refused, and the recorded answers are
// read again and compared. Oversized and malformed requests follow, and last the sync server's
// records are checked outside the run.
TEST_F(LoopbackServers, APageWithoutTheCapabilityReadsChangesAndDeletesNothing) {
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string features = OriginOf(map, Sprintf("/%s", kStands));
    const std::string proxy = OriginOf(map, "/mapcache/");
    ASSERT_THAT(features, HasSubstr("/c-"));
    ASSERT_THAT(proxy, HasSubstr("/c-"));
    const int feature_port = PortOf(features);
    const int proxy_port = PortOf(proxy);

    // The host's map view, as before.
    http::Client view;
    // The point lies inside the planting stand of job 1, so the answer names that job as the
    // parent.
    const std::string query = Sprintf("%s/%s/query?outFields=*&geometry=%s", features, kStands,
                                      http::QueryEscape(R"({"x":300050,"y":6700050})"));
    ASSERT_OK_AND_ASSIGN(const http::Response found, view.Get(query));
    ASSERT_EQ(found.status, 200) << found.body;
    ASSERT_THAT(found.body, HasSubstr(R"("_parentGlobalId":"job-1")"));
    // On a PUT, "CacheOnly" puts the body straight into the store, where the GET below finds it.
    ASSERT_OK(view.Do({.method = "PUT",
                       .url = Sprintf("%s/mapcache/%s", proxy, kTileKey),
                       .headers = {{"collectionMode", "CacheOnly"}},
                       .body = kTile}));
    const auto client_id = view.Get(proxy + "/local_objects/client_id");
    ASSERT_OK(client_id);
    ASSERT_EQ(client_id->status, 200);
    ASSERT_FALSE(client_id->body.empty());
    EXPECT_EQ(view.Get(Sprintf("%s/mapcache/%s", proxy, kTileKey))->body, kTile);
    EXPECT_EQ(view.Get(Sprintf("%s/%s?f=json", features, kStands))->status, 200);

    // Log lines can come from the threads of requests, so the longest one is kept behind a lock.
    task::Guarded<std::string> longest;
    host.WatchLog([&](std::string_view, std::string_view message) {
      const auto kept = longest.Lock();
      for (const std::string_view line : text::SplitViews(message, "\n")) {
        if (line.size() > kept->size()) *kept = line;
      }
    });

    // One request that would read, store or delete something if it were let through. `header` is
    // either empty or a whole line with its line break, as PageRequest needs it.
    struct Target {
      int port;
      std::string path;  // After the capability.
      std::string body;
      std::string header;
    };
    const std::string stand_area = http::QueryEscape(R"({"x":300050,"y":6700050})");
    const Target kTargets[] = {
        {proxy_port, "/ping", "", ""},
        {proxy_port, "/local_objects/client_id", "", ""},
        {proxy_port, Sprintf("/mapcache/%s", kTileKey), "forged tile",
         "collectionMode: CacheOnly\r\n"},
        {proxy_port, "/vacuum", "", ""},
        {proxy_port, Sprintf("/mapcache/%s", kTileKey), "", "collectionMode: DeleteCollection\r\n"},
        {proxy_port, "/local_objects/client_id", "evil", "collectionMode: CacheOnly\r\n"},
        {feature_port, Sprintf("/%s/query?outFields=*&geometry=%s", kStands, stand_area), "", ""},
        {feature_port, Sprintf("/%s/applyEdits", kStands),
         R"([{"id":0,"deletes":[1,2,3],"updates":[{"attributes":{"_globalId":"stand-1"}}]}])", ""},
        {feature_port, Sprintf("/%s/addFeatures", kStands),
         R"([{"attributes":{"_globalId":"evil"}}])", ""},
        {feature_port, Sprintf("/%s/deleteFeatures", kStands), "objectIds=1,2,3", ""},
    };
    // Taken from the feature server's origin and used on both ports. Its requests below all carry
    // a foreign host, so even a page that knew it is expected to be refused.
    const std::string capability(text::Cut(features, "/c-").after);
    int refused = 0;
    for (const Target& target : kTargets) {
      for (const char* method : {"GET", "POST", "OPTIONS", "PUT"}) {
        const std::string own = Sprintf("localhost:%d", target.port);
        const std::string foreign = Sprintf("attacker.example:%d", target.port);
        const std::string with = Sprintf("/c-%s%s", capability, target.path);
        // The local host without the capability gets 403. A foreign host gets 421 with or without
        // the capability, so the host is what decides there. The last host begins with the
        // loopback address, which a comparison of the beginning alone would accept.
        const std::pair<std::string, int> kAttempts[] = {
            {PageRequest(method, target.path, own, target.body, target.header), 403},
            {PageRequest(method, target.path, foreign, target.body, target.header), 421},
            {PageRequest(method, with, foreign, target.body, target.header), 421},
            {PageRequest(method, with, "127.0.0.1.attacker.example", target.body, target.header),
             421},
        };
        for (const auto& [bytes, status] : kAttempts) {
          const Reply answer = Raw(target.port, bytes);
          EXPECT_EQ(answer.status, status) << method << " " << target.path;
          // The status alone would not show a refusal that still carries data, so the body is
          // searched for the client id, the tile and the user.
          EXPECT_THAT(answer.body, Not(HasSubstr(client_id->body)));
          EXPECT_THAT(answer.body, Not(HasSubstr(kTile)));
          EXPECT_THAT(answer.body, Not(HasSubstr(kOwner)));
          ++refused;
        }
      }
    }
    // Ten targets, four methods and four attempts make 160, so no loop was cut short.
    EXPECT_EQ(refused, 160);

    // Nothing was changed or deleted.
    EXPECT_EQ(view.Get(query)->body, found.body);
    EXPECT_EQ(view.Get(proxy + "/local_objects/client_id")->body, client_id->body);
    EXPECT_EQ(view.Get(Sprintf("%s/mapcache/%s", proxy, kTileKey))->body, kTile);

    // A huge body is refused before it is read, on either port.
    const int64_t before = ResidentBytes();
    // 100 MiB. Only the head announces it at first, so the 413 has to come from "Content-Length"
    // alone.
    constexpr int64_t kHuge = 100 << 20;
    for (const std::string& origin : {proxy, features}) {
      const int port = PortOf(origin);
      Result<http::Socket> socket = http::Socket::ConnectToLoopback(port);
      ASSERT_OK(socket);
      // What follows the port in the origin is the capability's path, which makes this a request
      // that is refused for its size and not for its address.
      const std::string path(text::Cut(origin, std::to_string(port)).after);
      ASSERT_OK(
          socket->Write(Sprintf("POST %s/%s/applyEdits HTTP/1.1\r\nHost: localhost:%d\r\n"
                                "Content-Length: %d\r\n\r\n",
                                path, kStands, port, kHuge)));
      std::array<char, 4096> buffer;
      const std::string head(buffer.data(), socket->Read(buffer).value_or(0));
      EXPECT_THAT(head, ::testing::StartsWith("HTTP/1.1 413")) << origin;
      // The page goes on sending, which ends when the server closes.
      const std::string piece(1 << 20, '[');
      // Write fails once the server has closed the connection; if it never did, the loop would end
      // after 100 pieces of 1 MiB.
      for (int64_t sent = 0; sent < kHuge && socket->Write(piece); sent += piece.size()) {
      }
    }
    // Holding even one of the two bodies would add 100 MiB. The sender runs in the same process,
    // so its own piece of 1 MiB counts too.
    EXPECT_LT(ResidentBytes() - before, 10 << 20);

    // A body that is not an edit, below the bound, is logged only by its size.
    const std::string garbage(1 << 20, 'x');
    EXPECT_EQ(view.Do({.method = "POST",
                       .url = Sprintf("%s/%s/applyEdits", features, kStands),
                       .body = garbage})
                  ->status,
              418);
    ASSERT_OK(view.Get(
        Sprintf("%s/%s/query?objectIds=1&where=%s", features, kStands, std::string(100'000, 'x'))));
    // The callback refers to `longest`, a local of this run, so it is taken off before that goes
    // away.
    host.WatchLog(nullptr);
    // The body of 1048576 bytes and the query of over 100000 would each exceed this by far if they
    // were logged whole.
    EXPECT_LE(longest.Load().size(), 2000u) << longest.Load().substr(0, 300);
    EXPECT_THAT(host.TakeLog(), HasSubstr("<1048576 bytes>"));
  }));

  // Nothing was sent to the sync server.
  for (const pb::PBSyncInput& input : servers_.sync().Inputs()) {
    EXPECT_THAT(input.features(), IsEmpty()) << input.collection();
    EXPECT_THAT(input.deletes(), IsEmpty()) << input.collection();
  }
  EXPECT_THAT(servers_.sync().Rows(kStands), Contains(::testing::Key("stand-1")));
}

// The host's own map view edits the measures: what it saves and deletes reaches the jobs page and
// its search at once, and the host hears of it as of what sync brings. Sync stands still
// meanwhile, so none of it comes back from the server.
TEST_F(LoopbackServers, EditsOfTheMapViewReachTheJobsPageAndItsSearch) {
  // The sync server is in the test's process and the library in the run's, so the run has to ask
  // for the stall. Both answers are registered before Run.
  Answer("stall sync", [this] {
    servers_.sync().server().Inject(standin::Fault::Stall().On("POST /sync"));
    return "stalled";
  });
  Answer("release sync", [this] {
    servers_.sync().server().ClearFaults();
    return "released";
  });
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string features = OriginOf(map, Sprintf("/%s", kStands));
    ASSERT_THAT(features, HasSubstr("/c-"));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse before, Jobs(host));
    EXPECT_THAT(RowIds(before), ElementsAre("job-2/UMPPlantingGeom", "job-1/UMPPlantingGeom",
                                            "job-1/UMPUngskogpleieGeom"));
    ASSERT_TRUE(AwaitIndex(host));
    ASSERT_EQ(host.Ask("stall sync"), "stalled");
    // Drops what the start has left in the queue, so that the events read further down come from
    // the edits.
    host.TakeEvents();

    http::Client view;
    const auto post = [&](const std::string& path, const std::string& body) {
      const Result<http::Response> answer =
          view.Do({.method = "POST", .url = features + path, .body = body});
      // 0 stands for no answer at all, which fails the comparisons with 200.
      return answer ? answer->status : 0;
    };
    // The new stand is a clearing of job 2, and its number 4242 occurs nowhere else, so the search
    // below can find it by that alone.
    EXPECT_EQ(post(Sprintf("/%s/addFeatures", kClearings),
                   R"([{"attributes":{"_globalId":"stand-4","_parentGlobalId":"job-2",)"
                   R"("_type":"Ungskogpleie","_job_nr":"4242"}}])"),
              200);
    // deleteFeatures takes object ids, which the server assigns, so the stand's id is first looked
    // up by a point inside it.
    const std::string stand_3 = http::QueryEscape(R"({"x":301050,"y":6700050})");
    ASSERT_OK_AND_ASSIGN(
        const http::Response found,
        view.Get(Sprintf("%s/%s/query?outFields=*&geometry=%s", features, kStands, stand_3)));
    const std::string_view id = text::Cut(found.body, R"("OBJECTID":)").after;
    // Keeps the digits up to the first other character: `17,"x"` gives "17". An answer without the
    // field leaves nothing, which the next check reports.
    const std::string object_id(id.substr(0, id.find_first_not_of("0123456789")));
    ASSERT_FALSE(object_id.empty()) << found.body;
    EXPECT_EQ(post(Sprintf("/%s/deleteFeatures", kStands), "objectIds=" + object_id), 200);

    std::set<std::string> announced;
    // The queue is read once and without waiting, so the edits have to be announced by the time
    // their requests are answered. Events of other kinds add an empty name, which the superset
    // check allows.
    for (const pb::PBCallback& event : host.TakeEvents()) {
      announced.insert(event.synccollectionupdate().collectionname());
    }
    EXPECT_THAT(announced, IsSupersetOf({kClearings, kStands}));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse after, Jobs(host));
    // Job 2 has lost its planting row and gained one for the clearing. With sync stalled, both
    // changes can only come from the local edits.
    EXPECT_THAT(RowIds(after), ElementsAre("job-2/UMPUngskogpleieGeom", "job-1/UMPPlantingGeom",
                                           "job-1/UMPUngskogpleieGeom"));
    // The first search finds the job out of date and has it built again.
    ASSERT_OK(Jobs(host, "4242"));
    ASSERT_TRUE(AwaitIndex(host));
    ASSERT_OK_AND_ASSIGN(const svc::TableResponse searched, Jobs(host, "4242"));
    EXPECT_THAT(RowIds(searched), ElementsAre("job-2/UMPUngskogpleieGeom"));
    EXPECT_EQ(host.Ask("release sync"), "released");
  }));
}

// Another local process holds idle connections to both servers, more than the library has
// descriptors, and sends nothing; the host's map view is answered all the same.
TEST_F(LoopbackServers, AnswersTheHostBesideAnotherProcesssIdleConnections) {
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string features = OriginOf(map, Sprintf("/%s", kStands));
    const std::string proxy = OriginOf(map, "/mapcache/");
    rlimit descriptors{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &descriptors), 0);
    ASSERT_GE(descriptors.rlim_max, 2048u);
    // Lowers the soft limit of the library's process to 1024 descriptors. The hard limit stays, so
    // the child can raise its own again and hold all its sockets.
    descriptors.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &descriptors), 0);

    // The other process calls nothing but the system, as a child of a process with threads must.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const int ports[] = {PortOf(features), PortOf(proxy)};
    const pid_t other = fork();
    if (other == 0) {
      // The child's copy of the writing end has to go, or its read below would not end when the
      // parent closes the other copy.
      close(release[1]);
      descriptors.rlim_cur = descriptors.rlim_max;
      setrlimit(RLIMIT_NOFILE, &descriptors);
      char connected = 0;
      // 1100 connections, 550 to each port in turn, which is more than the 1024 descriptors that
      // the library's process may have open.
      for (int i = 0; i < 1100; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(ports[i % 2])};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected += connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
      }
      // The byte tells the parent that the connections have been tried. The read then blocks,
      // which keeps the sockets open and idle until the parent lets go.
      std::ignore = write(ready[1], &connected, 1);
      std::ignore = read(release[0], &connected, 1);
      // Leaves without the exit handlers and buffered output that the child has copied from its
      // parent.
      _exit(0);
    }
    close(release[0]);
    // Without this copy the parent's read ends if the child dies early, and the check fails where
    // it would otherwise hang.
    close(ready[1]);
    char connected = 0;
    ASSERT_EQ(read(ready[0], &connected, 1), 1);

    http::Client view({.timeout = 20s});
    const Result<http::Response> found =
        view.Get(Sprintf("%s/%s/query?outFields=*&geometry=%s", features, kStands,
                         http::QueryEscape(R"({"x":300050,"y":6700050})")));
    // These checks do not return on failure, so the child is still released and waited for below.
    EXPECT_OK(found);
    if (found) EXPECT_THAT(found->body, HasSubstr(R"("_parentGlobalId":"job-1")"));
    EXPECT_OK(view.Do({.method = "PUT",
                       .url = Sprintf("%s/mapcache/%s", proxy, kTileKey),
                       .headers = {{"collectionMode", "CacheOnly"}},
                       .body = kTile}));
    const Result<http::Response> tile = view.Get(Sprintf("%s/mapcache/%s", proxy, kTileKey));
    EXPECT_OK(tile);
    if (tile) EXPECT_EQ(tile->body, kTile);
    // Closing the last writing end ends the child's read, so the child exits and waitpid can
    // collect it.
    close(release[1]);
    waitpid(other, nullptr, 0);
  }));
}

// A map service's tile of a few hundred kilobytes that unpacks to far more than an answer may
// hold: the library's own fetch, without "Accept-Encoding", fails and keeps nothing.
TEST_F(LoopbackServers, RefusesATileThatUnpacksPastTheBound) {
  standin::HttpServer service;
  // 64 MiB of zeros pack into a small body, so only unpacking shows the tile's real size.
  service.Route("/tile/{z}/{y}/{x}", {.headers = {{"Content-Type", "application/x-protobuf"},
                                                  {"Content-Encoding", "gzip"}},
                                      .body = archive::Gzip(std::string(64 << 20, 0)).value()});
  // 4 MiB, a sixteenth of what the tile unpacks to. It is set before Run, so it holds when the
  // library starts.
  const ScopedSettings bound([](Settings& s) { s.Proxy.MaxAnswerBytes = 4 << 20; });
  ASSERT_TRUE(Run([&service](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string proxy = OriginOf(map, "/mapcache/");
    const int port = PortOf(proxy);
    const std::string path(text::Cut(proxy, std::to_string(port)).after);
    const auto get = [&](std::string_view mode) {
      return Sprintf(
          "GET %s/mapcache/%s/tile/1/2/3 HTTP/1.1\r\nHost: localhost:%d\r\n"
          "Connection: close\r\ncollectionMode: %s\r\n\r\n",
          path, service.host(), port, mode);
    };

    // Without the reset, a peak from the start or the login would count against the fetch. The
    // stream is a temporary, so the value is written and the file closed before the next line
    // measures.
    std::ofstream("/proc/self/clear_refs") << "5";  // The peak starts again from here.
    const int64_t before = ResidentBytes();
    // Raw has to keep its sending side open here, since a client that has finished sending counts
    // as having hung up.
    const Reply refused = Raw(port, get("WebThenCache"), /*waits=*/true);
    EXPECT_NE(refused.status, 200);
    EXPECT_LT(refused.body.size(), 4u << 20);
    // Lies below the tile's 64 MiB, so unpacking it whole before refusing it would fail this.
    EXPECT_LT(PeakResidentBytes() - before, 40 << 20);
    // "CacheOnly" asks the store alone, so 404 shows that nothing of the refused tile was kept.
    EXPECT_EQ(Raw(port, get("CacheOnly"), /*waits=*/true).status, 404);
  }));
  // One fetch reached the service: the failed one was not repeated, and the question to the store
  // did not go out.
  EXPECT_EQ(service.RequestCount(), 1u);
}

// A request of the map view for a tile of the service behind `proxy`, asked for as the host does.
std::string TileRequest(std::string_view proxy, std::string_view service, std::string_view tile,
                        std::string_view mode) {
  const int port = PortOf(proxy);
  // Starts with the capability, which the proxy demands along with a local host.
  const std::string_view path = text::Cut(proxy, std::to_string(port)).after;
  return Sprintf(
      "GET %s/mapcache/%s/tile/%s HTTP/1.1\r\nHost: localhost:%d\r\n"
      "Connection: close\r\ncollectionMode: %s\r\n\r\n",
      path, service, tile, port, mode);
}

// Six tiles of 61 KB at once, each of which unpacks to 60 MiB, under the bound on an answer's
// size: the proxy refuses each as it unpacks it, keeps none, and the process grows by little.
TEST_F(LoopbackServers, RefusesTilesThatUnpackToFarMoreThanTheyAre) {
  standin::HttpServer service;
  service.Route("/tile/{z}/{y}/{x}", {.headers = {{"Content-Type", "application/x-protobuf"},
                                                  {"Content-Encoding", "gzip"}},
                                      .body = archive::Gzip(std::string(60 << 20, 0)).value()});
  ASSERT_TRUE(Run([&service](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string proxy = OriginOf(map, "/mapcache/");
    constexpr int kTiles = 6;

    std::ofstream("/proc/self/clear_refs") << "5";  // The peak starts again from here.
    const int64_t before = ResidentBytes();
    std::array<Reply, kTiles> replies;
    task::Group fetches;
    for (int i = 0; i < kTiles; ++i) {
      // `i` is copied because the loop goes on changing it. Each task writes only its own element,
      // so the array needs no lock until Wait has returned.
      fetches.Spawn([&, i] {
        const std::string tile = Sprintf("1/2/%d", i);
        replies[i] = Raw(PortOf(proxy), TileRequest(proxy, service.host(), tile, "WebThenCache"),
                         /*waits=*/true);
      });
    }
    fetches.Wait();
    // Six whole tiles would take 360 MiB and two already 120, so the bound fails if even two are
    // held unpacked at once.
    EXPECT_LT(PeakResidentBytes() - before, 100 << 20);
    for (int i = 0; i < kTiles; ++i) {
      EXPECT_EQ(replies[i].status, 500) << i;
      // The text tells this refusal from other failures that also answer 500.
      EXPECT_THAT(replies[i].body, HasSubstr("answer too large")) << i;
      const std::string tile = Sprintf("1/2/%d", i);
      EXPECT_EQ(
          Raw(PortOf(proxy), TileRequest(proxy, service.host(), tile, "CacheOnly"), true).status,
          404);
    }
  }));
  // One request for each tile; the six questions to the store add none.
  EXPECT_EQ(service.RequestCount(), 6u);
}

// While the answers being unpacked hold all that they may, a fetch past the bound waits its turn,
// and the host's map view is answered from the store meanwhile. When the first goes on, the one
// that began last gives way.
TEST_F(LoopbackServers, AnswersTheHostWhileAFetchWaitsToUnpack) {
  standin::HttpServer service;
  const http::Headers packed = {{"Content-Type", "image/png"}, {"Content-Encoding", "gzip"}};
  // Random bytes hardly shrink when packed. The two tiles unpack to 1843200 and 1572864 bytes:
  // each fits the 2097152 allowed below, but not both together.
  const std::string first_tile = crypto::RandomBytes(1800 << 10);
  service.Route("/tile/1/2/3", {.headers = packed, .body = archive::Gzip(first_tile).value()});
  service.Route("/tile/1/2/4", {.headers = packed,
                                .body = archive::Gzip(crypto::RandomBytes(1536 << 10)).value()});
  // The service sends part of the first tile and then stops, so its fetch keeps what it has
  // unpacked until the release.
  service.Inject(standin::Fault::StallInBody().On("/tile/1/2/3").Once());
  const ScopedSettings bound([](Settings& s) { s.Proxy.MaxUnpackingBytes = 2 << 20; });
  // The service serves in this process, the library in the run's own.
  Answer("release the tile", [&] {
    service.ReleaseStalled();
    return "released";
  });
  ASSERT_TRUE(Run([&](Host& host) {
    ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host));
    ASSERT_OK_AND_ASSIGN(const pb::PBMapViewModel map, JobMap(host));
    const std::string proxy = OriginOf(map, "/mapcache/");
    const int port = PortOf(proxy);
    const std::string stored = Sprintf("%s/mapcache/%s", proxy, kTileKey);
    ASSERT_EQ(http::Client()
                  .Do({.method = "PUT",
                       .url = stored,
                       .headers = {{"collectionMode", "CacheOnly"}},
                       .body = kTile})
                  ->status,
              201);
    task::Event waiting;
    // Set before either fetch begins, so the message cannot be missed.
    host.WatchLog([&](std::string_view, std::string_view message) {
      if (message.contains("Waiting to unpack")) waiting.Set();
    });

    auto first = task::Async([&] {
      return Raw(port, TileRequest(proxy, service.host(), "1/2/3", "WebThenCache"), true);
    });
    // The first fetch has to hold its share before the second starts, which also makes it the
    // older. Beyond 819200 bytes held, fewer than 1277952 are left, too few for the second tile.
    ASSERT_TRUE(Eventually([] { return http::UnpackBudget::Process().held() > (800 << 10); }));
    auto second = task::Async([&] {
      return Raw(port, TileRequest(proxy, service.host(), "1/2/4", "WebThenCache"), true);
    });
    ASSERT_TRUE(waiting.WaitFor(10s));
    const Result<http::Response> answered =
        http::Client().Do({.url = stored, .headers = {{"collectionMode", "CacheOnly"}}});
    // Neither fetch can have finished normally here, as the first is still stalled and the second
    // waits for room.
    ASSERT_OK(answered);
    EXPECT_EQ(answered->body, kTile);

    EXPECT_EQ(host.Ask("release the tile"), "released");
    const Reply went_on = first.Get();
    EXPECT_EQ(went_on.status, 200) << went_on.body.substr(0, 300);
    // Compared within EXPECT_TRUE, so that a failure prints the size and not 1.8 MB of random
    // bytes.
    EXPECT_TRUE(went_on.body == first_tile) << went_on.body.size();
    const Reply gave_way = second.Get();
    // This tile would have fitted alone; it is refused because the older fetch needs the room.
    EXPECT_EQ(gave_way.status, 500);
    EXPECT_THAT(gave_way.body, HasSubstr("answer too large"));
    host.WatchLog(nullptr);
  }));
}

// The first run logs in and leaves its data behind. The second only starts the library, and the
// login has to be announced from what was stored.
TEST_F(LoopbackServers, TheDataFolderIsTheOwnersAndAStoredLoginIsAnnounced) {
  ASSERT_TRUE(Run([](Host& host) { ASSERT_NO_FATAL_FAILURE(StartWithTheJobs(host)); }));
  ASSERT_TRUE(Run([](Host& host) {
    ASSERT_OK(host.Start());
    // The events are read once, without waiting, so the login has to be among them when Start
    // returns.
    EXPECT_THAT(host.TakeEvents(),
                Contains(::testing::Property(&pb::PBCallback::has_loggedincallback, true)));
  }));

  size_t files = 0;
  // The host's folder, which the library made, and the test build's own inside it.
  const std::filesystem::path folder = dir_.Path("data");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat status;
    // lstat describes a link itself and not its target. Linux reports a link's own mode as open to
    // everyone, so links are skipped.
    ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
    if (S_ISLNK(status.st_mode)) continue;
    // The mask keeps the bits of the group and of others: 0600 leaves 0, while 0644 would leave
    // 044.
    EXPECT_EQ(status.st_mode & 077, 0u) << entry.path();
    files += entry.is_regular_file() ? 1 : 0;
  }
  // An empty folder would pass the loop without a single check.
  EXPECT_GT(files, 3u);
  // The walk above visits what is inside `folder` but not `folder` itself. Here the mode has to be
  // exactly 0700, so the owner's own rights are checked too.
  for (const std::filesystem::path& made : {folder, folder / "beta"}) {
    struct stat status;
    ASSERT_EQ(stat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
  }
}

}  // namespace
}  // namespace ovra::fixture
