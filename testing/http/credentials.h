// The Basic credentials that a stand-in asks of its callers, as the service it stands for checks
// the login that its client is configured with. Threads may share it.
#pragma once

#include <optional>
#include <string>

#include "base/http/message.h"
#include "base/task/guarded.h"
#include "testing/http/server.h"

namespace ovra::standin {

class BasicCredentials {
 public:
  BasicCredentials(std::string user, std::string password) { Set(user, password); }

  void Set(std::string_view user, std::string_view password);

  // None for a call that carries these credentials; else the 401 to answer: "missing credentials"
  // without an "Authorization", "wrong credentials" with other ones.
  std::optional<http::Response> Refusal(const Call& call) const;

 private:
  task::Guarded<std::string> expected_;  // The whole "Authorization".
};

}  // namespace ovra::standin
