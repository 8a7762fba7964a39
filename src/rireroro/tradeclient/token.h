// The token of a login to the trade system, as the clients and the upload queue see it: which
// bearer a request carries, and when a new login is due.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error/error.h"
#include "base/value/value.h"

namespace ovra::tradeclient {

// A token that a client hands out is not changed afterwards, so threads may share it. Payload()
// fills the token from its claims and is for whoever has just made it.
class IToken {
 public:
  virtual ~IToken() = default;

  // When the access token or the older interface's token has run out.
  virtual bool Expired() const = 0;
  virtual std::string GetFullName() const = 0;
  virtual std::string GetPhone() const = 0;
  virtual std::string GetRole() const = 0;
  // The bearer for a request to `url`: the older interface's token for its paths ("/vhx/").
  virtual Result<std::string> GetTokenForURL(std::string_view url) const = 0;
  // Roles compare without regard to case.
  virtual bool HasRole(std::string_view role) const = 0;
  virtual bool IsAdmin() const = 0;
  // Reads the access token's claims into the token and answers them.
  virtual Result<ValueMap> Payload() = 0;
};

using ITokenPtr = std::shared_ptr<IToken>;

}  // namespace ovra::tradeclient
