#include "auth/session/claims.h"

#include "base/jwt/jwt.h"
#include "base/log/log.h"
#include "base/text/strings.h"

namespace ovra::auth {
namespace {

constexpr char kEmailClaim[] = "email";
constexpr char kMobileClaim[] = "mobileNumber";

Error UnexpectedType(std::string_view key, const Value& value) {
  return Errorf("token key %v has unexpected type %T", key, value);
}

std::string TrimmedClaim(Auth& auth, std::string_view key) {
  return std::string(text::TrimSpace(StringValueFromToken(auth, key).value_or("")));
}

}  // namespace

Result<Value> ValueFromToken(Auth& auth, std::string_view key) {
  ASSIGN_OR_RETURN(const auto token, auth.GetAuthToken());
  if (!token) return Errorf("empty token string");
  const Value claims = jwt::GetClaims(*token).value_or(ValueMap());
  if (const Value* claim = claims.Find(key)) return *claim;
  return Errorf("unable to parse token string");
}

Result<std::string> StringValueFromToken(Auth& auth, std::string_view key) {
  ASSIGN_OR_RETURN(const Value claim, ValueFromToken(auth, key));
  if (claim.IfText() == nullptr) return UnexpectedType(key, claim);
  return claim.AsText();
}

Result<std::vector<std::string>> StrValuesFromToken(Auth& auth, std::string_view key) {
  ASSIGN_OR_RETURN(const Value claim, ValueFromToken(auth, key));
  if (claim.IfList() == nullptr) return UnexpectedType(key, claim);
  std::vector<std::string> texts;
  for (const Value& element : claim.AsList()) {
    if (element.IfText() == nullptr) {
      log::Warnf("Unable to cast value of %T (%v) to string", element, element);
    } else if (const auto trimmed = text::TrimSpace(element.AsText()); !trimmed.empty()) {
      texts.emplace_back(trimmed);
    }
  }
  return texts;
}

Result<std::string> AppInToken(Auth& auth) {
  ASSIGN_OR_RETURN(const Value app, ValueFromToken(auth, "app"), "token missing value for 'app'");
  if (app.IfText() == nullptr) return Errorf("token has bad type %T for 'app'", app);
  return app.AsText();
}

Result<pb::PBLoginIdentifierType> LoginIdentifierType(Auth& auth) {
  const std::string email = TrimmedClaim(auth, kEmailClaim);
  const std::string mobile = TrimmedClaim(auth, kMobileClaim);
  if (email.empty() && mobile.empty()) {
    return Errorf("auth token is missing both %q and %q claims", kEmailClaim, kMobileClaim);
  }
  if (!email.empty() && !mobile.empty()) {
    // The error reaches the host and the log, so the address and the number stay out of it.
    return Errorf(
        "auth token contains ambiguous login identifier claims: email=... mobileNumber=...");
  }
  return email.empty() ? pb::LOGIN_IDENTIFIER_TYPE_MOBILE_NUMBER : pb::LOGIN_IDENTIFIER_TYPE_EMAIL;
}

}  // namespace ovra::auth
