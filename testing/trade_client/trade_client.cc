#include "testing/trade_client/trade_client.h"

namespace ovra::fixture {

TradeClient::TradeClient(const Clock& clock, http::ClientOptions proxy_client)
    : clock_(clock),
      trade_(clock),
      proxy_(clock, kNoConfigUrl, std::move(proxy_client)),
      secrets_(std::make_shared<secrets::SecretStore>(keys_.path())) {
  trade_.AddUser({.username = std::string(kUser),
                  .password = std::string(kPassword),
                  .org_number = std::string(kOrgNum)});
  client_ = std::make_shared<rireroro::Client>(
      env(), endpoint(),
      std::make_shared<tradeendpoints::Credential>(std::string(kUser), std::string(kPassword),
                                                   std::string(kOrgNum)));
}

rireroro::ClientEnv TradeClient::env() const { return {proxy_.server(), secrets_, &clock_}; }

tradeendpoints::Endpoint TradeClient::endpoint() const {
  return {.EndpointURL = trade_.url(), .OrgNum = std::string(kOrgNum)};
}

std::optional<std::string> TradeClient::Copy(std::string_view url) {
  // The first kOrgNum.size() + 2 = 11 characters are dropped, so "/100000077/api/x" is looked up
  // as "api/x". A shorter url makes substr throw.
  const auto stored = proxy_->getUrlFromDb(url.substr(kOrgNum.size() + 2), kOrgNum);
  // A failed lookup and a missing copy both give nullopt.
  if (!stored || !*stored) return std::nullopt;
  return (*stored)->Body;
}

}  // namespace ovra::fixture
