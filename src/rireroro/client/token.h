// The token of a login to the trade system: the bearer of its REST interface and, read from that
// token's claims, the bearer of its older interface ("/vhx/"), with their lifetimes and what the
// claims say of the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/value/record.h"
#include "rireroro/records/retro_token.h"
#include "rireroro/tradeclient/token.h"

namespace ovra::rireroro {

// A plain value. It has no printed form, since it holds both bearers. Threads may share one that
// nobody changes; Payload() is for whoever has just decoded it.
class Token final : public tradeclient::IToken {
 public:
  // Expiry is judged by `clock`, which must outlive the token.
  explicit Token(const Clock& clock = SystemClock()) : clock_(&clock) {}

  // The login answer's form, which is also the stored one.
  std::string Type;
  std::string AccessToken;     // "access_token": a signed token whose claims Payload() reads.
  double Expires = 0;          // Of AccessToken, in seconds since 1970.
  int64_t RetroExpiresIn = 0;  // Seconds from Created.
  std::string RetroToken;
  std::string RetroClient;  // The older interface's address.
  std::string Fullname;
  std::string Phone;
  int64_t Created = 0;  // The login's time, in seconds since 1970.
  std::vector<std::string> Roles;
  std::string ContractorOrgNum;
  // How many seconds the trade system's clock was ahead of ours at the login, by the "Date" of
  // its answer: Expires is a time on its clock. Zero when it gave none.
  int64_t ServiceAhead = 0;

  // True once either bearer has run out, with no margin: the access token by the trade system's
  // clock, as far as ours stood from it at the login, and the older one by ours, since its
  // lifetime counts from Created.
  bool Expired() const override;
  std::string GetFullName() const override { return Fullname; }
  std::string GetPhone() const override { return Phone; }
  // Always "planner".
  std::string GetRole() const override;
  // RetroToken for a URL that contains "/vhx/" in any case, else AccessToken. Never fails.
  Result<std::string> GetTokenForURL(std::string_view url) const override;
  bool HasRole(std::string_view role) const override;
  bool IsAdmin() const override;
  // Reads the claims of AccessToken into the fields, without checking its signature. A missing
  // or malformed required claim fails; the fields read before it keep their new values.
  Result<ValueMap> Payload() override;

  std::string GetContractorOrgNum() const { return ContractorOrgNum; }

  bool expired() const;
  bool retroExpired() const;

 private:
  const Clock* clock_;
};

// JSON of the stored form, and reading it back (or a login answer) into a token on `clock`.
Result<std::string> TokenToJson(const Token& token);
Result<Token> TokenFromJson(std::string_view json, const Clock& clock);

}  // namespace ovra::rireroro
