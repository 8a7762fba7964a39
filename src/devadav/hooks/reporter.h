// The application core as the sync engine and the caching proxy report to it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "devadav/state/environment.h"
#include "proxy/server/inflight.h"
#include "sync/registry/options.h"

namespace ovra::apphooks {

// Threads may share it. The environment owns those who hold this, so this does not own it.
class Reporter final : public syncdbs::UpdateCallback, public proxy::Inflight {
 public:
  explicit Reporter(const appstate::EnvironmentPtr& env) : env_(env) {}

  void SyncCollectionUpdated(const std::string& collection,
                             const std::vector<std::string>& updated_global_ids,
                             const std::vector<std::string>& deleted_global_ids) override;
  void CacheServerInflightStatus(const std::vector<std::string>& targets) override;

  // The host is not told of passes.
  void SyncStarted() override {}
  void SyncFinished(const Status&) override {}
  void EverythingInSync() override {}

 private:
  const std::weak_ptr<appstate::Environment> env_;
};

}  // namespace ovra::apphooks
