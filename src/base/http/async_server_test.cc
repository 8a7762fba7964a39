/*
 * Drives the loopback server through real sockets and compares the raw bytes that come back, so
 * framing is tested as well as content. AsyncServer tests send the capability and a loopback
 * "Host", which AsHost() adds to plain request text; Server tests work one layer lower, where
 * neither is needed, and set their own limits. The helpers build on each other: Send() connects
 * and writes, Receive() collects the answer, and Converse() does both on one connection. Time
 * limits run on a FakeClock, which a test may advance only after the server has set its alarm.
 * Where order matters, tests wait on events or on the kernel's socket table.
 */
#include "base/http/async_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <malloc.h>

#include <array>
#include <fstream>
#include <random>
#include <regex>
#include <semaphore>
#include <sstream>
#include <thread>

#include "base/http/client.h"
#include "base/http/loopback.h"
#include "base/http/ports.h"
#include "base/http/server.h"
#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The __has_feature calls stand in an inner #if because a preprocessor without that operator would
// reject them even behind a false defined() on the same line.
#define OVRA_SANITIZED 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace ovra::http {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The closing "]" doubles as the end marker for Receive() on connections that stay open, and an
// empty body shows as "[]".
Response Echo(Request& request) {
  return {.body = Sprintf("%s %s [%s]", request.method, request.url, request.body)};
}

// With port 0 requested, the number to connect to is known only after Start(). EXPECT_OK does not
// leave the helper, so when nothing was bound it is at(0) that throws.
int Started(AsyncServer& server) {
  EXPECT_OK(server.Start());
  return server.BoundPorts().at(0);
}

// Leaves the connection open in both directions. The result of the write is dropped because the
// server may refuse a request and close before it has taken all the bytes; what it answered is
// what the tests look at.
Socket Send(int port, std::string_view bytes) {
  Socket socket = Socket::ConnectToLoopback(port).value();
  std::ignore = socket.Write(bytes);
  return socket;
}

// Reads until the text ends with `end`, or else until the server closes.
std::string Receive(Socket& socket, std::string_view end = "") {
  // With an empty `end` this returns only once the connection is closed or fails, so the caller
  // must have given the server a reason to close.
  std::string received;
  std::array<char, 4096> buffer;
  // A failed read counts as zero bytes, so a reset connection and an orderly close look alike:
  // both give the text received so far.
  while (const size_t count = socket.Read(buffer).value_or(0)) {
    received.append(buffer.data(), count);
    // The marker is looked for at the end of the whole text, so one that is split between two
    // reads is still found. One followed by more bytes in the same read is not.
    if (!end.empty() && received.ends_with(end)) break;
  }
  return received;
}

// Shutting down the write side tells the server that no further request follows, so it closes
// after its last answer. Without that, a kept connection would leave Receive() waiting for the
// time limit.
std::string Converse(int port, std::string_view bytes) {
  Socket socket = Send(port, bytes);
  socket.ShutdownWrite();
  return Receive(socket);
}

// The requests in `bytes` as the host sends them: with the capability and a loopback "Host".
std::string AsHost(int port, std::string_view bytes) {
  // The slash that begins the target stays outside the second group, since the replacement writes
  // its own. "GET /a HTTP/1.1" becomes "GET /<capability>/a HTTP/1.1" with a "Host" line after it.
  // Each request line in a pipelined text is rewritten, and bytes without one pass unchanged.
  static const std::regex kRequestLine("([A-Z]+) /([^\\r\\n]* HTTP/1\\.[01]\\r\\n)");
  return std::regex_replace(std::string(bytes), kRequestLine,
                            Sprintf("$1 /%s/$2Host: localhost:%d\r\n", LoopbackCapability(), port));
}

std::string ConverseAsHost(int port, std::string_view bytes) {
  return Converse(port, AsHost(port, bytes));
}

