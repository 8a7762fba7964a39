// The tokens that secured ArcGIS services demand, from the operator's token endpoint.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/http/internet_client.h"
#include "base/oqtime/clock.h"
#include "base/task/guarded.h"
#include "base/task/single_flight.h"

namespace ovra::maptokens {

// Holds one token for each service, in memory only: a caching proxy is told not to store the
// endpoint's answers. Threads may share it.
class TokenManager {
 public:
  TokenManager(std::shared_ptr<http::InternetClient> client, std::string token_server_url,
               const Clock& clock = SystemClock());

  // The token in hand while it has 70 seconds left, else (or with `force`) a new one. A service
  // without a name is not secured and gets the empty token. Callers who ask for one service at the
  // same time share a request, which goes by the context of the first. Failures are not remembered.
  Result<std::string> GetTokenForService(std::string_view service, bool force = false,
                                         const Context& ctx = {});

 private:
  struct Token {
    std::string TokenString;
    int64_t Expires = 0;  // In milliseconds since 1970, a little before the endpoint said.
  };

  std::optional<Token> getCachedToken(std::string_view service) const;
  bool IsUsable(const Token& token) const;
  Result<std::string> requestTokenFromServer(const Context& ctx, std::string_view service);

  const std::shared_ptr<http::InternetClient> client_;
  const std::string token_server_url_;
  const Clock& clock_;
  task::SingleFlight<Result<std::string>> requests_;
  task::Guarded<std::map<std::string, Token, std::less<>>> tokens_;
};

}  // namespace ovra::maptokens
