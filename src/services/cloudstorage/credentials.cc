#include "services/cloudstorage/credentials.h"

#include "base/crypto/rsa.h"
#include "base/file/environment.h"
#include "base/file/file.h"
#include "base/log/log.h"
#include "base/oqenv/oqenv.h"
#include "base/settings/settings.h"
#include "base/text/encoding.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::cloudstorage {
namespace {

constexpr char kScope[] = "https://www.googleapis.com/auth/devstorage.full_control";
constexpr char kGrantType[] = "urn:ietf:params:oauth:grant-type:jwt-bearer";
constexpr char kMachineTokenPath[] = "/computeMetadata/v1/instance/service-accounts/default/token";
constexpr int64_t kMaxAnswerBytes = 1 << 20;

Result<Credentials> ReadKeyFile(const std::string& path) {
  ASSIGN_OR_RETURN(const std::string json, file::ReadFile(path), "storage: credentials");
  const Value key = ParseJson(json).value_or(Value());
  ServiceAccount account{.client_email = key.Get("client_email").AsText(),
                         .private_key_id = key.Get("private_key_id").AsText(),
                         .private_key = key.Get("private_key").AsText(),
                         .token_uri = key.Get("token_uri").AsText()};
  if (account.client_email.empty() || account.private_key.empty() || account.token_uri.empty()) {
    return Errorf("storage: credentials: %s is not the key file of a service account", path);
  }
  return account;
}

Credentials PlatformCredentials() {
  const std::string path = file::GetEnv("GOOGLE_APPLICATION_CREDENTIALS");
  if (path.empty()) return std::nullopt;
  const Result<Credentials> found = ReadKeyFile(path);
  if (found) return *found;
  log::Debugf("Could not get default credentials for custom transport: %v, using default client",
              found.error());
  return std::nullopt;
}

// A JSON Web Token in which the account asks for access (RFC 7523).
Result<std::string> SignedAssertion(const ServiceAccount& account, Time now) {
  // Dated a little early, since the service refuses one from its own future.
  const Time issued = now - 10s;
  ASSIGN_OR_RETURN(
      const std::string header,
      ToJson(ValueMap{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", account.private_key_id}}));
  ASSIGN_OR_RETURN(const std::string claims,
                   ToJson(ValueMap{{"iss", account.client_email},
                                   {"scope", kScope},
                                   {"aud", account.token_uri},
                                   {"iat", oqtime::ToUnix(issued)},
                                   {"exp", oqtime::ToUnix(issued + 1h)}}));
  const auto encode = [](std::string_view part) {
    return text::Base64Encode(part, text::Base64::kUrlRaw);
  };
  const std::string signed_part = encode(header) + "." + encode(claims);
  ASSIGN_OR_RETURN(const std::string signature,
                   crypto::SignRs256(account.private_key, signed_part));
  return signed_part + "." + encode(signature);
}

Result<http::Request> TokenRequest(const Credentials& credentials, Time now) {
  if (!credentials) {
    ASSIGN_OR_RETURN(const std::string server, GetSettings().Storage.MetadataServer.Require());
    return http::Request{
        .url = server + kMachineTokenPath + "?" + http::Query{{"scopes", kScope}}.Encode(),
        .headers = {{"Metadata-Flavor", "Google"}}};
  }
  ASSIGN_OR_RETURN(const std::string assertion, SignedAssertion(*credentials, now));
  return http::Request{
      .method = "POST",
      .url = credentials->token_uri,
      .headers = {{"Content-Type", std::string(http::kFormContentType)}},
      .body = http::Query{{"grant_type", kGrantType}, {"assertion", assertion}}.Encode()};
}

}  // namespace

Result<Credentials> FindCredentials() {
  if (oqenv::IsDeployedRuntime()) return PlatformCredentials();
  ASSIGN_OR_RETURN(const std::string path, GetSettings().Storage.CredentialsFile.Require());
  return ReadKeyFile(path);
}

Result<AccessToken> FetchAccessToken(const Context& ctx, const Credentials& credentials,
                                     http::InternetClient& http, Time now) {
  ASSIGN_OR_RETURN(http::Request request, TokenRequest(credentials, now));
  request.context = ctx;
  request.transfer.max_response_bytes = kMaxAnswerBytes;
  ASSIGN_OR_RETURN(const http::Response response, http.Do(std::move(request)));

  const Value answer = ParseJson(response.body).value_or(Value());
  if (!response.IsSuccess()) {
    const std::string reason = text::Join({response.StatusLine(), answer.Get("error").AsText(),
                                           answer.Get("error_description").AsText()},
                                          ": ");
    return Error(std::string(text::TrimRight(reason, ": ")));
  }
  const std::string& token = answer.Get("access_token").AsText();
  if (token.empty()) return Errorf("the answer holds no access token");
  const double seconds = answer.Get("expires_in").Number().value_or(0);
  return AccessToken{token, oqtime::Add(now, oqtime::DurationFromSeconds(seconds))};
}

}  // namespace ovra::cloudstorage
