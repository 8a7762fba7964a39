// The HTTP client that talks to the network.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"

namespace ovra::http {

class ConnectionPool;

struct ClientOptions {
  // Sent with every request in place of its own "User-Agent".
  std::string user_agent;

  // Limits on the whole exchange, redirects and body included; on the wait for the answer's
  // headers once the request is sent; and on connecting, with name lookup and TLS. 0 sets none.
  Duration timeout = {};
  Duration response_header_timeout = {};
  Duration connect_timeout = 30s;

  // Connections kept for later requests.
  int max_idle_connections = 32;
  int max_idle_connections_per_host = 10;
  Duration idle_connection_timeout = 90s;

  // Requests beyond this many to one host wait for their turn. 0 sets no limit.
  int max_connections_per_host = 0;

  // PEM certificates to trust in place of the system's roots.
  std::string trusted_roots_pem;

  // Runs `timeout`, `response_header_timeout` and `idle_connection_timeout`.
  const Clock* clock = &SystemClock();

  // For tests only, whose servers are all on loopback: whether a server on a loopback port stands
  // for a host outside, so that a connection to it is judged as one to the internet would be.
  std::function<bool(int port)> stands_outside;
};

// Sends HTTP/1.1 over kept-alive connections and always verifies TLS peers. Threads may share it.
//
// - URL, header names and body go out as given. Only blanks and non-ASCII bytes in the URL are
//   escaped, no "Content-Type" is made up, and any method may have a body. Fields that describe
//   the connection ("Host", "Content-Length", "Connection" and so on) are the client's own.
// - Unless the request has "Accept-Encoding" or "Range", gzip is offered and the answer unpacked.
//   A body kept in memory is bounded after unpacking, by the request or else by
//   kDefaultMaxResponseBytes.
// - Up to 10 redirects are followed. Credentials do not follow one to another host. None leads
//   from https to http, to a port that this program serves (OwnPort), or, from a host outside, to
//   this machine, its link or a private network. Nor does a request whose target someone outside
//   chose (keeps_off_own_ports) go to such a port. What is judged is the address that is
//   connected, and a transfer begins where its first connection went, so a name that its server
//   points elsewhere each time it is looked up leads nowhere either.
// - A GET, HEAD or OPTIONS that finds its kept connection dead is sent again. Nothing else is.
// - The proxy variables of the environment apply, except to loopback hosts.
class Client final : public InternetClient {
 public:
  explicit Client(ClientOptions options = {});
  ~Client() override;

  Result<Response> Do(Request request) override;

  Result<Response> Get(std::string url) { return Do({.url = std::move(url)}); }

 private:
  const ClientOptions options_;
  const std::unique_ptr<ConnectionPool> pool_;
};

}  // namespace ovra::http
