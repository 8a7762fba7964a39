// A real registry of sync databases over a temporary folder, for tests of whatever uses one. A
// failure in setting it up ends the process.
//
//   standin::SyncServer server;
//   server.SetLayer("ABStand", fixture::LayerWith({{"note"}}));
//   fixture::Registry registry(server);
//   registry.Add("ABStand");
//   registry.Save("ABStand", "id-1", {{"note", "new"}});
//   registry->Sync({});
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/value/value.h"
#include "geo/geometry/geometry.h"
#include "sync/registry/sync_dbs.h"
#include "testing/sync/sync_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::fixture {

// The client id is "c1", and there is no loop, callback or ShouldSync unless `change` gives them.
// Cloud storage is reached at the settings' endpoint (see standin::CloudStorage).
class Registry {
 public:
  using Change = std::function<void(syncdbs::SyncDbsOptions&)>;

  explicit Registry(const standin::SyncServer& server, const Change& change = nullptr);
  ~Registry() { dbs_->Shutdown(); }

  syncdbs::SyncDbs& operator*() const { return *dbs_; }
  syncdbs::SyncDbs* operator->() const { return dbs_.get(); }
  const syncdbs::SyncDbsPtr& shared() const { return dbs_; }
  const syncdbs::SyncDbsOptions& options() const { return options_; }

  // Shuts down, and makes a new registry over the same folder.
  void Restart(const Change& change = nullptr);

  syncdbs::SyncClientDatabasePtr Add(
      std::string_view collection,
      std::optional<pb::PBSyncInputFilter> filter = std::nullopt) const;

  // As a local change. It fills in the global-id attribute.
  void Save(std::string_view collection, std::string_view global_id, ValueMap attributes = {},
            const std::optional<geometry::Geometry>& geom = std::nullopt) const;

  // One attribute of every stored feature, by global id.
  std::map<std::string, Value> Column(std::string_view collection, std::string_view name) const;

 private:
  const TempDir dir_;
  syncdbs::SyncDbsOptions options_;
  syncdbs::SyncDbsPtr dbs_;
};

}  // namespace ovra::fixture
