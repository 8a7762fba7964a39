// The client for outside services: it says who is calling, limits the wait, and is traced.
//
//   auto client = http::NewNamedClient("OvraPlan/" + version, http::WithTimeout(60s));
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"

namespace ovra::http {

struct NamedClientOptions {
  // Null stands for a TracedTransport over connections that the whole process shares. One that is
  // given, such as a Client with limits of its own, is not traced unless it traces itself.
  std::shared_ptr<InternetClient> transport;

  // For the whole exchange. 0 sets no limit.
  Duration timeout = {};
  const Clock* clock = &SystemClock();
};

inline NamedClientOptions WithTimeout(Duration timeout) { return {.timeout = timeout}; }
inline NamedClientOptions WithTransport(std::shared_ptr<InternetClient> transport) {
  return {.transport = std::move(transport)};
}

// Sends its name as the "User-Agent" of every request. Threads may share it.
class NamedClient final : public InternetClient {
 public:
  NamedClient(std::string name, NamedClientOptions options);

  Result<Response> Do(Request request) override;
  Result<Response> Get(std::string url) { return Do({.url = std::move(url)}); }

  // Only before the client is shared.
  void SetTransport(std::shared_ptr<InternetClient> transport);

 private:
  const std::string name_;
  NamedClientOptions options_;
};

std::shared_ptr<NamedClient> NewNamedClient(std::string name, NamedClientOptions options = {});

}  // namespace ovra::http
