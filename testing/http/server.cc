/*
 * Answers HTTP requests on a loopback port from a list of routes, and can spoil chosen exchanges
 * on the way. Serve takes each request through Admit, which logs it and picks at most one fault,
 * and then through RunRoute unless the fault says otherwise. The log, routes, faults and stall
 * counts share mutex_, and waiting callers and stalled requests share the condition changed_.
 * Starting and stopping the server has a lock of its own, so that requests can still take mutex_
 * while the server is being stopped.
 */
#include "testing/http/server.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "base/http/server.h"
#include "base/http/wire.h"
#include "base/log/log.h"
#include "base/task/event.h"
#include "base/text/strings.h"

namespace ovra::standin {
namespace {

using Captures = decltype(Call::captures);

template <class T>
T OrDie(Result<T> result) {
  if (result) return *std::move(result);
  log::Errorf("Unable to start a stand-in: %v", result.error());
  std::abort();
}

// Text with a broken escape is kept as it came, so a bad URL can still be matched and captured.
std::string Unescaped(std::string_view text) {
  return http::PathUnescape(text).value_or(std::string(text));
}

// Walks pattern and path side by side, one segment at a time. "/files/{rest...}" against
// "/files/a%2Fb?x=1" compares "" with "", then "files" with "files", and captures "a/b" as "rest".
std::optional<Captures> Match(std::string_view pattern, const http::Request& request) {
  if (pattern.empty()) return Captures();
  if (!pattern.starts_with('/')) {
    const text::CutResult method = text::Cut(pattern, " ");
    if (method.before != request.method) return std::nullopt;
    pattern = method.after;
  }

  Captures captures;
  // Made to look like the result of an earlier cut, so that the first pass of the loop works like
  // the later ones. From here on, `found` tells whether a slash came before what is left in
  // `after`.
  text::CutResult path{.after = text::Cut(request.url, "?").before, .found = true};
  for (const std::string_view wanted : text::SplitViews(pattern, "/")) {
    // The path has run out before the pattern: "/files/{rest...}" does not match "/files", but it
    // does match "/files/", with an empty capture.
    if (!path.found) return std::nullopt;
    if (wanted.ends_with("...}")) {
      captures.emplace(text::Trim(wanted, "{.}"), Unescaped(path.after));
      return captures;
    }
    // The cut comes before the unescaping, so an escaped slash stays inside its segment. An empty
    // segment goes on to the comparison below, where "{id}" differs from "" and the match fails.
    path = text::Cut(path.after, "/");
    if (wanted.starts_with('{') && !path.before.empty()) {
      captures.emplace(text::Trim(wanted, "{}"), Unescaped(path.before));
    } else if (wanted != Unescaped(path.before)) {
      return std::nullopt;
    }
  }
  // A slash is still unanswered, so the path is longer than the pattern: "/exact" matches neither
  // "/exact/more" nor "/exact/".
  if (path.found) return std::nullopt;
  return captures;
}

// Ends the exchange without an answer. A client quietly repeats a GET whose kept connection closes
// in silence, which would hide the fault; an interim answer first keeps it from that.
Status Drop(http::Exchange& exchange) {
  return exchange.stream().Write("HTTP/1.1 100 Continue\r\n\r\n");
}

}  // namespace

// A name that the pattern did not capture gives the same empty string as a "{name...}" that
// matched nothing.
std::string Call::Param(std::string_view name) const {
  const auto found = captures.find(name);
  return found == captures.end() ? "" : found->second;
}

Fault Fault::WithStatus(int status, std::string body) {
  return WithResponse(http::TextResponse(status, std::move(body)));
}

Fault Fault::WithResponse(http::Response response) {
  return {.kind = Kind::kStatus, .response = std::move(response)};
}

// Works on a copy, as After() and Times() do, so one fault can serve as the base for several.
Fault Fault::On(std::string_view only_pattern) const {
  Fault narrowed = *this;
  narrowed.pattern = only_pattern;
  return narrowed;
}

// With After(2).Times(1), matching requests 1 and 2 use up `passing`, the third is struck and
// takes `remaining` from 1 to 0, and the fourth passes.
Fault Fault::After(int count) const {
  Fault delayed = *this;
  delayed.passing = count;
  return delayed;
}

Fault Fault::Times(int count) const {
  Fault limited = *this;
  limited.remaining = count;
  return limited;
}

class HttpServer::Impl {
 public:
  explicit Impl(std::optional<Certificate> certificate) : certificate_(std::move(certificate)) {
    SetDown(false);
  }

