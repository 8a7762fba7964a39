// The servers that the application core talks to, as stand-ins that know of each other. app.h puts
// a logged-in core on top; a test of start-up itself begins from these.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/oqtime/clock.h"
#include "base/settings/settings.h"
#include "devadav/documents/config.h"
#include "org/orgconfig/sync_collections.h"
#include "testing/app/layers.h"
#include "testing/auth_server/auth_server.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/config_server/config_server.h"
#include "testing/sync/sync_server.h"

namespace ovra::fixture {

// Kari administers Ulvmark, which owns the collections that begin with "UM". Ola works for the
// contractor Askdal.
inline constexpr char kOwner[] = "+4790000001";
inline constexpr char kOwnerOrgNum[] = "100000010";
inline constexpr char kContractor[] = "+4790000002";
inline constexpr char kContractorOrgNum[] = "100000000";

// The sync server takes the authentication server's tokens, and has no collections at first. The
// configuration server has "server.json" and Ulvmark's configuration, both empty. Call these from
// the test's own thread.
class AppServers {
 public:
  explicit AppServers(const Clock& clock = SystemClock());

  standin::AuthServer& auth() { return auth_; }
  standin::ConfigServer& config() { return config_; }
  standin::SyncServer& sync() { return sync_; }
  // Starts on first use, and from then on the settings point to it.
  standin::CloudStorage& storage();

  // Outside production, with the addresses of these servers.
  appdoc::Config AppConfig(std::string_view app_name) const;

  // The field app's configuration of that company, outside production. The library reads a
  // document once per process, so put it before it is first asked for.
  void PutOrgConfig(std::string_view prefix, std::string json);

  // Gives the sync server AppLayer() of the collection. Without `more`, one that it has stays.
  void PublishLayer(std::string_view collection, const std::vector<FieldSpec>& more = {});
  // For each of them, with every field that it indexes.
  void PublishLayers(const orgconfig::ConfigSyncCollections& collections);
  void PublishLayer(const pb::ConfigSyncCollection& collection, std::vector<FieldSpec> more = {});

 private:
  const Clock& clock_;
  standin::AuthServer auth_;
  standin::ConfigServer config_;
  standin::SyncServer sync_;
  std::optional<standin::CloudStorage> storage_;
  std::optional<ScopedSettings> storage_settings_;
  std::set<std::string, std::less<>> published_;
};

}  // namespace ovra::fixture
