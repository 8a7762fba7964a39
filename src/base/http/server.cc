#include "base/http/server.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>

#include "base/file/system_error.h"
#include "base/http/status.h"
#include "base/http/wire.h"
#include "base/log/log.h"
#include "base/task/event.h"
#include "base/task/task.h"

namespace ovra::http {
namespace {

// How much of a refused request is read and thrown away.
constexpr size_t kDiscardedBytes = 1 << 20;

// The pause after accepting fails, which is when the process has run out of descriptors.
constexpr int kAcceptRetryMilliseconds = 1000;

class StreamExchange final : public Exchange {
 public:
  StreamExchange(Stream& stream, IncomingRequest incoming, const std::atomic<bool>& stopping)
      : stream_(stream),
        incoming_(std::move(incoming)),
        is_head_(incoming_.request.method == "HEAD"),
        stopping_(stopping) {}

  Request& request() override { return incoming_.request; }
  Stream& stream() override { return stream_; }

  Status Respond(const Response& response) override {
    const bool keep_alive = incoming_.keep_alive && !stopping_;
    std::string_view body;
    if (!is_head_ && StatusAllowsBody(response.status)) body = response.Body();
    RETURN_IF_ERROR(stream_.WriteJoined(ResponseHead(response, keep_alive), body));
    connection_reusable_ = keep_alive;
    return {};
  }

  bool connection_reusable() const { return connection_reusable_; }

 private:
  Stream& stream_;
  IncomingRequest incoming_;
  const bool is_head_;
  const std::atomic<bool>& stopping_;
  bool connection_reusable_ = false;
};

void Refuse(Socket& socket, Stream& stream, int status) {
  const Response response = TextResponse(status, StatusLine(status));
  if (!stream.Write(ResponseHead(response, /*keep_alive=*/false) + response.body)) return;

  // Closing with unread input resets the connection, and the client might never see the answer.
  socket.ShutdownWrite();
  std::array<char, 4096> buffer;
  for (size_t total = 0, count = 1; count > 0 && total < kDiscardedBytes; total += count) {
    count = socket.Read(buffer).value_or(0);
  }
}

}  // namespace

class Server::State {
 public:
  State(std::vector<Listener> listeners, std::function<void(Exchange&)> serve,
        ServerOptions options)
      : serve_(std::move(serve)), options_(std::move(options)), listeners_(std::move(listeners)) {}

  Status Start() {
    if (!events_ || !stop_signal_) return LastSystemError();
    RETURN_IF_ERROR(Watch(stop_signal_.get(), EPOLLIN, next_id_++));
    for (const Listener& listener : listeners_) {
      for (const file::Descriptor& socket : listener.sockets()) {
        entrances_[next_id_] = {.fd = socket.get(), .port = listener.port()};
        RETURN_IF_ERROR(Watch(socket.get(), EPOLLIN, next_id_++));
      }
    }
    acceptor_.Spawn([this] { AcceptUntilStopped(); });
    return {};
  }

  Status Shutdown(const Context& context) {
    StopAccepting();
    std::unique_lock lock(mutex_);
    for (const auto& [id, connection] : connections_) {
      if (!connection->busy) connection->socket.Shutdown();
    }
    return task::WaitUntil(context, lock, connection_ended_, [&] { return connections_.empty(); });
  }

  void Close() {
    StopAccepting();
    {
      const std::lock_guard lock(mutex_);
      for (const auto& [id, connection] : connections_) connection->socket.Shutdown();
    }
    lifetime_.Cancel();
  }

  bool Drained() const {
    const std::lock_guard lock(mutex_);
    return connections_.empty();
  }

 private:
  struct Entrance {
    int fd = -1;
    int port = 0;
  };

  // Guarded by `mutex_`, apart from what it is made with.
  struct Connection {
    Socket socket;
    int port = 0;  // The one that it came in on.
    CancelContext context;
    bool busy = false;         // Whether a request is being answered.
    bool served = false;       // Whether a request has passed the head check.
    Duration waiting_since{};  // When it last began to wait for a request, if not busy.
    bool cut = false;          // Whether it has been shut down to end its wait.
  };

  static Error LastSystemError() {
    return Errorf("watch sockets: %s", file::SystemErrorText(errno));
  }

