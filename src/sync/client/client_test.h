// What this module's tests share: a server with one collection, and devices that sync it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/oqtime/fake_clock.h"
#include "sync/client/open.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/sync/sync_server.h"
#include "testing/temp_dir/temp_dir.h"

namespace ovra::syncclient {

inline constexpr char kStand[] = "ABStand";

// Each feature's "note" by global id.
using Notes = std::map<std::string, std::string>;

// One installation, with a clock of its own.
class Device {
 public:
  // Opens no database: `client` is null, and -> must not be used, until Create or Reopen has
  // succeeded.
  Device(standin::SyncServer& server, const std::string& client_id)
      : setup{.DbPath = dir.Path("ABStand.sync.db"), .Collection = kStand, .ClientId = client_id},
        server_(server.NewClient()) {}

  SyncClientDatabase* operator->() const { return client.get(); }

  Result<SyncClientSummary> Create() {
    // Lets go of the open database before the same path is opened again. If that fails, `client`
    // stays null.
    client.reset();
    ASSIGN_OR_RETURN(auto created,
                     NewSyncClientDatabase({}, true, setup, server_, listener_, clock));
    client = created.client;
    return created.summary;
  }

  // Opens the file that Create made, so what was stored there is kept. A test can pass another
  // `expected` to see how a name that does not match is handled.
  Status Reopen(std::string_view expected = kStand) {
    client.reset();
    ASSIGN_OR_RETURN(client,
                     existingSyncClientDatabase(setup.DbPath, expected, server_, listener_, clock));
    return {};
  }

  // Writes straight to the device's database, so the server learns of the row only through a later
  // sync. The values are laid out by the collection's stored record, which must therefore exist.
  void Save(const std::string& id, const std::string& note, const std::string& job = "a") const {
    const pb::PBValues values =
        fixture::ValuesOf(*client->db().GetTheCollection().value(),
                          {{"_globalId", id}, {"note", note}, {"job", job}});
    EXPECT_OK(client->db().InsertOrUpdateGeometry({}, id, values, nullptr, setup.ClientId));
  }

  void Delete(const std::string& id) const { EXPECT_OK(client->db().SetDeleted(id, "")); }

  Notes Rows() const {
    const model::CollectionPtr record = client->db().GetTheCollection().value();
    const model::DBFeatures rows = client->db().GetLatestFeatures({}).value();
    Notes notes;
    for (const model::DBFeature& row : rows) {
      // A row's values can only be read with the collection's record, which tells where "note" is.
      notes[row.Geometry.GlobalId] = fixture::StoredValue(*record, row.Values, "note").AsText();
    }
    return notes;
  }

  // Comes before `setup`, whose path is made from it, and before `client`, so the folder is
  // removed only after the device has let go of its database.
  fixture::TempDir dir;
  FakeClock clock;
  SyncClientDatabaseSetup setup;
  SyncClientDatabasePtr client;
  // Given the updated and the deleted ids.
  std::function<void(const TextList&, const TextList&)> on_update;

 private:
  struct Listener : SyncUpdateCallback {
    explicit Listener(Device& owner) : device(owner) {}
    void SyncCollectionUpdated(const std::string&, const TextList& updated,
                               const TextList& deleted) override {
      // Looked up at each call, so a test may set or replace `on_update` after the database is
      // open.
      if (device.on_update) device.on_update(updated, deleted);
    }
    // Refers to the device in place, so a Device must not be moved or destroyed while its client
    // can still call back.
    Device& device;
  };

  const std::shared_ptr<syncserver::SyncServerClient> server_;
  const std::shared_ptr<Listener> listener_ = std::make_shared<Listener>(*this);
};

class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    server_.SetLayer(kStand, fixture::LayerWith({{"note"}, {"job"}, {"photo", "Blob"}}));
  }

  // Changes the server alone, as if another device had synced; `device_` sees it at its next pull.
  // The default job is the same as in Save, so one filter on "job" matches the rows of both.
  void Put(const std::string& id, const std::string& note, const std::string& job = "a") {
    server_.Put(kStand, id, {{"note", note}, {"job", job}});
  }

  Notes ServerRows() const {
    Notes notes;
    for (const auto& [id, row] : server_.Rows(kStand)) {
      notes[id] = server_.Attribute(kStand, id, "note").AsText();
    }
    return notes;
  }

  // Needs at least one earlier exchange, as back() on an empty list is undefined.
  pb::PBSyncInput LastInput() const { return server_.Inputs().back(); }

  // Runs once, when the next answer has been made but not sent.
  void InFlight(std::function<void(pb::PBSyncOutput&)> action) {
    server_.OnExchange([this, action](const pb::PBSyncInput&, pb::PBSyncOutput& output) {
      // Removed before the action runs, so an exchange that the action starts does not run it
      // again.
      server_.OnExchange(nullptr);
      action(output);
    });
  }

  fixture::LogCapture log_;
  FakeClock server_clock_;
  // Built from the clock above it and used by the device below it, so the order of these members
  // matters.
  standin::SyncServer server_{server_clock_};
  Device device_{server_, "c1"};
};

}  // namespace ovra::syncclient
