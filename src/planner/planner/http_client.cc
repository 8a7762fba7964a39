/*
 * Stacks the planner's client from a connection pool, a traced transport over it and a named
 * client that sets the overall time limit.
 */
#include "planner/planner/http_client.h"

#include <string>

#include "base/http/client.h"
#include "base/http/named_client.h"
#include "base/http/traced_transport.h"
#include "base/version/version.h"

namespace ovra::planner {
namespace {

std::shared_ptr<http::InternetClient> MakeClient() {
  const std::string name = "OvraPlan/" + std::string(version::kVersionText);
  auto pool = std::make_shared<http::Client>(http::ClientOptions{
      .user_agent = name,
      .max_idle_connections = 200,
      .max_idle_connections_per_host = 20,
      .idle_connection_timeout = 60s,
      .max_connections_per_host = 20,
  });
  return http::NewNamedClient(
      name, {.transport = std::make_shared<http::TracedTransport>(pool), .timeout = 180s});
}

}  // namespace

const std::shared_ptr<http::InternetClient>& PlannerHttpClient() {
  // The static holds a plain pointer, so no destructor runs at exit while other threads may still
  // send. Initialisation of a local static is thread-safe, so concurrent first calls make one
  // client.
  static const auto* const client = new std::shared_ptr<http::InternetClient>(MakeClient());
  return *client;
}

}  // namespace ovra::planner
