#include "planner/lifecycle/trade_client.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "auth/session/auth.h"
#include "base/log/log.h"
#include "org/companies/registry.h"
#include "planner/account/user.h"
#include "planner/credentials/credentials.h"
#include "planner/localorders/slim_list.h"
#include "planner/planner/http_client.h"
#include "rireroro/controller/controller.h"
#include "rireroro/oqclient/oq_client.h"
#include "rireroro/uploads/uploads.h"
#include "rireroro/vsys/vsys.h"

namespace ovra::planner {
namespace {

// The older interface's token as the login's role check reads it: its role is the one the trade
// system gave, where the main token's is always "planner".
class RetroToken final : public tradeclient::IToken {
 public:
  explicit RetroToken(rireroro::SDRetroToken token) : token_(std::move(token)) {}

  bool Expired() const override { return false; }
  std::string GetFullName() const override { return ""; }
  std::string GetPhone() const override { return ""; }
  std::string GetRole() const override { return token_.Role; }
  Result<std::string> GetTokenForURL(std::string_view) const override { return token_.AccessToken; }
  bool HasRole(std::string_view role) const override { return role == token_.Role; }
  bool IsAdmin() const override { return HasRole("admin"); }
  Result<ValueMap> Payload() override { return ValueMap{}; }

 private:
  const rireroro::SDRetroToken token_;
};

Result<rireroro::ClientEnv> ClientEnv(const PlannerState& state) {
  if (!state.cacheServer) return Errorf("no cache server for the trade client");
  if (!state.Auth) return Errorf("no secret store for the trade client (missing auth)");
  return rireroro::ClientEnv{
      .cache = state.cacheServer,
      // Shares the ownership of the authentication object, which owns its secret store.
      .secrets = std::shared_ptr<secrets::SecretStore>(state.Auth, &state.Auth->secrets()),
      .clock = state.syncDbs ? &state.syncDbs->clock() : &SystemClock()};
}

// The production queue's events reach the host as the planner's own do. The events read the
// planner's state, which holds the queue: the queue only refers to them, so that the state goes
// with the planner. What the queue tells after that reaches nobody.
class QueueEvents final : public uploads::ICallbacks {
 public:
  explicit QueueEvents(const std::shared_ptr<PlannerEvents>& events) : events_(events) {}
  void Message(const std::string& bytes) override {
    if (const std::shared_ptr<PlannerEvents> events = events_.lock()) events->Message(bytes);
  }

 private:
  const std::weak_ptr<PlannerEvents> events_;
};

// The planner has the trade client of the current organisation only: an entry of another one
// waits, retried, until that organisation is chosen again. The planner keeps no settings of an
// organisation, so none go with a raw file.
class CurrentOrgClient final : public uploads::SettingsFetcher {
 public:
  CurrentOrgClient(std::string org_num, std::shared_ptr<const tradeclient::MobileClient> client)
      : org_num_(std::move(org_num)), client_(std::move(client)) {}

  Result<std::shared_ptr<const tradeclient::MobileClient>> GetClient(
      std::string_view org_num) override {
    if (org_num != org_num_) return Errorf("no trade client for organisation %v", org_num);
    if (!client_) return Errorf("the trade client of %v delivers no production", org_num);
    return client_;
  }
  Result<std::optional<pb::PBSettings>> GetSettings(std::string_view) override {
    return std::optional<pb::PBSettings>();
  }

