/*
 * Runs an HTTP server on loopback ports that can be started and stopped repeatedly. Start and
 * StartSync bind the ports and pass the listeners to Serve, which starts the server with one
 * callback that answers through the handler. `lifecycle_mutex_` puts starts and stops in order,
 * while `ports_mutex_` guards just the port lists, so that asking for the ports does not wait for
 * a shutdown. A stopped server moves to `draining_` and stays there until it reports that it has
 * drained.
 */
#include "base/http/async_server.h"

#include <algorithm>
#include <exception>

#include "base/http/loopback.h"
#include "base/http/ports.h"
#include "base/http/redact.h"
#include "base/http/server.h"
#include "base/http/status.h"
#include "base/log/log.h"
#include "base/settings/settings.h"

namespace ovra::http {
namespace {

// How long Stop waits for running requests before it closes the server by force.
constexpr Duration kGracePeriod = 1s;

// A map view sends small requests; an edit of many features is the largest.
constexpr uint64_t kMaxBodyBytes = 64 << 20;

// As long as the library's own requests to the web may take, and as long as a connection may wait
// for its request.
constexpr Duration kRequestTimeout = 60s;

// A map view sends long queries by POST, so its heads are small.
constexpr uint32_t kMaxHeaderBytes = 256 << 10;

size_t MaxConnections() {
  // A negative setting becomes 0, since the cast would otherwise make it an enormous limit.
  return static_cast<size_t>(std::max(0, GetSettings().App.LoopbackServerConnections));
}

// A bug in answering one request fails that request, and does not take the host down with it.
Response Answer(const Handler& handler, Request& request) {
  try {
    return handler(request);
  } catch (const std::exception& exception) {
    log::Errorf("AsyncServer handler failed for %v %v: %v", CallerTextForLog(request.method),
                CallerTextForLog(RedactSensitiveURL(request.url)), exception.what());
    // The exception's text goes to the log alone; the caller gets the plain status.
    return TextResponse(500, StatusLine(500));
  }
}

}  // namespace

AsyncServer::AsyncServer(Handler handler, std::vector<int> ports, const Clock& clock)
    : handler_(std::move(handler)),
      requested_ports_(ports.empty() ? std::vector{GetAvailablePort()} : std::move(ports)),
      clock_(clock) {}

AsyncServer::~AsyncServer() {
  Stop();
  // The callback given to each server uses this object, so the servers have to go before its
  // members do.
  draining_.clear();
}

Status AsyncServer::Start() {
  const log::Hold hold;
  const std::lock_guard lock(lifecycle_mutex_);
  // Starting a running server succeeds and changes nothing, whereas StartSync reports an error.
  if (server_) return {};

  std::vector<Listener> listeners;
  std::vector<Error> failures;
  for (const int port : requested_ports_) {
    if (Result<Listener> listener = TakePort(port)) {
      listeners.push_back(std::move(*listener));
    } else {
      log::Warnf("AsyncServer: dropping port %d, failed to bind: %v", port, listener.error());
      failures.push_back(listener.error());
    }
  }
  // One bound port is enough to start; the others are only logged. With none, the error carries
  // the reason for each port.
  if (listeners.empty()) {
    return Errorf("async server: bind: none of the requested ports %v could be bound: %w",
                  requested_ports_, JoinErrors(std::move(failures)).error());
  }
  RETURN_IF_ERROR(Serve(std::move(listeners)), "async server");

  const std::vector<int> bound = BoundPorts();
  if (failures.empty()) {
    log::Infof("AsyncServer started at port(s) %v", bound);
  } else {
    log::Warnf("AsyncServer started at %d/%d requested port(s): bound %v, requested %v",
               bound.size(), requested_ports_.size(), bound, requested_ports_);
  }
  return {};
}

Status AsyncServer::StartSync() {
  if (requested_ports_.size() != 1) {
    return Errorf("async server: start sync only supported with one single port, got %d",
                  requested_ports_.size());
  }
  const int port = requested_ports_.front();
  const auto start = [&]() -> Status {
    if (server_) return Errorf("already started");
    std::vector<Listener> listeners;
    ASSIGN_OR_RETURN(Listener listener, TakePort(port));
    listeners.push_back(std::move(listener));
    return Serve(std::move(listeners));
  };

  std::unique_lock lock(lifecycle_mutex_);
  RETURN_IF_ERROR(start(), "async server: start sync listen and serve at port %v", port);
  // Waiting releases `lifecycle_mutex_`, without which Stop could never get in. The count is
  // compared, and not whether a server is running, so that a stop followed at once by a new start
  // still ends the wait. It is read under the lock, so no stop is missed.
  stopped_.wait(lock, [&, stops_before = stop_count_] { return stop_count_ != stops_before; });
  return {};
}

Status AsyncServer::Serve(std::vector<Listener> listeners) {
  std::vector<int> ports;
  // Read now, because the listeners are moved into the server below.
  for (const Listener& listener : listeners) ports.push_back(listener.port());
  const auto serve = [this](Exchange& exchange) {
    // A failure means that the caller has gone, which a map view does all the time.
    std::ignore = exchange.Respond(Answer(handler_, exchange.request()));
  };

  // Locked first, so that even the first request finds the ports.
  const std::lock_guard lock(ports_mutex_);
  ASSIGN_OR_RETURN(server_, Server::Start(std::move(listeners), serve,
                                          {.max_header_bytes = kMaxHeaderBytes,
                                           .max_body_bytes = kMaxBodyBytes,
                                           .check_head = AdmitLoopbackRequest,
                                           .request_timeout = kRequestTimeout,
                                           .clock = &clock_,
                                           .max_connections = MaxConnections()}));
  for (const int port : ports) own_ports_.push_back(std::make_unique<OwnPort>(port));
  bound_ports_ = std::move(ports);
  return {};
}

void AsyncServer::Stop() {
  const log::Hold hold;
  const std::lock_guard lock(lifecycle_mutex_);
  if (!server_) return;
  {
    // The ports go first, so that BoundPorts reports none while the shutdown is still running. The
    // inner lock ends before the grace period, which would otherwise hold up everyone who asks for
    // them.
    const std::lock_guard ports_lock(ports_mutex_);
    bound_ports_.clear();
    own_ports_.clear();
  }

  const CancelContext grace = Context().WithTimeout(kGracePeriod, clock_);
  if (const Status ended = server_->Shutdown(grace); !ended) {
    log::Warnf("Unable to shut down async server (%v), will force closing it", ended.error());
    server_->Close();
  }
  // The move leaves `server_` null, which lets the next Start go ahead even while this server is
  // still draining. Each Stop also discards the earlier ones that have finished.
  draining_.push_back(std::move(server_));
  std::erase_if(draining_, [](const auto& server) { return server->Drained(); });

  ++stop_count_;
  stopped_.notify_all();
}

std::vector<int> AsyncServer::BoundPorts() const {
  const std::lock_guard lock(ports_mutex_);
  return bound_ports_;
}

// False as soon as Stop has cleared the ports, even if requests are still being answered. The
// answer can be out of date by the time the caller uses it.
bool AsyncServer::StartedIsh() const { return !BoundPorts().empty(); }

}  // namespace ovra::http
