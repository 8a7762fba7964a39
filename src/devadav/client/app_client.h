// The client through which the application core's features reach the web as the user.
#pragma once

#include <string_view>
#include <utility>

#include "base/http/internet_client.h"
#include "devadav/state/environment.h"

namespace ovra::appclient {

// Threads may share it.
class AppClient final : public http::InternetClient {
 public:
  explicit AppClient(appstate::EnvironmentPtr env) : env_(std::move(env)) {}

  // Asks for the current language. The login token goes only to the hosts and ports of the
  // operator's own servers, as the configuration names them. While nobody is logged in, nothing is
  // sent and the answer is 401.
  Result<http::Response> Do(http::Request request) override;

 private:
  bool MayHaveToken(std::string_view url) const;

  const appstate::EnvironmentPtr env_;
};

}  // namespace ovra::appclient
