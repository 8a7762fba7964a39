#include "map/tokens/token_manager.h"

#include "base/cache/request_handler.h"
#include "base/http/errors.h"
#include "base/log/log.h"
#include "base/value/json.h"
#include "base/value/number.h"

namespace ovra::maptokens {
namespace {

// The endpoint's clock may be ahead of ours, and a token must outlast the work that it is taken
// for.
constexpr int64_t kClockMarginMs = 10'000;
constexpr int64_t kLeastRemainingMs = 60'000;

struct TokenResponse {
  std::string Token;
  int64_t Expires = 0;
};
RECORD(TokenResponse) = {FIELD(Token, "token"), FIELD(Expires, "expires")};

Result<http::Request> NewTokenRequest(const Context& ctx, const std::string& url,
                                      std::string_view service) {
  ASSIGN_OR_RETURN(std::string body, ToJson(Value(ValueMap{{"service", service}})),
                   "failed to marshal request");
  RETURN_IF_ERROR(http::ParseUrl(url), "failed to create request");
  // A stored answer would hold a token in the clear, under a key that is the same for all services.
  return http::Request{.method = "POST",
                       .url = url,
                       .headers = {{"Content-Type", "application/json"},
                                   {cache::kCollectionHeader, "mapcache"},
                                   {cache::kModeHeader, cache::kWebNoCache}},
                       .body = std::move(body),
                       .context = ctx};
}

Result<TokenResponse> ReadTokenResponse(const Result<http::Response>& response) {
  if (!response) {
    return response.error().Wrap(response.error().Is(http::kBodyIncomplete)
                                     ? "failed to read response body"
                                     : "failed to make request");
  }
  if (response->status != 200) {
    return Errorf("server returned error %d: %s", response->status, response->body);
  }
  ASSIGN_OR_RETURN(TokenResponse answer, ParseJson<TokenResponse>(response->body),
                   "failed to unmarshal response");
  if (answer.Token.empty()) return Errorf("received empty token");
  return answer;
}

}  // namespace

TokenManager::TokenManager(std::shared_ptr<http::InternetClient> client,
                           std::string token_server_url, const Clock& clock)
    : client_(std::move(client)), token_server_url_(std::move(token_server_url)), clock_(clock) {}

Result<std::string> TokenManager::GetTokenForService(std::string_view service, bool force,
                                                     const Context& ctx) {
  if (service.empty()) return "";
  if (token_server_url_.empty()) return Errorf("no server URL configured for token generation");

  if (const std::optional<Token> held = getCachedToken(service)) {
    if (!force && IsUsable(*held)) return held->TokenString;
    log::Debugf("Cached token for %s has expired", service);
  }
  return requests_.Do(service, [&]() -> Result<std::string> {
    // Another caller's request may have ended since the look above.
    const std::optional<Token> held = getCachedToken(service);
    if (!force && held && IsUsable(*held)) return held->TokenString;
    return requestTokenFromServer(ctx, service);
  });
}

std::optional<TokenManager::Token> TokenManager::getCachedToken(std::string_view service) const {
  const auto tokens = tokens_.Lock();
  const auto found = tokens->find(service);
  if (found == tokens->end()) return std::nullopt;
  return found->second;
}

bool TokenManager::IsUsable(const Token& token) const {
  return token.Expires >= oqtime::EpochMs(clock_) + kLeastRemainingMs;
}

Result<std::string> TokenManager::requestTokenFromServer(const Context& ctx,
                                                         std::string_view service) {
  log::Debugf("Requesting token from server for service: %s", service);
  ASSIGN_OR_RETURN(http::Request request, NewTokenRequest(ctx, token_server_url_, service));
  ASSIGN_OR_RETURN(const TokenResponse answer, ReadTokenResponse(client_->Do(std::move(request))));
  tokens_.Lock()->insert_or_assign(
      std::string(service), Token{answer.Token, SaturatingAdd(answer.Expires, -kClockMarginMs)});
  return answer.Token;
}

}  // namespace ovra::maptokens