TEST(AsyncServer, HandsOverAnyMethodAndTheTargetUntouched) {
  AsyncServer server(Echo, {0});
  // The double slashes, the dot segments and the %20 must come back as they were sent. The length
  // is 6 for "PURGE ", 26 for the target and 3 for " []", which makes 35.
  EXPECT_EQ(ConverseAsHost(Started(server), "PURGE /a/https://h//x/../y?q=%20 HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 35\r\n\r\nPURGE /a/https://h//x/../y?q=%20 []");
}

TEST(AsyncServer, ReadsPipelinedChunkedAndAnnouncedBodies) {
  AsyncServer server(Echo, {0});
  const int port = Started(server);
  // Four requests in one write: the server must find where each body ends to see where the next
  // request begins. The chunks of 2 and 1 bytes join to "abc".
  const std::string answers = ConverseAsHost(
      port,
      "POST /1 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n"
      "HEAD /2 HTTP/1.1\r\n\r\n"
      "DELETE /3 HTTP/1.0\r\nContent-Length: 1\r\n\r\nd"
      "GET /4 HTTP/1.1\r\n\r\n");
  EXPECT_THAT(answers, HasSubstr("POST /1 [abc]"));
  // The answer to HEAD announces the 10 bytes of "HEAD /2 []" but leaves them out, so the next
  // status line follows the blank line directly.
  EXPECT_THAT(answers, HasSubstr("Content-Length: 10\r\n\r\nHTTP/1.1"));
  // The HTTP/1.0 request ends the connection, so GET /4 gets no answer and this one is the last
  // text received.
  EXPECT_THAT(answers, EndsWith("Connection: close\r\n\r\nDELETE /3 [d]"));

  Socket socket = Send(
      port, AsHost(port, "PUT / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
  // The body is written only after the interim answer has come, so a server that waited for the
  // body first would leave this read hanging until the time limit.
  EXPECT_EQ(Receive(socket, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_OK(socket.Write("ok"));
  EXPECT_THAT(Receive(socket, "]"), EndsWith("PUT / [ok]"));
}

TEST(AsyncServer, FramesTheAnswerItselfWhateverHeadersTheHandlerPassesOn) {
  // A throwing handler must yield a 500 instead of ending the server's thread. The other answers
  // carry framing headers that contradict the body, and a value with a line break in it.
  const auto handler = [](Request& request) -> Response {
    if (request.url == "/bug") throw std::logic_error("bug");
    return {
        .status = request.url == "/none" ? 204 : 200,
        .headers = {{"content-length", "99"}, {"Transfer-Encoding", "chunked"}, {"A", "1\r\nB: 2"}},
        .body = "x"};
  };
  AsyncServer server(handler, {0});
  const int port = Started(server);
  // The handler's two framing headers are gone, and CR and LF have each become a space, so
  // "1\r\nB: 2" stays one value and cannot begin a header of its own. A 204 has neither length nor
  // body, although the handler supplied "x"; a stray byte there would spoil the start of the
  // second answer.
  EXPECT_EQ(ConverseAsHost(port, "GET /none HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 204 No Content\r\nA: 1  B: 2\r\n\r\n"
            "HTTP/1.1 200 OK\r\nA: 1  B: 2\r\nContent-Length: 1\r\n\r\nx");
  EXPECT_THAT(ConverseAsHost(port, "GET /bug HTTP/1.1\r\n\r\n"), StartsWith("HTTP/1.1 500"));
}

// The failure's log line names the request without the secrets that its target may carry.
TEST(AsyncServer, LogsAFailedRequestWithoutItsSecrets) {
  const fixture::LogCapture logs;
  AsyncServer server([](Request&) -> Response { throw std::logic_error("bug"); }, {0});
  const int port = Started(server);
  // AsHost() puts another capability in front. The server strips that one, so this one is still in
  // the URL that the handler sees and the log line has to redact.
  const std::string target = "/" + LoopbackCapability() + "/tiles?token=s3cret&x=1";
  EXPECT_THAT(ConverseAsHost(port, Sprintf("GET %s HTTP/1.1\r\n\r\n", target)),
              StartsWith("HTTP/1.1 500"));
  EXPECT_THAT(logs.Text(), HasSubstr("AsyncServer handler failed for GET /c-REDACTED/tiles?"));
  EXPECT_THAT(logs.Text(), HasSubstr("token=REDACTED"));
  EXPECT_THAT(logs.Text(), Not(HasSubstr("s3cret")));
  EXPECT_THAT(logs.Text(), Not(HasSubstr(LoopbackCapability())));
}

// Megabytes leave in many partial writes, each of which must go on where the last one ended.
TEST(AsyncServer, SendsABodyThatTheSocketTakesInPartsWhole) {
  std::string body(6 << 20, '\0');
  // The pattern repeats every 251 bytes, a prime, so it does not line up with buffers whose size
  // is a power of two. A piece sent twice or skipped at such a boundary would therefore change the
  // text.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  AsyncServer server([&](Request&) { return Response{.body = body}; }, {0});
  const std::string answer = ConverseAsHost(Started(server), "GET / HTTP/1.1\r\n\r\n");
  EXPECT_THAT(answer,
              StartsWith(Sprintf("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n", body.size())));
  // Compared as a plain bool, so that a failure prints the size and not six megabytes of body.
  EXPECT_TRUE(answer.ends_with(body)) << answer.size();
}

TEST(AsyncServer, SurvivesGarbageAndHugeLengths) {
  AsyncServer server(Echo, {0});
  const int port = Started(server);
  const std::string post = "POST / HTTP/1.1\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  // The length 9000000000000000000 still fits a signed 64-bit integer, so it parses and is refused
  // for its size, with 413 and not 400. The chunk size 7fffffffffffffff is the largest such
  // integer, so adding anything to it would overflow. The 300,000 byte header is just past the
  // head limit of 262,144 bytes, and an endless chunk extension is refused with the same 431.
  const std::pair<std::string, std::string> kCases[] = {
      {"\x16\x03\x01 nonsense\r\n\r\n", "400"},
      {post + "Content-Length: -1\r\n\r\n", "400"},
      {post + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
      {post + "Content-Length: 9000000000000000000\r\n\r\nx", "413"},
      {chunked + "7fffffffffffffff\r\nx", "413"},
      {chunked + "1;" + std::string(1'100'000, 'x'), "431"},
      {post + "A: " + std::string(1'100'000, 'x'), "431"},
      {post + "A: " + std::string(300'000, 'x'), "431"},
  };
  for (const auto& [bytes, status] : kCases) {
    EXPECT_THAT(ConverseAsHost(port, bytes), StartsWith("HTTP/1.1 " + status))
        << bytes.substr(0, 70);
  }

  // The fixed seed gives the same 300 inputs in each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int i = 0; i < 300; ++i) {
    std::string mutated = chunked + "3;a=\"b\"\r\nabc\r\n0\r\nT: 1\r\n\r\n";
    for (int k = 0; k < 3; ++k) mutated[random() % mutated.size()] = static_cast<char>(random());
    // The answer is not checked, since a changed byte may leave the request valid. What counts is
    // that the server still answers afterwards.
    ConverseAsHost(port, mutated);
  }
  EXPECT_THAT(ConverseAsHost(port, "GET /alive HTTP/1.1\r\n\r\n"), EndsWith("GET /alive []"));
}

TEST(AsyncServer, AdmitsOnlyRequestsWithTheCapabilityAndALoopbackHost) {
  // Atomic because handlers run on the server's threads while the test reads the count.
  std::atomic<int> served = 0;
  AsyncServer server(
      [&](Request& request) {
        ++served;
        return Echo(request);
      },
      {0});
  const int port = Started(server);
  const std::string capability = "/" + LoopbackCapability();
  const std::string own = Sprintf("localhost:%d", port);
  struct Case {
    std::string target;
    std::string host;  // Empty for none.
    std::string status;
  };
  // A wrong "Host" gives 421 and a missing or misplaced capability 403. The capability must be the
  // whole first segment of the path: followed by "x", placed after "/ping", or behind an absolute
  // URL it does not count.
  const Case kCases[] = {
      {capability + "/ping", own, "200"},
      {capability + "?f=json", Sprintf("127.0.0.1:%d", port), "200"},
      {capability + "/ping", Sprintf("[::1]:%d", port), "200"},
      {capability + "/ping", Sprintf("LocalHost:%d", port), "200"},
      {capability + "/ping", "", "421"},
      {capability + "/ping", "localhost", "421"},
      {capability + "/ping", Sprintf("attacker.example:%d", port), "421"},
      {capability + "/ping", Sprintf("localhost:%d", port + 1), "421"},
      {capability + "/ping", own + ".attacker.example", "421"},
      {"/ping", own, "403"},
      {capability + "x/ping", own, "403"},
      {"/c-AAAAAAAAAAAAAAAAAAAAAA/ping", own, "403"},
      {"/ping" + capability, own, "403"},
      {"http://" + own + capability + "/ping", own, "403"},
  };
  for (const auto& [target, host, status] : kCases) {
    // The foreign "Origin" goes with the admitted cases too, so it is not what decides.
    const std::string head = Sprintf("GET %s HTTP/1.1\r\n%sOrigin: http://attacker.example\r\n\r\n",
                                     target, host.empty() ? "" : "Host: " + host + "\r\n");
    EXPECT_THAT(Converse(port, head), StartsWith("HTTP/1.1 " + status)) << target << " " << host;
  }
  // Equals the number of cases with status 200: refused requests do not reach the handler.
  EXPECT_EQ(served, 4);
  EXPECT_THAT(ConverseAsHost(port, "GET /a?b HTTP/1.1\r\n\r\n"), EndsWith("GET /a?b []"));

  // The body of a refused request is not waited for: only its head is sent.
  for (const std::string& target : {std::string("/vacuum"), capability + "/vacuum"}) {
    // Announces 67,108,865 bytes, one more than the body limit, and sends none. Without the
    // capability the answer is 403 and not 413, so admission is decided before the length is
    // judged.
    Socket socket = Send(port, Sprintf("POST %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n",
                                       target, own, (64 << 20) + 1));
    EXPECT_THAT(Receive(socket, "\r\n\r\n"),
                StartsWith(target == "/vacuum" ? "HTTP/1.1 403" : "HTTP/1.1 413"));
  }
  // The four from the table and GET /a?b; neither POST was handed over.
  EXPECT_EQ(served, 5);
}

TEST(AsyncServer, CutsAConnectionThatIsSlowToSendItsRequest) {
  FakeClock clock;
  AsyncServer server(Echo, {0}, clock);
  const int port = Started(server);
  const std::string whole = AsHost(port, "POST /slow HTTP/1.1\r\nContent-Length: 2\r\n\r\nab");
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nPOST /slow [ab]";
  // The offset just past the blank line, so substr(0, head) is a complete head whose two body
  // bytes are still owed.
  const size_t head = whole.find("\r\n\r\n") + 4;
  // What a client sends before it stalls, and what it is answered before its connection is cut.
  const struct {
    std::string sent;
    std::string answered;
  } kStalls[] = {
      {"", ""},
      {whole, answer},  // Idle on a kept connection.
      {whole.substr(0, whole.size() - 1), ""},
      {whole.substr(0, head / 2), ""},
      {whole + whole.substr(0, head), answer},  // The second one on a kept connection.
  };
  for (const auto& [sent, answered] : kStalls) {
    Socket slow = Send(port, sent);
    // The time counts from the end of the answer.
    const std::string first = answered.empty() ? "" : Receive(slow, answered);
    // The server sets its alarm on another thread. If the clock moved before that, the 60 seconds
    // would count from the later time and the connection would not be cut.
    clock.AwaitAlarms(1);
    clock.Advance(60s);
    // Nothing may follow what was already answered: a slow connection is closed without an error
    // status.
    EXPECT_EQ(first + Receive(slow), answered);
  }

  // A body that follows its head within the time is waited for, on a kept connection too.
  Socket late = Send(port, whole + whole.substr(0, head));
  clock.AwaitAlarms(1);
  // One second short of the limit, so the rest of the second request still arrives in time.
  clock.Advance(59s);
  ASSERT_OK(late.Write(whole.substr(head)));
  late.ShutdownWrite();
  EXPECT_EQ(Receive(late), answer + answer);
  // The stalled connections and the moved clock leave new connections unaffected.
  EXPECT_THAT(Converse(port, whole), EndsWith("POST /slow [ab]"));
}

TEST(Server, AllocatesNothingOnTheWordOfAContentLength) {
  std::vector<Listener> listeners;
  listeners.push_back(Listener::Open(0).value());
  const int port = listeners[0].port();
  // The limit of UINT64_MAX takes the size check out of the way, so the announced length reaches
  // the code that reads bodies. One byte comes and then the end of the stream, so the request is
  // never whole: the handler must not run, and no answer is sent.
  ASSERT_OK_AND_ASSIGN(const auto server,
                       Server::Start(std::move(listeners), [](Exchange&) { ADD_FAILURE(); },
                                     {.max_body_bytes = UINT64_MAX}));
  // No machine has this much, so an attempt would end the process.
  EXPECT_EQ(Converse(port, "POST / HTTP/1.1\r\nContent-Length: 900000000000000000\r\n\r\nx"), "");
}

// What the heap holds now, in the sanitizers' allocators too.
int64_t HeapBytes() {
#ifdef OVRA_SANITIZED
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  // Large blocks are mapped apart from the heap and counted in hblkhd alone; without it, big
  // buffers would go unnoticed.
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

// Waits, for at most ten seconds, until nothing waits at `port` in the kernel's table, whose
// lines read "slot local_address remote_address state tx_queue:rx_queue": no connection to be
// accepted at a listening socket, or no bytes to be read at a connected one.
void AwaitEmptyQueues(int port, bool listening) {
  // The table writes ports as four upper-case hexadecimal digits, so 8080 is looked for as
  // ":1F90".
  const std::string local = Sprintf(":%04X", port);
  for (int round = 0; round < 1000; ++round) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    bool waiting = false;
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local_address, remote_address, state, queues;
      fields >> slot >> local_address >> remote_address >> state >> queues;
      // State 0A is a listening socket. The table's heading line drops out here too, as its second
      // word does not end in a port, and so do the clients' ends, which have the port as their
      // remote address.
      if (!local_address.ends_with(local) || (state == "0A") != listening) continue;
      waiting = waiting || !queues.ends_with(":00000000");
    }
    // Running out of rounds returns just as quietly, so a queue that does not empty shows in the
    // caller's later expectations.
    if (!waiting) return;
    std::this_thread::sleep_for(10ms);
  }
}

// Appends the port numbers to `bound` in the order opened, and reads them before the listeners are
// moved into the server. `max_connections` holds for all the ports together.
Result<std::unique_ptr<Server>> Serving(int ports, const std::function<void(Exchange&)>& serve,
                                        size_t max_connections, std::vector<int>& bound) {
  std::vector<Listener> listeners;
  for (int i = 0; i < ports; ++i) {
    listeners.push_back(Listener::Open(0).value());
    bound.push_back(listeners.back().port());
  }
  return Server::Start(std::move(listeners), serve, {.max_connections = max_connections});
}

// Echoing the target lets a test wait for it as the end marker while the connection stays open.
void AnswerWithTheTarget(Exchange& exchange) {
  std::ignore = exchange.Respond({.body = exchange.request().url});
}

TEST(Server, CutsTheConnectionIdleLongestToMakeRoom) {
  std::vector<int> ports;
  ASSERT_OK_AND_ASSIGN(const auto server, Serving(2, AnswerWithTheTarget, 3, ports));
  // Idle ones, accepted in turn, the second on the other port.
  std::vector<Socket> idle;
  // These three fill the limit. Waiting until each is accepted fixes their order of age, which the
  // choice of the one to cut depends on.
  for (const int port : {ports[0], ports[1], ports[0]}) {
    idle.push_back(Socket::ConnectToLoopback(port).value());
    AwaitEmptyQueues(port, /*listening=*/true);
  }
  std::vector<Socket> newcomers;
  // Each newcomer needs one place: the first costs idle[0] and the second idle[1], whichever port
  // they came in on. Then idle[2] and the two newcomers make up the three allowed.
  for (const int port : {ports[1], ports[0]}) {
    newcomers.push_back(Send(port, "GET /new HTTP/1.1\r\n\r\n"));
    EXPECT_THAT(Receive(newcomers.back(), "/new"), EndsWith("/new"));
  }
  EXPECT_EQ(Receive(idle[0]), "");
  EXPECT_EQ(Receive(idle[1]), "");
  ASSERT_OK(idle[2].Write("GET /kept HTTP/1.1\r\n\r\n"));
  EXPECT_THAT(Receive(idle[2], "/kept"), EndsWith("/kept"));
}

// Only a caller that may ask anything has had a request taken, so a flood of connections that
// never send one, opened as fast as they are cut, cuts them before a kept one that has.
TEST(Server, CutsConnectionsThatNeverSentARequestBeforeAKeptOne) {
  std::vector<int> ports;
  ASSERT_OK_AND_ASSIGN(const auto server, Serving(1, AnswerWithTheTarget, 3, ports));
  Socket kept = Send(ports[0], "GET /first HTTP/1.1\r\n\r\n");
  ASSERT_THAT(Receive(kept, "/first"), EndsWith("/first"));
  std::vector<Socket> flood;
  // The kept connection and the first two of the flood fill the limit of 3. The third then
  // displaces flood[0] and the fourth flood[1], although the kept one has been idle for longer.
  for (int i = 0; i < 4; ++i) {
    flood.push_back(Socket::ConnectToLoopback(ports[0]).value());
    AwaitEmptyQueues(ports[0], /*listening=*/true);
  }
  ASSERT_OK(kept.Write("GET /again HTTP/1.1\r\n\r\n"));
  EXPECT_THAT(Receive(kept, "/again"), EndsWith("/again"));
  EXPECT_EQ(Receive(flood[0]), "");
  EXPECT_EQ(Receive(flood[1]), "");
}

TEST(Server, ClosesANewConnectionWhenEveryOneIsBeingAnswered) {
  // Declared before the server, as is `release`, because the handler uses both until the server is
  // gone.
  std::counting_semaphore<2> entered(0);
  task::Event release;
  std::vector<int> ports;
  ASSERT_OK_AND_ASSIGN(const auto server, Serving(
                                              1,
                                              [&](Exchange& exchange) {
                                                entered.release();
                                                release.Wait();
                                                std::ignore = exchange.Respond({.body = "late"});
                                              },
                                              2, ports));
  std::vector<Socket> busy;
  for (int i = 0; i < 2; ++i) {
    busy.push_back(Send(ports[0], "GET /block HTTP/1.1\r\n\r\n"));
    // Waits until the handler is running, so that both places are held by requests in progress,
    // which may not be cut, before the third connection arrives.
    entered.acquire();
  }
  Socket turned_away = Send(ports[0], "GET /late HTTP/1.1\r\n\r\n");
  // Closed without an answer, while the two requests that hold the places finish normally below.
  EXPECT_EQ(Receive(turned_away), "");
  release.Set();
  for (Socket& socket : busy) EXPECT_THAT(Receive(socket, "late"), EndsWith("late"));
}

// What the heads of requests that never end hold, as one local process can send them.
TEST(AsyncServer, HoldsLittleForUnfinishedHeads) {
  AsyncServer server(Echo, {0});
  const int port = Started(server);
  const std::string head = AsHost(port, "GET /slow HTTP/1.1\r\n") + "A: ";
  // The first length is past the head limit and must not be kept: 300 heads of 1 MiB would exceed
  // the 200 MiB allowed. The second, 256,000 bytes, is just under the limit and has to be held,
  // about 73 MiB for 300 connections, which leaves room for buffers somewhat larger than their
  // content.
  for (const size_t length : {size_t{1} << 20, size_t{250} << 10}) {
    const std::string unfinished = head + std::string(length - head.size(), 'x');
    // Taken after `unfinished` is built, so the test's own copy is not counted.
    const int64_t before = HeapBytes();
    std::vector<Socket> held;
    for (int i = 0; i < 300; ++i) held.push_back(Send(port, unfinished));
    // Bytes still in the kernel's queues are not on the heap, so measuring earlier would show too
    // little.
    AwaitEmptyQueues(port, /*listening=*/false);
    EXPECT_LT(HeapBytes() - before, 200 << 20) << length;
    EXPECT_THAT(ConverseAsHost(port, "GET /alive HTTP/1.1\r\n\r\n"), EndsWith("GET /alive []"));
  }
}

TEST(AsyncServer, ServesAHandlerThatCallsItselfBeside200IdleConnections) {
  FakeClock clock;
  // Outlives the server, whose handlers send requests through it.
  Client client;
  const auto handler = [&](Request& request) -> Response {
    // Ends the recursion. The URL starts as "/" and grows by one "x" per call until it is
    // "/xxxxxxxxx", 10 characters long, so nine handlers are blocked at once while the tenth
    // answers. "/123456789" has 10 characters as well and is answered directly.
    if (request.url.size() == 10) return Echo(request);
    return client.Get(Sprintf("http://%s/%s%sx", request.host, LoopbackCapability(), request.url))
        .value();
  };
  AsyncServer server(handler, {0, 0}, clock);
  const int port = Started(server);
  const std::string get = AsHost(port, "GET /123456789 HTTP/1.1\r\n\r\n");
  std::vector<Socket> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(Send(port, get));
    ASSERT_THAT(Receive(idle.back(), "]"), StartsWith("HTTP/1.1 200"));
  }

  ASSERT_OK_AND_ASSIGN(const Response response,
                       client.Get(LoopbackOrigin(server.BoundPorts()[1]) + "/"));
  EXPECT_EQ(response.body, "GET /xxxxxxxxx []");
  // The connection idle longest is still open, so the nested requests did not push it out.
  ASSERT_OK(idle.front().Write(get));
  EXPECT_THAT(Receive(idle.front(), "]"), StartsWith("HTTP/1.1 200"));

  // The clock stands still, so this returns only because idle connections are not waited for.
  server.Stop();
  EXPECT_EQ(Receive(idle.back()), "");
}

// Its one request waits for `release`, and takes no notice of its context.
class BlockedServerTest : public ::testing::Test {
 protected:
  // The initialiser of `caller` has sent the request by now. Waiting here means that each test
  // begins with the handler running and `context` filled in.
  BlockedServerTest() { entered.Wait(); }
  // Runs before the members are destroyed. The server's destructor waits for the handler, which
  // would otherwise stay blocked for good.
  ~BlockedServerTest() override { release.Set(); }

  Response Block(Request& request) {
    // Stored before `entered` is set, so the test's thread reads it only after the write.
    context = request.context;
    entered.Set();
    release.Wait();
    return {.body = "late"};
  }

  // The order of the members matters: the handler uses the clock, the context and the events, so
  // they come before the server and outlive it, while `port` and `caller` need it started.
  fixture::LogCapture logs;
  FakeClock clock;
  Context context;
  task::Event entered;
  task::Event release;
  AsyncServer server{[this](Request& request) { return Block(request); }, {0}, clock};
  const int port = Started(server);
  Socket caller = Send(port, AsHost(port, "GET / HTTP/1.1\r\n\r\n"));
  task::Group stopper;
};

TEST_F(BlockedServerTest, StopLetsARequestFinishWithinTheGracePeriod) {
  // Stop() blocks until the request ends or the grace period is over, so it runs beside the test,
  // which has to move the clock meanwhile.
  stopper.Spawn([&] { server.Stop(); });
  clock.AwaitAlarms(1);
  // One millisecond short of the grace period: the request's context must still be live.
  clock.Advance(999ms);
  EXPECT_FALSE(context.Done());
  release.Set();
  stopper.Wait();
  EXPECT_THAT(Receive(caller), EndsWith("late"));
  EXPECT_THAT(logs.Text(), Not(HasSubstr("WARN")));
}

TEST_F(BlockedServerTest, StopCutsARequestOffAfterTheGracePeriod) {
  stopper.Spawn([&] { server.Stop(); });
  clock.AwaitAlarms(1);
  clock.Advance(1s);
  // Returns although the handler is still blocked; it is released only when the fixture is
  // destroyed.
  stopper.Wait();
  EXPECT_EQ(Receive(caller), "");
  EXPECT_TRUE(context.Done());
  EXPECT_FALSE(server.StartedIsh());
  EXPECT_EQ(
      logs.Lines().back(),
      "WARN Unable to shut down async server (context deadline exceeded), will force closing it");
}

TEST_F(BlockedServerTest, HangingUpEndsTheRequestsContext) {
  caller.Shutdown();
  // Nothing sets this new event, so the wait can end only through the context.
  EXPECT_THAT(task::Event().Wait(context), FailsWith("context canceled"));
}

TEST(AsyncServer, DropsTakenPortsAndFailsWhenAllAre) {
  const fixture::LogCapture logs;
  const Listener taken = Listener::Open(0).value();
  // Bound but not listening, it keeps the number reserved for both rounds while the server can
  // still take the port. Connecting to it after Stop() is therefore refused.
  const Listener held = Listener::Bind(0).value();

  AsyncServer blocked(Echo, {taken.port()});
  blocked.Stop();
  EXPECT_THAT(logs.Lines(), IsEmpty());
  EXPECT_THAT(blocked.Start(),
              FailsWith(Sprintf("async server: bind: none of the requested ports [%d] could be "
                                "bound: listen tcp 127.0.0.1:%d: bind: address already in use",
                                taken.port(), taken.port())));
  EXPECT_FALSE(blocked.StartedIsh());

  AsyncServer server(Echo, {taken.port(), held.port()});
  // The requested ports are counted, not those that could be bound, so this fails although one of
  // the two is taken.
  EXPECT_THAT(server.StartSync(), FailsWith("only supported with one single port, got 2"));
  for (int round = 0; round < 2; ++round) {
    ASSERT_OK(server.Start());
    // Already started, so this changes nothing and logs nothing, which the count of warnings below
    // relies on.
    ASSERT_OK(server.Start());
    EXPECT_THAT(server.BoundPorts(), ElementsAre(held.port()));
    EXPECT_THAT(ConverseAsHost(held.port(), "GET / HTTP/1.0\r\n\r\n"), EndsWith("GET / []"));
    server.Stop();
    EXPECT_THAT(Socket::ConnectToLoopback(held.port()), FailsWith("connection refused"));
  }
  // One warning from `blocked` and one from each of the two rounds.
  EXPECT_EQ(text::Count(logs.Text(), Sprintf("WARN AsyncServer: dropping port %d,", taken.port())),
            3u);
  EXPECT_EQ(
      logs.Lines().back(),
      Sprintf("WARN AsyncServer started at 1/2 requested port(s): bound [%d], requested [%d %d]",
              held.port(), taken.port(), held.port()));
}

TEST(AsyncServer, StartSyncServesAFoundPortUntilStopped) {
  // Without ports, the constructor picks one, so RequestedPorts() can name it before StartSync()
  // has run on the other thread.
  AsyncServer server(Echo);
  task::Group serving;
  serving.Spawn([&] { EXPECT_OK(server.StartSync()); });
  EXPECT_THAT(ConverseAsHost(server.RequestedPorts().at(0), "GET / HTTP/1.0\r\n\r\n"),
              EndsWith("GET / []"));
  server.Stop();
}

TEST(Listener, BindsLoopbackAddressesOnly) {
  const Listener listener = Listener::Open(0).value();
  // A listener may hold one socket per address family, so each is asked for its own address.
  for (const file::Descriptor& socket : listener.sockets()) {
    sockaddr_storage address = {};
    socklen_t size = sizeof(address);
    ASSERT_EQ(getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    if (address.ss_family == AF_INET) {
      // The address is in network byte order and INADDR_LOOPBACK in host order, hence the ntohl().
      EXPECT_EQ(ntohl(reinterpret_cast<sockaddr_in*>(&address)->sin_addr.s_addr), INADDR_LOOPBACK);
    } else {
      EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr));
    }
  }
}

TEST(Ports, StayBoundFromTheSearchUntilAServerTakesThem) {
  const Listener taken = Listener::Open(0).value();
  const std::vector<int> ports = GetAvailablePorts(2, taken.port());
  EXPECT_GT(ports.at(0), taken.port());
  // The search keeps what it found bound, so the ports count as taken even before a server exists.
  for (const int port : ports) EXPECT_FALSE(PortCheckTcp(port));

  AsyncServer server(Echo, ports);
  ASSERT_OK(server.Start());
  EXPECT_EQ(server.BoundPorts(), ports);
  server.Stop();
  // The search begins at a port the server has just released, yet gives neither of the two out
  // again.
  EXPECT_GT(GetAvailablePort(ports[0]), ports[1]);
}

TEST(Ports, AreRandomWhenNoneIsLeft) {
  const fixture::LogCapture logs;
  // Starting above the highest port leaves nothing to search, which forces the random choice from
  // 5000 to 9999.
  const int port = GetAvailablePort(kHighestPort + 1);
  EXPECT_TRUE(port >= 5000 && port <= 9999) << port;
  EXPECT_THAT(logs.Lines(),
              ElementsAre(Sprintf("ERROR Unable to get available port, using random %d", port)));
}

}  // namespace
}  // namespace ovra::http
