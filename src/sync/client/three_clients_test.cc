// Three devices edit the same few features at random while everything that can go wrong does. A
// seed fixes the whole run: other threads act only while the test's own waits for them.

#include <array>
#include <random>

#include "base/task/future.h"
#include "base/task/guarded.h"
#include "sync/client/batch_item.h"
#include "sync/client/client_test.h"
#include "sync/messages/filters.h"

namespace ovra::syncclient {
namespace {

using standin::Fault;

constexpr int kSeeds = 24;
constexpr int kSteps = 150;
constexpr size_t kFeatures = 8;
constexpr char kDeleted[] = "(deleted)";

class ThreeClients : public ClientTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    server_.OnExchange([this](const pb::PBSyncInput& input, pb::PBSyncOutput&) {
      NotePush(input);
      // Taking the action out leaves nullptr behind, so one exchange is held and the other
      // device's sync in Meanwhile() passes. The push is noted first, and so counts even if its
      // answer never arrives.
      if (const auto action = in_flight_.Exchange(nullptr)) action();
    });
    for (Device* device : devices_) {
      device->setup.BatchSize = Below(4);
      ASSERT_OK(device->Create());
      ASSERT_OK(device->client->db().CreateAttributeIndexForFieldName("job"));
    }
  }

  // The 20 rolls are weights: 0 to 7 edit, 8 and 9 sync to the end, and so on up to 18 and 19,
  // which reopen. A roll of 14 is the only one that stalls.
  void Step() {
    Device& device = AnyDevice();
    device.clock.Advance(Below(3) * 5ms);
    const size_t roll = Below(20);
    if (roll < 8) return Edit(device);
    if (roll < 10) return SyncToTheEnd(device);
    if (roll < 12) return SyncWhileEditing(device);
    if (roll < 14) return SyncWithFault(device);
    if (roll < 15) return SyncStalled(device);
    if (roll < 16) return SyncInBatch(device);
    if (roll < 18) return ChangeFilter(device);
    ReopenInMidPull(device);
  }

  void PushEverything() {
    for (Device* device : devices_) {
      // One sync may leave changes pending, hence the loop. A failed sync returns from the
      // function, so the loop cannot spin on an error.
      do {
        ASSERT_OK(device->client->TriggerSync({}));
      } while (device->client->HasPendingLocalChanges().value());
    }
  }

  // By client id: the latest note, or kDeleted, of each feature.
  using Changes = std::map<std::string, Notes>;
  Changes made_;
  task::Guarded<Changes> arrived_;

  Device second_{server_, "c2"};
  Device third_{server_, "c3"};
  const std::array<Device*, 3> devices_ = {&device_, &second_, &third_};

 private:
  // Every draw is made on the test's thread, and its place in the sequence matters: one draw more
  // or less changes what a seed replays. The bound must not be 0.
  size_t Below(size_t bound) { return random_() % bound; }
  Device& AnyDevice() { return *devices_[Below(devices_.size())]; }
  std::string AnyJob() { return std::string(1, "abc"[Below(3)]); }

  // A change sent again after a lost answer overwrites its entry with the same text, so retries do
  // not disturb the final comparison.
  void NotePush(const pb::PBSyncInput& input) {
    const model::CollectionPtr col = server_.Collection(kStand);
    const auto arrived = arrived_.Lock();
    for (const pb::PBSlimFeature& row : input.features()) {
      (*arrived)[input.clientid()][row.geometry().globalid()] =
          fixture::StoredValue(*col, row.values(), "note").AsText();
    }
    for (const std::string& id : input.deletes()) (*arrived)[input.clientid()][id] = kDeleted;
  }

  void Edit(Device& device) {
    const std::string id = Sprintf("f%d", Below(kFeatures));
    std::string& change = made_[device.setup.ClientId][id];
    // The draw comes first, so it happens whether or not the row exists. Only a row the device
    // holds is deleted, as made_ must name changes that can be pushed.
    if (Below(3) == 0 && device.Rows().contains(id)) {
      change = kDeleted;
      device.Delete(id);
    } else {
      // The counter is shared by the devices, so each note is unique and shows exactly which edit
      // arrived.
      change = Sprintf("edit %d", ++edits_);
      device.Save(id, change, AnyJob());
    }
  }

  // What goes on while `busy` waits for the server.
  void Meanwhile(Device& busy) {
    // Starting at 0, 1 or 2 gives three, two or one edits.
    for (size_t i = Below(3); i < 3; ++i) Edit(busy);
    if (Device& other = AnyDevice(); &other != &busy) {
      Edit(other);
      EXPECT_OK(other->SyncOnce({}));
    }
  }

  // Runs `sync` on another thread, and `action` on this one while the first answer is held back.
  Status WithAnswerHeld(const std::function<Status()>& sync, const std::function<void()>& action) {
    // Shared with the hook, since a sync that gives up can let this function return while the
    // server's thread is still leaving Wait().
    const auto held = std::make_shared<task::Event>();
    const auto released = std::make_shared<task::Event>();
    in_flight_.Store([held, released] {
      held->Set();
      released->Wait();
    });
    const auto syncing = task::Async(sync);
    // From here the server has noted the push but not answered. `sync` must reach the server, as
    // only the hook sets this event.
    held->Wait();
    action();
    released->Set();
    return syncing.Get();
  }

