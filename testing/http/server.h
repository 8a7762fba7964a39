// What every stand-in for an outside service is built on: a loopback HTTP server on a free port,
// with routes, a log of requests, and faults on demand.
//
//   standin::HttpServer server;
//   server.Route("GET /orders/{id}", [](const standin::Call& call) {
//     return http::JsonResponse(200, OrderJson(call.Param("id")));
//   });
//   server.Inject(standin::Fault::WithStatus(503).On("/orders/{id}").Times(2));
//   client.Get(server.url() + "/orders/7");
//
// A pattern is a path with an optional method before it. "{name}" stands for one segment that is
// not empty and a final "{name...}" for all the rest; the empty pattern matches every request.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/message.h"
#include "testing/http/certificate.h"

namespace ovra::standin {

// A request with what its route's pattern captured.
struct Call : http::Request {
  std::map<std::string, std::string, std::less<>> captures;

  // The unescaped text that stood for "{name}".
  std::string Param(std::string_view name) const;
};

// What happens to a request in place of its plain answer.
struct Fault {
  enum class Kind { kStatus, kDrop, kLoseAnswer, kStall, kStallInBody, kCutShort };

  // This answer is given; the route does not run.
  static Fault WithStatus(int status, std::string body = "");
  static Fault WithResponse(http::Response response);
  // The connection closes without an answer: before the route has run, or after.
  static Fault Drop() { return {.kind = Kind::kDrop}; }
  static Fault LoseAnswer() { return {.kind = Kind::kLoseAnswer}; }
  // The request waits for ReleaseStalled(): before the route has run, or with half the body sent.
  // If the client gives up first, that is the end of it.
  static Fault Stall() { return {.kind = Kind::kStall}; }
  static Fault StallInBody() { return {.kind = Kind::kStallInBody}; }
  // The connection closes with half the body sent.
  static Fault CutShort() { return {.kind = Kind::kCutShort}; }

  // Without these, a fault strikes every request until ClearFaults().
  Fault On(std::string_view only_pattern) const;
  Fault Times(int count) const;
  Fault Once() const { return Times(1); }
  // The first `count` matching requests pass; the fault strikes from the next one on.
  Fault After(int count) const;

  Kind kind = Kind::kDrop;
  http::Response response;
  std::string pattern;
  std::optional<int> remaining;
  int passing = 0;
};

// Serves from construction to destruction, and ends the process if it cannot. Threads may share
// it. Routes run on several threads at once: a stand-in locks its own state, and declares its
// server as its last member, so that the routes have ended before that state goes.
class HttpServer {
 public:
  using RouteHandler = std::function<http::Response(const Call&)>;

  HttpServer();
  // Speaks HTTPS.
  explicit HttpServer(Certificate certificate);
  ~HttpServer();

  int port() const;
  std::string host() const;  // "127.0.0.1:PORT"
  std::string url() const;   // "http://127.0.0.1:PORT", or with "https"

  // The route added last wins, so a test can override a stand-in's. Without a route: 404.
  void Route(std::string_view pattern, RouteHandler handler);
  void Route(std::string_view pattern, http::Response response);

  // The requests that have arrived, in order, those struck by a fault included.
  std::vector<http::Request> Requests(std::string_view pattern = "") const;
  size_t RequestCount(std::string_view pattern = "") const;
  void AwaitRequests(size_t count, std::string_view pattern = "") const;
  void ClearRequests();

  // A benchmark or the demo turns the log off, so that it does not grow for ever.
  void SetLogging(bool on);

  // While down, connections are cut and new ones refused. The port stays the same.
  void SetDown(bool down);

  // Of the faults that match a request, the one injected first strikes. Clearing them also
  // releases stalled requests.
  void Inject(Fault fault);
  void ClearFaults();

  // Blocks until `count` requests are stalled; lets those that are stalled now go on.
  void AwaitStalled(size_t count = 1) const;
  // Blocks until no request is stalled: one whose client gave up has seen it, and ended unanswered.
  void AwaitNoneStalled() const;
  void ReleaseStalled();

 private:
  class Impl;

  const std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::standin
