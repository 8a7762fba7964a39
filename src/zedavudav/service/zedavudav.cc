#include "zedavudav/service/zedavudav.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "devadav/setup/admin_org.h"
#include "planner/contractorpositions/contractorpositions.h"
#include "planner/customers/customers.h"
#include "planner/lifecycle/trade_client.h"
#include "planner/planner/setup.h"
#include "planner/signoflife/signoflife.h"
#include "sync/registry/options.h"
#include "zedavudav/details/held_events.h"
#include "zedavudav/service/details_pages.h"

namespace ovra::zedavudav {
namespace {

std::unique_ptr<appcore::Devadav> Required(std::unique_ptr<appcore::Devadav> core) {
  if (!core) throw std::invalid_argument("the admin service needs a started core");
  return core;
}

// Made once, with the service. Without a client there is none, which each set-up then reports.
std::shared_ptr<planner::Planner> MakePlanner(std::shared_ptr<configserver::Client> config_client) {
  Result<std::shared_ptr<planner::Planner>> made =
      planner::Planner::NewPlannerForZedaVudav(std::move(config_client));
  if (!made) return nullptr;
  customers::InstallOrganisationHooks((*made)->env());
  return *std::move(made);
}

// The current admin organisation as the store has it: empty while none is chosen.
Result<std::string> StoredOrgNum(const appstate::Snapshot& app) {
  ASSIGN_OR_RETURN(std::optional<std::string> stored,
                   appsetup::GetCurrentZedaVudavOrgNum(app.store()));
  return std::move(stored).value_or("");
}

}  // namespace

Zedavudav::Zedavudav(Parts parts)
    : core_(Required(std::move(parts.core))),
      config_(std::move(parts.config)),
      config_client_(std::move(parts.configClient)),
      init_folder_(std::move(parts.initFolder)),
      is_test_build_(parts.isTestBuild),
      is_android_(parts.isAndroid),
      events_(parts.events ? std::make_shared<details::HeldEvents>(std::move(parts.events))
                           : nullptr),
      planner_(MakePlanner(config_client_)),
      lists_(
          std::make_shared<lists::ListPages>(core_->snapshot().shared_env(), config_.TableConfigs)),
      planner_changes_(std::make_shared<PlannerChanges>(core_->snapshot().shared_env(), lists_)),
      priorities_(
          std::make_unique<priorities::Priorities>(lists_->tables(), lists_->contractors())),
      mailer_(std::make_unique<oqemail::Mailer>(core_->snapshot().clock())),
      details_(std::make_unique<details::Details>(edit_state_, AdminDetailsTables(*mailer_))) {
  core_->SetObserver(lists_);
}

Status Zedavudav::setupPlanner(std::optional<std::string> org_num) const {
  if (!planner_) return Errorf("configClient is required");
  const std::scoped_lock setting_up(planner_setup_);
  // Taken under the lock, so that of two set-ups the later one sees the later core.
  const appstate::Snapshot app = snapshot();
  std::function<Result<std::string>()> current_org_num;
  if (org_num) {
    current_org_num = [org_num] { return *org_num; };
  } else {
    current_org_num = [app] { return StoredOrgNum(app); };
  }
  const Status set_up =
      planner::SetUpPlanner(*planner_, {.events = events_,
                                        .changes = planner_changes_,
                                        .app = app,
                                        .currentOrgNum = std::move(current_org_num)});
  // Also after a set-up that failed half-way: the earlier organisation's client must not stay.
  planner::ConnectTradeClient(*planner_);
  // The job layer's rewriter stays the feature server's first; the positions' follows it.
  planner::InstallContractorPositionRewriter(planner_->env(), planner_->state());
  // The sync engine sends a collection file that it set aside through the planner, which reads
  // its state only when called.
  if (app.login().SyncDbs) {
    syncdbs::SetUploadFailedSyncDatabasesHook(std::make_shared<planner::FailedDatabaseUpload>(
        std::shared_ptr<planner::PlannerEnv>(planner_, &planner_->env())));
  }
  return set_up;
}

adminorg::SwitchHooks Zedavudav::organisationSwitch() const {
  return {.forgetPrevious =
              [this] {
                edit_state_.ForgetOrganisationPages();
                lists_->tables().DropJobsCache();
              },
          .setupPlanner = [this](const std::string& org_num) { return setupPlanner(org_num); }};
}

std::string Zedavudav::orgPrefix() const {
  if (!planner_) return {};
  const orgconfig::ConfigPtr config = planner_->GetOrgConfig();
  return config ? config->sync().orgprefix() : "";
}

Zedavudav::~Zedavudav() {
  // The core calls its observer from its own threads until it is told otherwise.
  core_->SetObserver(nullptr);
}

}  // namespace ovra::zedavudav