  // The context is copied, because the default argument is gone by the time the closure runs.
  static std::function<Status()> Once(Device& device, const Context& ctx = {}) {
    return [&device, ctx]() -> Status {
      RETURN_IF_ERROR(device->SyncOnce(ctx));
      return {};
    };
  }

  static void SyncToTheEnd(Device& device) { EXPECT_OK(device->TriggerSync({})); }

  void SyncWhileEditing(Device& device) {
    EXPECT_OK(WithAnswerHeld(Once(device), [&] { Meanwhile(device); }));
  }

  void SyncWithFault(Device& device) {
    const Fault kFaults[] = {Fault::Drop(), Fault::LoseAnswer(), Fault::CutShort(),
                             Fault::WithStatus(503)};
    server_.server().Inject(kFaults[Below(std::size(kFaults))].Once());
    EXPECT_FALSE(device->TriggerSync({}));
  }

  // Either the request arrives late, or its answer never does.
  void SyncStalled(Device& device) {
    if (Below(2) == 0) {
      server_.server().Inject(Fault::Stall().Once());
      const auto syncing = task::Async(Once(device));
      server_.server().AwaitStalled();
      Meanwhile(device);
      server_.server().ReleaseStalled();
      EXPECT_OK(syncing.Get());
      return;
    }
    const CancelContext ctx;
    task::Event gave_up;
    const auto sync = [&, once = Once(device, ctx)] {
      const Status status = once();
      gave_up.Set();
      return status;
    };
    EXPECT_FALSE(WithAnswerHeld(sync, [&] {
      Meanwhile(device);
      ctx.Cancel();
      // The cancelled sync has to end before WithAnswerHeld() lets the answer go; otherwise the
      // answer might win and the sync succeed.
      gave_up.Wait();
    }));
  }

  void SyncInBatch(Device& device) {
    const auto item = PrepareReadOnlySyncBatchItem(*device.client, "r").value();
    if (!item) return;
    pb::PBSyncBatchInput batch;
    *batch.add_items() = item->Proto();
    ASSERT_OK_AND_ASSIGN(const auto answers, server_.NewClient()->PerformSyncBatch({}, batch));
    Meanwhile(device);
    const bool overtaken = Below(2) == 0;
    if (overtaken) {
      ASSERT_OK(device->SyncOnce({}));
    }
    // Edits alone must not spoil the prepared item, but a sync that finished since must: when
    // `overtaken` is true, Apply() has to fail.
    EXPECT_NE(item->Apply(answers.items(0)).has_value(), overtaken);
  }

  // The first device keeps its empty filter.
  void ChangeFilter(Device& device) {
    // The end of the test widens only the other two, so a filter here would leave rows missing.
    if (&device == &device_) return;
    pb::PBAttributeQueryFilter alternative = syncmessages::StringFilter("job", AnyJob());
    if (Below(3) == 0) alternative.add_anyofval(alternative.stringval());
    const pb::PBSyncInputFilter filter = syncmessages::FilterOf(alternative);
    // Of four rolls, 0 adds, 1 calls SyncNewAttribute(), and 2 or 3 remove. The job is random, so
    // a removal may name an alternative the device never had and must still succeed.
    if (const size_t roll = Below(4); roll == 0) {
      EXPECT_OK(device->AddSyncFilters({}, filter));
    } else if (roll == 1) {
      EXPECT_OK(device->SyncNewAttribute({}, filter));
    } else {
      EXPECT_OK(device->RemoveSyncFilterAndRows(alternative));
    }
  }

  // The device stops between two pages, or before it could store an answer.
  void ReopenInMidPull(Device& device) {
    if (Below(2) == 0) {
      ASSERT_OK(device->SyncOnce({}));
      ChangeFilter(device);
    } else {
      static_cast<void>(WithAnswerHeld(Once(device), [&] { EXPECT_OK(device->db().Close()); }));
    }
    // The device reopens with a clock an hour behind times it has already used.
    device.clock.Set(device.clock.Now() - 1h);
    ASSERT_OK(device.Reopen());
  }

  std::mt19937 random_{static_cast<uint32_t>(GetParam())};
  int edits_ = 0;
  task::Guarded<std::function<void()>> in_flight_;
};

TEST_P(ThreeClients, NoChangeIsLostAndAllEndAlike) {
  for (int step = 0; step < kSteps && !HasFailure(); ++step) Step();
  ASSERT_FALSE(HasFailure());

  // Equality also shows that nothing was pushed that nobody did, such as a delete for a filter.
  PushEverything();
  EXPECT_EQ(arrived_.Load(), made_);

  // These two may lack rows their filters kept out. Without a filter and with the delimiter reset,
  // the next sync pulls from the start.
  for (Device* narrowed : {&second_, &third_}) {
    ASSERT_OK(narrowed->client->PutSyncFilter({}));
    ASSERT_OK(narrowed->client->ResetServerDelimiter());
  }
  for (Device* device : devices_) {
    ASSERT_OK(device->client->TriggerSync({}));
    EXPECT_EQ(device->Rows(), ServerRows()) << device->setup.ClientId;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThreeClients, ::testing::Range(0, kSeeds));

}  // namespace
}  // namespace ovra::syncclient
