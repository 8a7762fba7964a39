#include "planner/authhttp/authhttp.h"

#include <mutex>

#include "base/http/loopback.h"
#include "base/http/redact.h"
#include "base/language/language.h"
#include "base/log/log.h"
#include "base/text/strings.h"
#include "map/tokens/request_decorators.h"
#include "planner/lifecycle/lifecycle.h"
#include "planner/planner/http_client.h"
#include "proxy/server/service_headers.h"
#include "rireroro/model/bad_auth.h"

namespace ovra::planner {
namespace {

// The trade client as the source of the token that header templates take.
class TradeTokenSource final : public http::TokenSource {
 public:
  explicit TradeTokenSource(const tradeclient::PlannerClient& client) : client_(client) {}

  std::string GetBearerSource() const override { return client_.GetBearerSource(); }
  std::string GetTemplateKey() const override { return client_.GetTemplateKey(); }
  Result<std::string> GetTokenForURL(std::string_view url) override {
    return client_.GetTokenForURL(url);
  }

 private:
  const tradeclient::PlannerClient& client_;
};

Error NotReady() { return Errorf("sdclient not yet ready (missing auth)"); }

Status SetBearer(const tradeclient::PlannerClient& client, http::Request& request) {
  ASSIGN_OR_RETURN(const std::string token, client.GetTokenForURL(request.url));
  request.headers.Set("Authorization", "Bearer " + token);
  return {};
}

}  // namespace

Result<http::Response> AuthedHttpClient::Do(http::Request request) {
  if (const std::string language = language::Current(); !language.empty()) {
    request.headers.Set("Accept-Language", language);
  }
  std::optional<TradeTokenSource> source;
  if (sd_client_) source.emplace(*sd_client_);
  const std::map<std::string, http::Headers> rendered =
      appconfig::ToHeader(headers_, source ? &*source : nullptr);
  for (const auto& [service, headers] : rendered) {
    if (!proxy::IsUrlOfService(request.url, service)) continue;
    for (const http::Headers::Field& field : headers) request.headers.Remove(field.name);
    for (const http::Headers::Field& field : headers) request.headers.Add(field.name, field.value);
  }
  return c_->Do(std::move(request));
}

Status prepareSdBearerAuthHeader(PlannerEnv&, const PlannerStatePtr& state,
                                 http::Request& request) {
  if (!state->sdClient) return Errorf("no sd client in prepareSdBearerAuthHeader");
  return SetBearer(*state->sdClient, request);
}

Status prepareOqAuthHeader(PlannerEnv&, const PlannerStatePtr& state, http::Request& request) {
  if (!state->sdClient) return Errorf("no sd client in prepareOqAuthHeader");
  RETURN_IF_ERROR(SetBearer(*state->sdClient, request));
  request.headers.Set("BearerSource", state->sdClient->GetBearerSource());
  return {};
}

Status prepareSdAuthHeader(const tradeclient::PlannerClient* client, http::Request& request) {
  if (client == nullptr) return Errorf("no sd client in prepareSdAuthHeader");
  if (!client->HasCachedToken()) return Errorf("auth missing (no token)");
  const tradeclient::CredentialPtr credential = client->GetCredential();
  if (!credential) return Errorf("auth missing (no credential)");
  const auto [username, password] = credential->GetBasicAuth();
  request.headers.SetBasicAuth(username, password);
  request.headers.Set("sdorgnum", client->GetOrgNum());
  return {};
}

Status PrepareRequest(PlannerEnv& env, const PlannerStatePtr& state, http::Request& request) {
  if (!state->sdClient) return NotReady();
  RETURN_IF_ERROR(maptokens::AddOqAuthKey(request));
  if (request.Path() == "/sync") {
    request.headers.Set("Accept-Encoding", "gzip");
    request.headers.Set("User-Agent", "gzip");
  }
  if (state->vsysIDLogin) return prepareSdBearerAuthHeader(env, state, request);
  if (state->makerLoginUser) return prepareOqAuthHeader(env, state, request);
  return prepareSdAuthHeader(state->sdClient.get(), request);
}

void SniffResponse(PlannerEnv& env, const PlannerStatePtr& state, const http::Request& request,
                   const Result<http::Response>& answer) {
  logoutIfUnauthorized(env, state, request, answer ? &*answer : nullptr);
}

void logoutIfUnauthorized(PlannerEnv& env, const PlannerStatePtr& state,
                          const http::Request& request, const http::Response* answer) {
  if (!state->Auth || !rireroro::IsBadAuthResponse(&request, answer)) return;
  const std::string url = http::RedactSensitiveURL(request.url);
  log::Infof("%v %v got 401! user needs to log in again", request.method, url);
  {
    const std::lock_guard lock(env.logoutLock());
    if (!state->sdClient || !state->sdClient->HasCachedToken()) {
      log::Debugf("No cached token (user already notified)");
      return;
    }
    const BoolResult logged_out = Logout(env, state);
    if (!logged_out.Failure.empty()) log::Warn(logged_out.Failure);
  }
  pb::PBCallback event;
  event.mutable_loggedout();
  log::Infof("%v a triggered logged out event callback", url);
  env.events()->passCallback(event);
}

std::shared_ptr<http::InternetClient> NewHttpLogoutClientWithAuth(PlannerEnv& env) {
  // A refused login logs out the login that is current when the answer comes.
  return std::make_shared<maptokens::WrappyClient>(
      PlannerHttpClient(),
      [&env](http::Request& request) { return PrepareRequest(env, env.state(), request); },
      [&env](const http::Request& request, const Result<http::Response>& answer) {
        SniffResponse(env, env.state(), request, answer);
      });
}

Result<http::Request> newHttpRequestWithNoopAuth(std::string_view method, std::string_view url,
                                                 std::string body) {
  if (method.empty() || url.empty()) return Errorf("unable to make a request %v %v", method, url);
  http::Request request{
      .method = std::string(method), .url = std::string(url), .body = std::move(body)};
  request.headers.Set("BearerSource", "noop");
  return request;
}

IntResult CachePort(PlannerEnv&, const PlannerStatePtr& state) {
  log::Debug("CachePort");
  if (!state->cacheServer) return {.Failure = "no cache server"};
  return {.Success = state->cacheServer->Port()};
}

void SetBodyReplacement(PlannerEnv&, const PlannerStatePtr& state, std::string_view key,
                        std::string_view url_part, std::string_view excluded_url_part,
                        std::string_view search, std::string_view replacement,
                        std::string_view content_type) {
  if (!state->cacheServer) return;
  const std::string replaced = text::ReplaceAll(
      replacement, "[CACHEPORT]", http::LoopbackPortAndCapability(state->cacheServer->Port()));
  state->cacheServer->SetBodyReplacement(key, url_part, excluded_url_part, search, replaced,
                                         content_type);
}

void SetCollectionMode(PlannerEnv&, const PlannerStatePtr& state, std::string_view collection,
                       std::string_view mode) {
  log::Debugf("SetCollectionMode %v %v", collection, mode);
  if (state->cacheServer) state->cacheServer->SetCollectionMode(collection, mode);
}

std::string GetIp(PlannerEnv&, const PlannerStatePtr&) { return ""; }

}  // namespace ovra::planner
