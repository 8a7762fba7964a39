// Serves one HTTP handler on one or more loopback ports.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/error/error.h"
#include "base/http/message.h"
#include "base/http/socket.h"
#include "base/oqtime/clock.h"

namespace ovra::http {

class OwnPort;
class Server;

// Answers one request, which it may change or move from. Runs on many threads at once; it may
// block, and may send requests to its own server.
using Handler = std::function<Response(Request&)>;

// Listens on 127.0.0.1 and ::1 only, and admits only the requests that loopback.h lets in: their
// URLs begin with LoopbackOrigin(port), and the handler sees them without the capability. A head of
// more than 256 KiB is refused with 431, and a body of more than 64 MiB with 413 unread. A
// connection that has not sent a whole request within 60 seconds of its acceptance, or of the
// answer before, is cut, and it holds at most the connections that the setting
// `app.loopbackServerConnections` allows, all ports together. While they are bound, its ports are
// the program's own (OwnPort), to which no redirect leads. It can be started again after Stop().
// Threads may share it.
class AsyncServer {
 public:
  // Without `ports`, one is taken from GetAvailablePort(). Port 0 stands for any free port.
  explicit AsyncServer(Handler handler, std::vector<int> ports = {},
                       const Clock& clock = SystemClock());

  // Stops, and waits for handlers that outlived Stop(). Declare the server after the members that
  // its handler uses, so that it is destroyed before them.
  ~AsyncServer();

  // Serves in the background. Ports that cannot be bound are dropped; it fails when none is left.
  // Does nothing when already started.
  Status Start();

  // Serves the one requested port, and returns when another thread calls Stop().
  Status StartSync();

  // Releases the ports and gives running requests one second; then their connections are cut and
  // their contexts ended.
  void Stop();

  const std::vector<int>& RequestedPorts() const { return requested_ports_; }

  // In the order requested; empty unless started.
  std::vector<int> BoundPorts() const;
  bool StartedIsh() const;

 private:
  Status Serve(std::vector<Listener> listeners);

  const Handler handler_;
  const std::vector<int> requested_ports_;
  const Clock& clock_;

  // Held throughout Start() and Stop().
  std::mutex lifecycle_mutex_;
  std::condition_variable stopped_;
  uint64_t stop_count_ = 0;
  std::unique_ptr<Server> server_;
  std::vector<std::unique_ptr<Server>> draining_;

  // Apart from the above, so that a handler can ask for the ports while Stop() waits for it.
  mutable std::mutex ports_mutex_;
  std::vector<int> bound_ports_;
  std::vector<std::unique_ptr<OwnPort>> own_ports_;
};

}  // namespace ovra::http
