// The HTTP/1.1 engine under AsyncServer and the tests' stand-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/error/error.h"
#include "base/http/message.h"
#include "base/http/socket.h"
#include "base/oqtime/clock.h"
#include "base/task/context.h"

namespace ovra::http {

// One request and the means to answer it. Without a call of Respond(), the connection is closed.
class Exchange {
 public:
  virtual Request& request() = 0;

  // Writes the answer, with its own "Content-Length", and without a body for HEAD, 204 and 304.
  virtual Status Respond(const Response& response) = 0;

  // The connection itself, for an answer that is not well-formed.
  virtual Stream& stream() = 0;

 protected:
  ~Exchange() = default;
};

struct ServerOptions {
  // Longer requests are refused, with 431 and 413. Memory is taken only as bytes arrive.
  uint32_t max_header_bytes = 256 << 10;
  uint64_t max_body_bytes = 256 << 20;

  // Puts a layer such as TLS over each new connection, on that connection's thread.
  std::function<Result<std::unique_ptr<Stream>>(Socket&)> wrap_connection;

  // Looks at each request's head, with the port that it came in on, before its body is read: 0
  // lets it go on, any other status refuses it. It may change the request.
  std::function<int(Request& head, int port)> check_head;

  // How long a connection may wait for a request to arrive whole: from its acceptance, or from the
  // end of the answer before, to the request's last byte. A connection that sends nothing, or too
  // slowly, is cut. 0 sets no limit. Answering is not counted.
  Duration request_timeout{};
  const Clock* clock = &SystemClock();

  // The connections held at once, over all ports. When a new one would pass the bound, the one
  // that has waited longest for a request is cut to make room, one that has never had a request
  // let in first; when every one is being answered, the new one is closed. 0 sets no limit.
  size_t max_connections = 0;
};

// Serves its listeners from Start() until it is shut down. One thread accepts for all ports, and
// each connection has a thread of its own, so `serve` may block and may call this same server. It
// gets any method and the request target as `check_head` left it. There is no write time-out.
class Server {
 public:
  static Result<std::unique_ptr<Server>> Start(std::vector<Listener> listeners,
                                               std::function<void(Exchange&)> serve,
                                               ServerOptions options = {});

  // Close()s and waits for the calls of `serve` to return, so `serve` must not destroy its server.
  ~Server();

  // Releases the ports, closes idle connections and waits for the running requests. If `context`
  // ends first, answers its error and leaves them running.
  Status Shutdown(const Context& context);

  // Releases the ports, cuts every connection and ends its request's context. Does not wait.
  void Close();

  // Whether no connection is left.
  bool Drained() const;

 private:
  class State;

  explicit Server(std::unique_ptr<State> state);

  const std::unique_ptr<State> state_;
};

}  // namespace ovra::http
