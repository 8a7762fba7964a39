// The account's token, and how every request to the service is built and sent.
#include "documents/esigning/verified.h"

#include <algorithm>
#include <cmath>

#include "base/http/client.h"
#include "base/http/message.h"
#include "base/jwt/jwt.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "documents/esigning/shared_client.h"

namespace ovra::esigning {
namespace {

// Equal to the shared client's time limit, so a token that TokenExpired() still accepts should
// outlast a request sent at once.
constexpr Duration kRenewBefore = 60s;

std::string BaseUrl() { return GetSettings().Documents.Esigning.value(); }

// Both values come from the one login answer: the token from its body, the clock distance from its
// headers.
struct SignerToken {
  std::string token;
  Duration service_ahead = Duration::zero();
};

// How far the service's clock is ahead of ours, by the "Date" of its answer; zero without one.
Duration ServiceAhead(const http::Response& answer, const Clock& clock) {
  // A service at 12:00:30 against our 12:00:00 gives 30 seconds; a service behind us gives a
  // negative distance. An unreadable date does not fail the login, and our clock then counts as
  // right.
  const Result<Time> date = http::ParseHttpDate(answer.headers.Get("Date"));
  return date ? oqtime::Sub(*date, clock.Now()) : Duration::zero();
}

Result<SignerToken> getSignerToken(const Context& ctx, std::string_view base_url,
                                   const Credential& credential, const Clock& clock) {
  http::Request request{
      .method = "POST", .url = std::string(base_url) + "/api/auth?withoutIpLock=1", .context = ctx};
  request.headers.SetBasicAuth(credential.Username, credential.Password);
  // Copied because the request is moved into Do() and the error text still needs the address.
  const std::string url = request.url;
  ASSIGN_OR_RETURN(http::Response response, SharedClient().Do(std::move(request)));
  if (response.status != 200) {
    return Errorf("%v got unexpected status code %v: %s", url, response.status,
                  text::TrimSpace(response.body));
  }
  ASSIGN_OR_RETURN(const SignerTokenResp answer, ParseJson<SignerTokenResp>(response.body));
  return SignerToken{.token = answer.Token, .service_ahead = ServiceAhead(response, clock)};
}

// Takes the claim as a fraction, an integer or a text, whichever the token carries. An error here
// makes TokenExpired() answer true.
Result<int64_t> ExpirySeconds(const Value& exp) {
  if (const double* number = exp.IfDouble()) {
    // Converting a double that does not fit int64_t is undefined behaviour, so NaN, infinities and
    // anything beyond 9.2e18, just under 2^63, are refused first.
    if (!std::isfinite(*number) || std::abs(*number) > 9.2e18) {
      return Errorf("exp claim %v out of range", *number);
    }
    // Cutting the fraction ends a token early rather than late: 1700000000.9 becomes 1700000000.
    return static_cast<int64_t>(std::trunc(*number));
  }
  if (const int64_t* number = exp.IfInt()) return *number;
  if (const std::string* text = exp.IfText()) return text::ParseInt(*text);
  return Errorf("unsupported exp claim type %T", exp);
}

}  // namespace

http::Client& SharedClient() {
  // Made once, on the first call, even when threads race for it. It is never deleted, so requests
  // still running at exit do not meet a destroyed client.
  static http::Client* const client = new http::Client({.timeout = 60s});
  return *client;
}

Error NewHTTPStatusError(int status) {
  return Error::With(HTTPStatusError{status}, Sprintf("Verified query returned HTTP %d", status));
}

// `clock` is kept by reference and must outlive this object. The last two members record the same
// moment on both time scales, which TokenExpired() later compares.
Verified::Verified(std::string company_id, std::string token, const Clock& clock,
                   Duration service_ahead)
    : company_id_(std::move(company_id)),
      token_(std::move(token)),
      base_url_(BaseUrl()),
      clock_(clock),
      service_ahead_(service_ahead),
      service_time_at_start_(oqtime::Add(clock.Now(), service_ahead)),
      monotonic_at_start_(clock.Monotonic()) {}

Result<std::shared_ptr<Verified>> NewVerifiedContext(const Context& ctx,
                                                     const Credential& credential,
                                                     const Clock& clock) {
  // The distance is measured against `clock`, so the same clock must go to the client. `ctx`
  // covers this login only and is not kept.
  ASSIGN_OR_RETURN(SignerToken fetched, getSignerToken(ctx, BaseUrl(), credential, clock));
  return std::make_shared<Verified>(credential.ClientID, std::move(fetched.token), clock,
                                    fetched.service_ahead);
}

Result<Time> Verified::TokenExpiresAt() const {
  if (token_.empty()) return Errorf("verified token missing");
  ASSIGN_OR_RETURN(const ValueMap claims, jwt::GetClaims(token_));
  const auto exp = claims.find("exp");
  if (exp == claims.end()) return Errorf("verified token missing exp claim");
  ASSIGN_OR_RETURN(const int64_t seconds, ExpirySeconds(exp->second));
  return oqtime::FromUnix(seconds);
}

bool Verified::TokenExpired() const {
  const Result<Time> expires = TokenExpiresAt();
  if (!expires) {
    log::Warnf("Unable to parse Verified token expiry, forcing refresh: %v", expires.error());
    return true;
  }
  // Say the service was at 12:00:30 at the start and ten minutes have passed. If our clock was
  // meanwhile set back an hour, the first guess is 11:10:30 and the second 12:10:30, so the second
  // counts.
  const Time service_now =
      std::max(oqtime::Add(clock_.Now(), service_ahead_),
               oqtime::Add(service_time_at_start_, clock_.Monotonic() - monotonic_at_start_));
  // With an expiry of 13:00:00 this is false at 12:58:59 and true from 12:59:00 on.
  return !(service_now < oqtime::Add(*expires, -kRenewBefore));
}

Result<http::Request> Verified::createRequest(std::string_view path,
                                              std::optional<std::string> body,
                                              std::string_view method) const {
  // The path is appended as it stands, so it must bring its own leading slash. No context is set
  // here.
  http::Request request{.method = std::string(method),
                        .url = base_url_ + std::string(path),
                        .body = body ? std::move(*body) : std::string()};
  request.headers.Set("Authorization", "JWT " + token_);
  request.headers.Set("Content-Type", "application/json;charset=UTF-8");
  request.headers.Set("x-namespace", "/companies/" + company_id_);
  return request;
}

// Three outcomes: an error alone when nothing came back, a response alone on success, and both on
// an unsuccessful status. Callers must therefore check `error` even when there is a response.
VerifiedAnswer Verified::performRequest(std::string_view path, std::optional<std::string> body,
                                        std::string_view method) const {
  Result<http::Request> request = createRequest(path, std::move(body), method);
  if (!request) return {.error = request.error()};
  log::Debugf("Verified req %v %v", request->method, request->url);
  const std::string url = request->url;
  Result<http::Response> response = SharedClient().Do(*std::move(request));
  if (!response) return {.error = response.error()};
  if (response->IsSuccess()) return {.response = *std::move(response)};
  // The body may name the recipients, so only its length is logged.
  log::Errorf("Verified gave response body for %v: %v", path,
              Sprintf("(%d bytes)", response->body.size()));
  // Read before the response is moved out, since the initialisers below run in order and the error
  // is built last.
  const int status = response->status;
  return {.response = *std::move(response),
          .error = Errorf("%v %v got unexpected status code %v", method, url, status)};
}

}  // namespace ovra::esigning
