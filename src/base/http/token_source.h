// Where a client gets the bearer token of the user who is logged in.
#pragma once

#include <string>
#include <string_view>

#include "base/error/error.h"

namespace ovra::http {

// Implemented by each kind of login. Several threads may call it at once.
class TokenSource {
 public:
  virtual ~TokenSource() = default;

  // Who issued the token, for the "BearerSource" header.
  virtual std::string GetBearerSource() const = 0;

  // The name under which templates take the token: "oqtoken" for "Bearer {{oqtoken}}".
  virtual std::string GetTemplateKey() const = 0;

  // The token to send to `url`, which may be empty. Fails when nobody is logged in.
  virtual Result<std::string> GetTokenForURL(std::string_view url) = 0;
};

}  // namespace ovra::http