  Status Watch(int fd, uint32_t events, uint64_t id) {
    epoll_event event{.events = events, .data = {.u64 = id}};
    if (epoll_ctl(events_.get(), EPOLL_CTL_ADD, fd, &event) != 0) return LastSystemError();
    return {};
  }

  void StopAccepting() {
    std::call_once(stop_once_, [&] {
      stopping_ = true;
      eventfd_write(stop_signal_.get(), 1);
      acceptor_.Wait();
      listeners_.clear();
    });
  }

  void AcceptUntilStopped() {
    std::array<epoll_event, 64> ready;
    while (!stopping_) {
      const int count = epoll_wait(events_.get(), ready.data(), ready.size(), -1);
      for (int i = 0; i < count; ++i) {
        const uint64_t id = ready[i].data.u64;
        if (const auto entrance = entrances_.find(id); entrance != entrances_.end()) {
          AcceptOrPause(entrance->second);
        } else {
          NoteHangUp(id);
        }
      }
    }
  }

  void AcceptOrPause(const Entrance& entrance) {
    if (const Status accepted = AcceptOne(entrance); !accepted) {
      log::Errorf("AsyncServer serve at port %v: %v", entrance.port, accepted.error());
      pollfd stop{.fd = stop_signal_.get(), .events = POLLIN};
      poll(&stop, 1, kAcceptRetryMilliseconds);
    }
  }

  Status AcceptOne(const Entrance& entrance) {
    ASSIGN_OR_RETURN(std::optional<Socket> socket, Accept(entrance.fd));
    if (!socket) return {};
    const uint64_t id = next_id_++;
    RETURN_IF_ERROR(Watch(socket->fd(), EPOLLRDHUP | EPOLLONESHOT, id));

    std::shared_ptr<Connection> connection(
        new Connection{std::move(*socket), entrance.port, lifetime_.WithCancel()});
    const std::lock_guard lock(mutex_);
    if (!MakeRoom()) return {};  // The socket closes with the connection.
    connections_[id] = connection;
    BeginWaiting(*connection);
    workers_.Spawn([this, id, connection] {
      Serve(*connection);
      connection->socket.Shutdown();
      std::optional<oqtime::Alarm> unneeded;
      const std::lock_guard ending(mutex_);
      if (!connection->busy && !connection->cut) unneeded = StopWaiting();
      connections_.erase(id);
      connection_ended_.notify_all();
    });
    return {};
  }

  // Under `mutex_`. Whether one more connection may be held: at the bound, the one that has waited
  // longest for a request is cut, so that idle connections cannot lock the host out. One that has
  // never sent a request that was let in goes first, since only those of the host have.
  bool MakeRoom() {
    if (options_.max_connections == 0) return true;
    size_t held = 0;
    Connection* longest = nullptr;
    const auto sooner_cut = [](const Connection& a, const Connection& b) {
      return std::tie(a.served, a.waiting_since) < std::tie(b.served, b.waiting_since);
    };
    for (const auto& [id, connection] : connections_) {
      if (connection->cut) continue;
      ++held;
      if (connection->busy) continue;
      if (longest == nullptr || sooner_cut(*connection, *longest)) longest = connection.get();
    }
    if (held < options_.max_connections) return true;
    if (longest == nullptr) return false;
    Cut(*longest);
    return true;
  }

  // Under `mutex_`, for a connection that waits. The caller sees to the sweep.
  void Cut(Connection& connection) {
    connection.cut = true;
    --waiting_;
    connection.socket.Shutdown();
  }

  // Under `mutex_`. The connection waits for a request, and a sweep is due by its deadline.
  void BeginWaiting(Connection& connection) {
    connection.busy = false;
    connection.waiting_since = options_.clock->Monotonic();
    ++waiting_;
    if (!sweep_ && options_.request_timeout > Duration::zero()) {
      sweep_ = options_.clock->AfterFunc(options_.request_timeout, [this] { Sweep(); });
    }
  }

  // Under `mutex_`. Hands out the sweep once no connection waits, to be called off after the lock
  // is released: the sweep takes it.
  std::optional<oqtime::Alarm> StopWaiting() {
    if (--waiting_ > 0) return std::nullopt;
    return std::exchange(sweep_, std::nullopt);
  }

