// A stand-in for the operator's endpoint that hands out the tokens of secured map services.
#pragma once

#include <map>
#include <string>

#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

// Refuses a service that has been given no token. Threads may share it.
class MapTokenService {
 public:
  static constexpr Duration kLifetime = std::chrono::hours(1);

  explicit MapTokenService(const Clock& clock = SystemClock());

  // What the app configuration calls "arcGisTokenUrl".
  std::string url() const { return server_.url() + "/token"; }
  HttpServer& server() { return server_; }

  void SetToken(const std::string& service, std::string token);

 private:
  http::Response Issue(const Call& call) const;

  const Clock& clock_;
  task::Guarded<std::map<std::string, std::string>> tokens_;
  HttpServer server_;
};

}  // namespace ovra::standin