  void SetDown(bool down) {
    const std::lock_guard lock(server_mutex_);
    if (down) server_.reset();
    // Asking for the state that the server is already in changes nothing, so a second
    // SetDown(false) keeps the running server and its connections.
    if (down || server_) return;

    std::vector<http::Listener> listeners;
    // Opens the port that held_port_ was given at construction, which is why url() stays valid
    // across a restart.
    listeners.push_back(OrDie(http::Listener::Open(held_port_.port())));
    http::ServerOptions options;
    if (certificate_) {
      options.wrap_connection = [this](http::Socket& socket) {
        return AcceptTls(socket, *certificate_);
      };
    }
    const auto serve = [this](http::Exchange& exchange) { std::ignore = Serve(exchange); };
    server_ = OrDie(http::Server::Start(std::move(listeners), serve, std::move(options)));
  }

 private:
  friend class HttpServer;

  struct Route {
    std::string pattern;
    RouteHandler handler;
  };

  struct Admission {
    std::optional<Fault> fault;
    int round = 0;  // The releases before the request arrived: any later one frees it.
  };

  Status Serve(http::Exchange& exchange) {
    http::Request& request = exchange.request();
    const auto [fault, round] = Admit(request);
    if (!fault) return exchange.Respond(RunRoute(request));
    switch (fault->kind) {
      case Fault::Kind::kStatus:
        return exchange.Respond(fault->response);
      case Fault::Kind::kDrop:
        return Drop(exchange);
      case Fault::Kind::kLoseAnswer:
        // The route's effects remain although its answer is thrown away: the client cannot tell
        // this from a request that was dropped before it ran.
        RunRoute(request);
        return Drop(exchange);
      case Fault::Kind::kStall:
        // When the wait ends in an error, the route does not run at all.
        RETURN_IF_ERROR(Stall(request.context, round));
        return exchange.Respond(RunRoute(request));
      case Fault::Kind::kStallInBody:
      case Fault::Kind::kCutShort:
        break;
    }

    const http::Response response = RunRoute(request);
    // Rounded down: of a body of 5 bytes, 2 go out first and 3 are held back. Of a single byte
    // nothing goes out but the head.
    const size_t half = response.body.size() / 2;
    RETURN_IF_ERROR(exchange.stream().Write(http::ResponseHead(response, /*keep_alive=*/false) +
                                            response.body.substr(0, half)));
    if (fault->kind == Fault::Kind::kCutShort) return {};
    RETURN_IF_ERROR(Stall(request.context, round));
    return exchange.stream().Write(response.body.substr(half));
  }

  // Logs the request and answers the fault that strikes it.
  Admission Admit(const http::Request& request) {
    const std::lock_guard lock(mutex_);
    if (logging_) requests_.push_back(request);
    // Wakes AwaitRequests() as soon as the request is logged, so a caller may go on before the
    // request has been answered.
    changed_.notify_all();
    for (Fault& fault : faults_) {
      if (fault.remaining == 0 || !Match(fault.pattern, request)) continue;
      // A request that this fault lets pass is still offered to the later ones, so it may use up a
      // pass here and be struck by the next fault. Once a fault strikes, those after it do not
      // count the request.
      if (fault.passing > 0) {
        --fault.passing;
        continue;
      }
      if (fault.remaining) --*fault.remaining;
      // The fault is copied, so ClearFaults() can empty the list while the request is still being
      // served. The round is read under the same lock, so a release that comes before the request
      // reaches Stall() still frees it.
      return {.fault = fault, .round = releases_};
    }
    return {};
  }

  http::Response RunRoute(const http::Request& request) {
    std::unique_lock lock(mutex_);
    for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
      if (std::optional<Captures> captures = Match((*route)->pattern, request)) {
        // Shares ownership of the route, so that the handler can run without the lock. It may then
        // call this server's own methods, and other requests are not held up.
        const std::shared_ptr<const Route> chosen = *route;
        lock.unlock();
        return chosen->handler(Call{request, std::move(*captures)});
      }
    }
    return http::TextResponse(404, Sprintf("no route for %v", request));
  }