 private:
  const std::string org_num_;
  const std::shared_ptr<const tradeclient::MobileClient> client_;
};

// The queue of the machines' production files, over the state's caching proxy: end reports go to
// the application configuration's volume-report service, raw files to the field-box data server.
std::shared_ptr<uploads::ProductionUploads> NewProductionUploads(
    Planner& planner, const PlannerStatePtr& state,
    const std::shared_ptr<tradeclient::PlannerClient>& client) {
  return std::make_shared<uploads::ProductionUploads>(uploads::UploadsConfig{
      .cache = state->cacheServer,
      .callbacks = std::make_shared<QueueEvents>(planner.env().events()),
      .VolumeReportUploadUrl = state->appConfig ? state->appConfig->ForestVolume : "",
      .internet = PlannerHttpClient(),
      .fileFolder = state->workingDir,
      .loginURL = GetBoxLogin(planner.env(), state),
      .settingsFetcher = std::make_shared<CurrentOrgClient>(
          state->orgNum, std::dynamic_pointer_cast<const tradeclient::MobileClient>(client)),
      .clock = state->syncDbs ? &state->syncDbs->clock() : &SystemClock()});
}

// The timber-order controller works through the client, so it comes and goes with it, and with
// it the production queue. The earlier controller's queue stops before the next one starts, so
// that two never work on the one store.
void SetClient(Planner& planner, std::shared_ptr<tradeclient::PlannerClient> client) {
  if (const PlannerStatePtr before = planner.state(); before->sdCtrl) before->sdCtrl->Shutdown();
  std::shared_ptr<controller::Controller> orders;
  if (client) {
    const PlannerStatePtr state = planner.state();
    std::shared_ptr<uploads::ProductionUploads> queue;
    if (state->cacheServer) queue = NewProductionUploads(planner, state, client);
    // The core's logout stops it before it deletes the store.
    if (queue && state->uploadQueueSlot) state->uploadQueueSlot->Store(queue);
    orders = std::make_shared<controller::Controller>(
        controller::ControllerFields{.cache = state->cacheServer,
                                     .configServerHost = planner.configClient()->Host(),
                                     .Release = state->release,
                                     .ProductionUploads = std::move(queue),
                                     .sdClient = controller::SdClientOver(client)});
  }
  planner.Update([&](PlannerState& s) {
    s.sdClient = std::move(client);
    s.sdCtrl = std::move(orders);
  });
}

}  // namespace

TradeLogin VsysTradeLogin(const PlannerState& state) {
  const Result<rireroro::ClientEnv> env = ClientEnv(state);
  TradeLogin login;
  login.validateAndPersistCredentials = [env](const tradeendpoints::Endpoint& endpoint,
                                              std::string_view username,
                                              std::string_view password) -> ValidatedLogin {
    if (!env) return {.status = env.error()};
    const Result<vsys::VerifiedLogin> verified = vsys::ValidateAndPersistCredentials(
        *env, endpoint, {std::string(username), std::string(password), endpoint.OrgNum});
    if (!verified) return {.status = verified.error()};
    return {.client = verified->client, .done = verified->cached};
  };
  login.getRetroToken = [](const tradeclient::PlannerClient& client,
                           std::string_view mode) -> Result<tradeclient::ITokenPtr> {
    const auto* own = dynamic_cast<const vsys::Client*>(&client);
    if (own == nullptr) return Errorf("the trade client has no token of the older interface");
    ASSIGN_OR_RETURN(rireroro::SDRetroToken token, own->GetRetroToken(mode));
    return std::make_shared<RetroToken>(std::move(token));
  };
  return login;
}

TradeLogin TradeLogins(Planner& planner) {
  const PlannerStatePtr state = planner.state();
  TradeLogin login = VsysTradeLogin(*state);
  login.newOqClient = [](const OwnClientLogin& own) -> Result<PlannerClientPtr> {
    ASSIGN_OR_RETURN(PlannerClientPtr client,
                     oqclient::NewOqClient(own.cache, own.username, own.password, own.org_num,
                                           own.helper, own.config_server_url));
    return client;
  };
  // The environment is the planner's for the life of the process, so the client may hold it.
  PlannerEnv* env = &planner.env();
  login.currentOrder = {.headId = [env] { return *env->currentHeadId().Lock(); },
                        .fromLocal =
                            [env, state = WithoutTradeClient(state)](std::string_view head_id) {
                              return localorders::getPurchaseOrderFromLocal(*env, state, head_id);
                            }};
  return login;
}

Status LogInToTradeSystem(Planner& planner, std::string_view username, std::string_view password) {
  const PlannerStatePtr state = planner.state();
  ASSIGN_OR_RETURN(
      PlannerClientPtr client,
      VerifyLoginPersistCredentials(planner.env(), state, state->release.SdEnv, username, password,
                                    state->orgNum, TradeLogins(planner)));
  SetClient(planner, std::move(client));
  return {};
}

void ConnectTradeClient(Planner& planner) {
  SetClient(planner, nullptr);
  const PlannerStatePtr state = planner.state();
  const std::string& org_num = state->orgNum;
  if (org_num.empty()) return;
  if (!companies::HasVsys(org_num)) {
    // The library's own client needs no login of the trade system: it acts for the signed-in
    // user.
    if (const Status connected = LogInToTradeSystem(planner, state->email, ""); !connected) {
      log::Warnf("Unable to make the own trade client for %v: %v", org_num, connected.error());
    }
    return;
  }
  const Result<tradeendpoints::CredentialStore> credentials = TradeCredentials(*state);
  if (!credentials) {
    log::Warnf("Unable to read the stored trade-system logins: %v", credentials.error());
    return;
  }
  const std::vector<tradeendpoints::Credential> stored = credentials->GetPersistedCredentials();
  const auto login = std::ranges::find(stored, org_num, &tradeendpoints::Credential::OrgNum);
  if (login == stored.end()) {
    log::Debugf("No stored trade-system login for %v", org_num);
    return;
  }
  if (const Status connected = LogInToTradeSystem(planner, login->Username, login->Password);
      !connected) {
    log::Warnf("Unable to connect to the trade system for %v: %v", org_num, connected.error());
  }
}

}  // namespace ovra::planner
