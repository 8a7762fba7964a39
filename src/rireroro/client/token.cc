#include "rireroro/client/token.h"

#include "base/jwt/jwt.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/value/json.h"
#include "base/value/number.h"

namespace ovra::rireroro {

// Only this file can print a token, and it never does.
RECORD(Token) = {
    FIELD(Type, "token_type"),
    FIELD(AccessToken, "access_token"),
    FIELD(Expires, "exp"),
    FIELD(RetroExpiresIn, "retro_vh_token_expires_in"),
    FIELD(RetroToken, "retro_vh_access_token"),
    FIELD(RetroClient, "retro_vh_client_uri"),
    FIELD(Fullname, "fullname"),
    FIELD(Phone, "phone"),
    FIELD(Created, "created"),
    FIELD(Roles, "roles"),
    FIELD(ContractorOrgNum, "org_number"),
    FIELD(ServiceAhead, "service_ahead"),
};

// The claims are the trade system's: a number out of range saturates instead of overflowing. The
// expiry is a whole second, and the token is spent at any moment after it.
bool Token::expired() const {
  const double service_now = oqtime::EpochD(*clock_) + static_cast<double>(ServiceAhead);
  return service_now > static_cast<double>(TruncateToInt64(Expires));
}

bool Token::retroExpired() const {
  return oqtime::EpochD(*clock_) > static_cast<double>(SaturatingAdd(Created, RetroExpiresIn));
}

bool Token::Expired() const { return expired() || retroExpired(); }

std::string Token::GetRole() const { return "planner"; }

Result<std::string> Token::GetTokenForURL(std::string_view url) const {
  return text::ToLowerAscii(url).contains("/vhx/") ? RetroToken : AccessToken;
}

bool Token::HasRole(std::string_view role) const {
  return std::ranges::any_of(Roles,
                             [&](const std::string& held) { return text::EqualFold(held, role); });
}

bool Token::IsAdmin() const { return HasRole("admin"); }

Result<ValueMap> Token::Payload() {
  ContractorOrgNum.clear();
  Result<ValueMap> decoded = jwt::GetClaims(AccessToken);
  if (!decoded) return log::Failure(decoded.error(), "Unable to decode to retro token");
  const ValueMap& claims = *decoded;
  const auto claim = [&](std::string_view name) -> const Value& {
    const auto found = claims.find(name);
    static const Value kAbsent;
    return found == claims.end() ? kAbsent : found->second;
  };

  const std::string* retro = claim("retro_vh_access_token").IfText();
  if (retro == nullptr) return log::FailureMsg("Unable to fetch retro access token");
  RetroToken = *retro;

  if (const std::string* phone = claim("phone").IfText()) Phone = *phone;
  if (const std::string* name = claim("fullname").IfText()) Fullname = *name;

  const std::optional<double> exp = claim("exp").Number();
  if (!exp) return log::FailureMsg("Unable to fetch exp");
  Expires = *exp;

  if (const std::string* org_num = claim("org_number").IfText()) {
    ContractorOrgNum = text::TrimSpace(*org_num);
  } else if (const std::optional<double> number = claim("org_number").Number()) {
    ContractorOrgNum = Sprintf("%d", TruncateToInt64(*number));
  }

  const Value& role = claim("role");
  if (const std::string* text = role.IfText()) {
    Roles.push_back(*text);
  } else if (const ValueList* list = role.IfList()) {
    for (const Value& element : *list) Roles.push_back(element.String());
  } else if (const TextList* texts = role.IfTextList()) {
    Roles.insert(Roles.end(), texts->begin(), texts->end());
  }

  const std::string* expires_in = claim("retro_vh_token_expires_in").IfText();
  if (expires_in == nullptr) return log::FailureMsg("Unable to fetch retro exp");
  const Result<int64_t> seconds = text::ParseInt(*expires_in);
  if (!seconds) return log::FailureMsgf("Unable to parse exp: %s", *expires_in);
  RetroExpiresIn = *seconds;

  const std::string* client = claim("retro_vh_client_uri").IfText();
  if (client == nullptr) return log::FailureMsg("Unable to fetch retro clientStr");
  RetroClient = *client;
  return claims;
}

Result<std::string> TokenToJson(const Token& token) { return ToJson(token); }

Result<Token> TokenFromJson(std::string_view json, const Clock& clock) {
  Token token(clock);
  RETURN_IF_ERROR(ReadJson(json, token));
  return token;
}

}  // namespace ovra::rireroro
