// The OAuth2 side of the storage stand-in: one service account, and the tokens given to it.
#pragma once

#include <map>
#include <string>

#include "base/crypto/rsa.h"
#include "base/http/message.h"
#include "base/oqtime/clock.h"
#include "base/task/guarded.h"

namespace ovra::standin {

// Threads may share it.
class TokenIssuer {
 public:
  static constexpr char kTokenPrefix[] = "ya29.";

  explicit TokenIssuer(const Clock& clock);

  // The account's JSON key file.
  std::string KeyFile(const std::string& token_uri) const;

  // A token for an assertion that the account signed, for this audience.
  http::Response Exchange(const http::Request& request, const std::string& token_uri);

  // The answer that holds a new token, which lasts an hour.
  http::Response Issue();

  bool IsAuthorized(const http::Request& request) const;
  void RevokeAll() { expiries_.Store({}); }

 private:
  Status CheckAssertion(const std::string& assertion, const std::string& token_uri) const;

  const Clock& clock_;
  const crypto::RsaKeyPair keys_;
  task::Guarded<std::map<std::string, Time>> expiries_;
};

}  // namespace ovra::standin
