#include "services/fieldbox/box_login.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "base/http/errors.h"
#include "base/log/failure.h"
#include "base/log/log.h"
#include "base/settings/settings.h"
#include "base/task/single_flight.h"
#include "base/text/parse.h"
#include "base/text/strings.h"
#include "base/value/json.h"

namespace ovra::fieldbox {

RECORD(Token) = {
    FIELD(Bearer, "token"),
    FIELD(Server, "server"),
    FIELD(AutoSync, "autosync"),
    FIELD(Rp, "rp"),
};

namespace {

Error TransferFailure(const Error& cause, const Box& box, std::string_view url) {
  if (cause.Is(http::kInvalidRequest)) {
    return Errorf("unable to create req %v for box %v: %w", url, box.Ssid, cause);
  }
  if (cause.Is(http::kBodyIncomplete)) return cause.Wrap("unable to read token response body");
  return Errorf("sjekk nettverksforbindelsen (unable to fetch token for box %v: %w)", box.Ssid,
                cause);
}

Result<Token> fetchNewTokenForBox(const Context& ctx, const Box& box, http::InternetClient& client,
                                  std::string_view url, const Clock& clock) {
  ASSIGN_OR_RETURN(const std::string root_token, GetSettings().TimberTrade.BoxRootToken.Require());
  http::Request request{.method = "POST", .url = std::string(url), .context = ctx};
  request.headers.SetBearerToken(root_token);
  const ValueMap login = {{"bruker", Sprintf("ssid%d", box.Nr())}, {"pass", box.CpuId}};
  ASSIGN_OR_RETURN(request.body, ToJson(login), "unable to marshal root token body");

  log::Debugf("Fetching new token from %v", url);
  const Result<http::Response> response = client.Do(std::move(request));
  if (!response) return TransferFailure(response.error(), box, url);
  if (response->status >= 300) {
    return Errorf(
        "unable to fetch token for box, got unexpected status code %v from server: %v (%v)",
        response->status, response->StatusLine(), response->body);
  }

  ASSIGN_OR_RETURN(auto tokens, ParseJson<std::vector<Token>>(response->body),
                   "unable to parse token auth response");
  if (tokens.empty()) return Errorf("empty list of tokens returned from auth: %v", url);
  tokens.front().Created = clock.Now();
  return std::move(tokens.front());
}

}  // namespace

int64_t Box::Nr() const {
  std::string digits;
  std::ranges::copy_if(Ssid, std::back_inserter(digits), text::IsAsciiDigit);
  const Result<int64_t> number = text::ParseInt(digits);
  if (number) return *number;
  static_cast<void>(log::Failure(number.error(), "Unable to parse box number from ssid " + Ssid));
  return digits.empty() ? 0 : std::numeric_limits<int64_t>::max();
}

Result<Token> GetToken(const Context& ctx, const Box& box, http::InternetClient& client,
                       std::string_view login_url, const Clock& clock) {
  static auto* const logins = new task::SingleFlight<Result<Token>>;
  return logins->Do("get token " + box.Ssid,
                    [&] { return fetchNewTokenForBox(ctx, box, client, login_url, clock); });
}

}  // namespace ovra::fieldbox
