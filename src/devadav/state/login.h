// What the organisation set-up makes for a user, and what logout or the next set-up replaces.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "org/orgconfig/sync_collections.h"
#include "org/syncconfig/sync_config.h"
#include "store/ags/feature_server.h"
#include "sync/registry/sync_dbs.h"
#include "sync/server/wired_client.h"

namespace ovra::appstate {

// It does not change once it is published, so threads may share it. Whoever still holds one that
// has been replaced gets errors from its closed databases. Before a set-up, all of it is empty.
struct Login {
  std::string ClientID;  // This installation's.
  std::vector<std::string> OrgNums;
  orgconfig::ConfigSyncCollections SyncConfig;
  syncconfig::AllFeatureAccessConfigs allAccessConfigs;
  std::shared_ptr<syncserver::WiredSyncServerClientWithAuth> syncServer;
  std::shared_ptr<syncdbs::ShouldSync> syncFilter;  // The one that the registry asks.
  syncdbs::SyncDbsPtr SyncDbs;
  std::shared_ptr<ags::FeatureServer> FeatureServer;
};

using LoginPtr = std::shared_ptr<const Login>;

}  // namespace ovra::appstate