  Status Stall(const Context& context, int round) {
    std::unique_lock lock(mutex_);
    // Released between Admit() and here: the request goes on without ever being counted as
    // stalled.
    if (releases_ != round) return {};
    ++stalled_;
    changed_.notify_all();
    const Status released =
        task::WaitUntil(context, lock, changed_, [&] { return releases_ != round; });
    // Only a request that gave up takes itself off the count. ReleaseStalled() has already set the
    // count to 0 for the released ones, and taking 1 from that would wrap around.
    if (releases_ == round) {
      --stalled_;
      changed_.notify_all();
    }
    return released;
  }

  // The caller holds mutex_.
  size_t CountLocked(std::string_view pattern) const {
    return std::ranges::count_if(
        requests_, [&](const auto& request) { return Match(pattern, request).has_value(); });
  }

  const std::optional<Certificate> certificate_;
  // Keeps the port ours while the server is down.
  const http::Listener held_port_ = OrDie(http::Listener::Bind(0));

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<const Route>> routes_;
  std::vector<Fault> faults_;
  std::vector<http::Request> requests_;
  bool logging_ = true;
  size_t stalled_ = 0;
  int releases_ = 0;

  std::mutex server_mutex_;
  std::unique_ptr<http::Server> server_;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>(std::nullopt)) {}

HttpServer::HttpServer(Certificate certificate)
    : impl_(std::make_unique<Impl>(std::move(certificate))) {}

// Routes that are still running may use this object.
HttpServer::~HttpServer() { SetDown(true); }

int HttpServer::port() const { return impl_->held_port_.port(); }

std::string HttpServer::host() const { return Sprintf("127.0.0.1:%d", port()); }

std::string HttpServer::url() const {
  return (impl_->certificate_ ? "https://" : "http://") + host();
}

void HttpServer::Route(std::string_view pattern, RouteHandler handler) {
  const std::lock_guard lock(impl_->mutex_);
  impl_->routes_.push_back(
      std::make_shared<Impl::Route>(Impl::Route{std::string(pattern), std::move(handler)}));
}

void HttpServer::Route(std::string_view pattern, http::Response response) {
  Route(pattern, [response = std::move(response)](const Call&) { return response; });
}

std::vector<http::Request> HttpServer::Requests(std::string_view pattern) const {
  const std::lock_guard lock(impl_->mutex_);
  std::vector<http::Request> matching;
  for (const http::Request& request : impl_->requests_) {
    if (Match(pattern, request)) matching.push_back(request);
  }
  return matching;
}

size_t HttpServer::RequestCount(std::string_view pattern) const {
  const std::lock_guard lock(impl_->mutex_);
  return impl_->CountLocked(pattern);
}

void HttpServer::AwaitRequests(size_t count, std::string_view pattern) const {
  std::unique_lock lock(impl_->mutex_);
  // There is no time limit. Only logged requests count, so while the log is off the number cannot
  // rise.
  impl_->changed_.wait(lock, [&] { return impl_->CountLocked(pattern) >= count; });
}

void HttpServer::ClearRequests() {
  const std::lock_guard lock(impl_->mutex_);
  // Nobody needs waking, since the count can only fall here and AwaitRequests() waits for it to
  // rise.
  impl_->requests_.clear();
}

void HttpServer::SetLogging(bool on) {
  const std::lock_guard lock(impl_->mutex_);
  impl_->logging_ = on;
}

void HttpServer::SetDown(bool down) { impl_->SetDown(down); }

void HttpServer::Inject(Fault fault) {
  const std::lock_guard lock(impl_->mutex_);
  impl_->faults_.push_back(std::move(fault));
}

void HttpServer::ClearFaults() {
  {
    // The faults go before the release: in the other order, a request arriving in between could
    // pick up a stall that nothing then releases. The block ends the lock first, because
    // ReleaseStalled() takes the same mutex.
    const std::lock_guard lock(impl_->mutex_);
    impl_->faults_.clear();
  }
  ReleaseStalled();
}

void HttpServer::AwaitStalled(size_t count) const {
  std::unique_lock lock(impl_->mutex_);
  impl_->changed_.wait(lock, [&] { return impl_->stalled_ >= count; });
}

void HttpServer::AwaitNoneStalled() const {
  std::unique_lock lock(impl_->mutex_);
  impl_->changed_.wait(lock, [&] { return impl_->stalled_ == 0; });
}

void HttpServer::ReleaseStalled() {
  const std::lock_guard lock(impl_->mutex_);
  // The new round frees the requests that are waiting now, while one that arrives later records
  // this round and waits for the next.
  ++impl_->releases_;
  impl_->stalled_ = 0;
  impl_->changed_.notify_all();
}

}  // namespace ovra::standin
