/*
 * Plays the login server for one service account, whose key pair is made anew for each issuer.
 * KeyFile gives the client the private key; Exchange checks the assertion signed with it and, if
 * it holds, lets Issue make a token. Issue records each token with its expiry in a map under a
 * lock, and IsAuthorized looks requests up there, so clearing the map revokes them all.
 */
#include "testing/cloudstorage/token_issuer.h"

#include <cmath>

#include "base/crypto/random.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::standin {
namespace {

constexpr char kAccount[] = "attachments@project.test";
constexpr int kLifetimeSeconds = 3600;

// The parts of a JSON Web Token use the URL alphabet without padding. Text that fails to decode or
// parse becomes an error, which Exchange reports as a refusal.
Result<Value> DecodePart(std::string_view part) {
  ASSIGN_OR_RETURN(const std::string json, text::Base64Decode(part, text::Base64::kUrlRaw));
  return ParseJson(json);
}

http::Response Refusal(std::string_view code, std::string_view description) {
  return http::JsonResponse(
      400, ToJson(ValueMap{{"error", code}, {"error_description", description}}).value());
}

}  // namespace

TokenIssuer::TokenIssuer(const Clock& clock)
    : clock_(clock), keys_(crypto::GenerateRsaKeyPair().value()) {}

std::string TokenIssuer::KeyFile(const std::string& token_uri) const {
  return ToJson(ValueMap{{"type", "service_account"},
                         {"project_id", "project"},
                         {"private_key_id", "1"},
                         {"private_key", keys_.private_key_pem},
                         {"client_email", kAccount},
                         {"token_uri", token_uri}})
      .value();
}

Status TokenIssuer::CheckAssertion(const std::string& assertion,
                                   const std::string& token_uri) const {
  const std::vector<std::string> parts = text::Split(assertion, ".");
  if (parts.size() != 3) return Errorf("not a JSON Web Token");
  ASSIGN_OR_RETURN(const Value header, DecodePart(parts[0]));
  ASSIGN_OR_RETURN(const Value claims, DecodePart(parts[1]));
  ASSIGN_OR_RETURN(const auto signature, text::Base64Decode(parts[2], text::Base64::kUrlRaw));

  if (claims.Get("iss").AsText() != kAccount) return Errorf("account not found");
  if (header.Get("alg").AsText() != "RS256") return Errorf("invalid algorithm");
  // The signature covers the first two parts exactly as received, so they are joined again from
  // the text and not encoded anew from the parsed values.
  RETURN_IF_ERROR(crypto::VerifyRs256(keys_.public_key_pem, parts[0] + "." + parts[1], signature));
  if (claims.Get("aud").AsText() != token_uri) return Errorf("invalid audience");
  if (!claims.Get("scope").AsText().ends_with("/auth/devstorage.full_control")) {
    return Errorf("invalid scope");
  }
  // A test may give the client and the stand-in different clocks, so only the span is checked.
  const double span =
      claims.Get("exp").Number().value_or(NAN) - claims.Get("iat").Number().value_or(NAN);
  // A missing time makes the span NaN, for which both comparisons are false, so the negated form
  // refuses it. With iat 1000, exp 4600 passes and 4601 does not.
  if (!(span > 0 && span <= kLifetimeSeconds)) return Errorf("token must be short-lived");
  return {};
}

http::Response TokenIssuer::Exchange(const http::Request& request, const std::string& token_uri) {
  const http::Query form = http::Query::Parse(request.body);
  // The content type must match exactly, so one with an added charset is refused too.
  if (request.headers.Get("Content-Type") != http::kFormContentType ||
      form.Get("grant_type") != "urn:ietf:params:oauth:grant-type:jwt-bearer") {
    return Refusal("unsupported_grant_type", "invalid grant type");
  }
  const Status valid = CheckAssertion(form.Get("assertion"), token_uri);
  return valid ? Issue() : Refusal("invalid_grant", valid.error().text());
}

// Checks nothing itself: whoever calls it has already decided that the caller may have a token.
http::Response TokenIssuer::Issue() {
  const std::string token = kTokenPrefix + crypto::NewUuid();
  expiries_.Lock()->emplace(token, clock_.Now() + std::chrono::seconds(kLifetimeSeconds));
  const ValueMap answer = {
      {"access_token", token}, {"expires_in", kLifetimeSeconds}, {"token_type", "Bearer"}};
  return http::JsonResponse(200, ToJson(answer).value());
}

bool TokenIssuer::IsAuthorized(const http::Request& request) const {
  const std::string field = request.headers.Get("Authorization");
  const auto expiries = expiries_.Lock();
  // A field without the "Bearer " prefix is looked up as empty text, which is never found, since
  // every recorded token begins with kTokenPrefix.
  const auto expiry = expiries->find(std::string(text::CutPrefix(field, "Bearer ").value_or("")));
  // The end is exclusive: a token is good 3599 seconds after its issue and refused at 3600.
  // Expired entries stay in the map and are merely turned down.
  return expiry != expiries->end() && clock_.Now() < expiry->second;
}

}  // namespace ovra::standin
