#include "rireroro/uploads/uploads.h"

#include "base/log/log.h"
#include "base/task/sleep.h"
#include "base/task/task.h"

namespace ovra::uploads {

ProductionUploads::ProductionUploads(UploadsConfig config)
    : config_(std::move(config)), callbacks_(config_.callbacks) {
  task::Spawn([this] { Drive(); });
}

ProductionUploads::~ProductionUploads() { Shutdown(); }

void ProductionUploads::Drive() {
  const Context& ctx = stopCtx_;
  while (task::Sleep(ctx, kPassInterval, *config_.clock).has_value()) {
    if (isPaused_) continue;
    if (Status pass = Work(); !pass.has_value() && !ctx.Done())
      log::Warnf("PRU pass failed: %v", pass.error());
  }
  done_.Set();
}

void ProductionUploads::SetCallBacks(std::shared_ptr<ICallbacks> callbacks) {
  const std::lock_guard lock(callbacks_mutex_);
  callbacks_ = std::move(callbacks);
}

void ProductionUploads::Start() { isPaused_ = false; }
void ProductionUploads::Stop() { isPaused_ = true; }

void ProductionUploads::Shutdown() {
  stopCtx_.Cancel();
  done_.Wait();
}

Status ProductionUploads::AddRireRoroOrder(std::string_view org_num, std::string_view order_id,
                                           std::string_view where) {
  log::Debugf("PRU ProductionUploads prepping offline forw and prod for %v, %v in %v", org_num,
              order_id, where);
  ASSIGN_OR_RETURN(const std::shared_ptr<const tradeclient::MobileClient> client,
                   config_.settingsFetcher->GetClient(org_num));
  const tradeclient::ReqParms parms{.Mode = cache::kReadWebUpdateCache};
  RETURN_IF_ERROR(client->FetchAllVolumeStructs(order_id, parms));
  RETURN_IF_ERROR(client->GetContractorOrderWithHead(order_id, parms));
  RETURN_IF_ERROR(client->KeyFigures(order_id, parms));
  RETURN_IF_ERROR(client->GetContractorOrderWithCache(org_num, order_id, parms));
  return {};
}

}  // namespace ovra::uploads