  // On the clock's thread: cuts the connections that have waited too long, and comes back when the
  // next one will have.
  void Sweep() {
    const std::lock_guard lock(mutex_);
    const Duration now = options_.clock->Monotonic();
    std::optional<Duration> next;
    for (const auto& [id, connection] : connections_) {
      if (connection->busy || connection->cut) continue;
      const Duration left = options_.request_timeout - (now - connection->waiting_since);
      if (left <= Duration::zero()) {
        Cut(*connection);
      } else if (!next || left < *next) {
        next = left;
      }
    }
    // Replacing the alarm that is running does not wait for it.
    if (next) {
      sweep_ = options_.clock->AfterFunc(*next, [this] { Sweep(); });
    } else {
      sweep_.reset();
    }
  }

  // The connection's own thread is inside the handler and cannot notice.
  void NoteHangUp(uint64_t id) {
    std::unique_lock lock(mutex_);
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    const std::shared_ptr<Connection> connection = found->second;
    lock.unlock();
    connection->context.Cancel();
  }

  void Serve(Connection& connection) {
    if (!options_.wrap_connection) return ServeRequests(connection, connection.socket);
    if (const auto stream = options_.wrap_connection(connection.socket)) {
      ServeRequests(connection, **stream);
    }
  }

  void ServeRequests(Connection& connection, Stream& stream) {
    const std::string peer = connection.socket.PeerAddress();
    HeadCheck check_head;
    if (options_.check_head) {
      check_head = [&](Request& head) { return options_.check_head(head, connection.port); };
    }
    RequestReader reader(stream, options_.max_header_bytes, options_.max_body_bytes, check_head);
    while (true) {
      auto incoming = reader.Next();
      if (!incoming) {
        if (incoming.error().status != 0)
          Refuse(connection.socket, stream, incoming.error().status);
        return;
      }
      incoming->request.context = connection.context;
      incoming->request.remote_address = peer;

      if (!MarkBusy(connection, true)) return;
      StreamExchange exchange(stream, std::move(*incoming), stopping_);
      serve_(exchange);
      if (!exchange.connection_reusable() || !MarkBusy(connection, false)) return;
    }
  }

  // False once the server is stopping, or the connection has been cut: no request may begin, and
  // none is waited for.
  bool MarkBusy(Connection& connection, bool busy) {
    std::optional<oqtime::Alarm> unneeded;
    const std::lock_guard lock(mutex_);
    if (connection.cut) return false;
    if (busy == connection.busy) return !stopping_;
    if (busy) {
      connection.busy = true;
      connection.served = true;
      unneeded = StopWaiting();
    } else {
      BeginWaiting(connection);
    }
    return !stopping_;
  }

  const std::function<void(Exchange&)> serve_;
  const ServerOptions options_;
  const file::Descriptor events_{epoll_create1(EPOLL_CLOEXEC)};
  const file::Descriptor stop_signal_{eventfd(0, EFD_CLOEXEC)};
  const CancelContext lifetime_;

  // The accepting thread's, while it runs. An id names one watched descriptor and is never reused.
  std::vector<Listener> listeners_;
  std::map<uint64_t, Entrance> entrances_;
  uint64_t next_id_ = 0;

  std::once_flag stop_once_;
  std::atomic<bool> stopping_ = false;

  mutable std::mutex mutex_;
  std::condition_variable connection_ended_;
  std::map<uint64_t, std::shared_ptr<Connection>> connections_;
  size_t waiting_ = 0;  // The connections that are neither busy nor cut.
  std::optional<oqtime::Alarm> sweep_;

  task::Group workers_;
  task::Group acceptor_;
};

Result<std::unique_ptr<Server>> Server::Start(std::vector<Listener> listeners,
                                              std::function<void(Exchange&)> serve,
                                              ServerOptions options) {
  auto state = std::make_unique<State>(std::move(listeners), std::move(serve), std::move(options));
  RETURN_IF_ERROR(state->Start());
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() { Close(); }

Status Server::Shutdown(const Context& context) { return state_->Shutdown(context); }

void Server::Close() { state_->Close(); }

bool Server::Drained() const { return state_->Drained(); }

}  // namespace ovra::http
