// What this module's tests share: a server, a registry on a clock of their own, and its callback.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/oqtime/fake_clock.h"
#include "base/task/guarded.h"
#include "sync/registry/sync_dbs.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/registry/registry.h"

namespace ovra::syncdbs {

using standin::Fault;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Key;
using ::testing::Not;
using ::testing::Pair;
using ::testing::SizeIs;

inline constexpr char kSingle[] = "POST /sync";
inline constexpr char kBatch[] = "POST /sync/batch";

// Notes each call as "started", "updated NAME", "finished", "failed" or "in sync".
class Listener final : public UpdateCallback {
 public:
  void SyncStarted() override { Note("started"); }
  void SyncFinished(const Status& outcome) override { Note(outcome ? "finished" : "failed"); }
  void EverythingInSync() override { Note("in sync"); }
  void SyncCollectionUpdated(const std::string& name, const TextList&, const TextList&) override {
    Note("updated " + name);
  }

  TextList Take() { return calls_.Exchange({}); }

  // Runs `action` inside the next such call.
  void Once(const std::string& call, std::function<void()> action) {
    actions_.Lock()->emplace(call, std::move(action));
  }

 private:
  void Note(const std::string& call) {
    calls_.Lock()->push_back(call);
    const auto action = actions_.Lock()->extract(call);
    if (action) action.mapped()();
  }

  task::Guarded<TextList> calls_;
  task::Guarded<std::map<std::string, std::function<void()>>> actions_;
};

class AllBut final : public ShouldSync {
 public:
  explicit AllBut(std::string name) : name_(std::move(name)) {}
  bool ColShouldBeSynced(std::string_view collection) const override { return collection != name_; }

 private:
  const std::string name_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void Define(const std::string& name) { server_.SetLayer(name, fixture::LayerWith({{"note"}})); }

  // Afterwards the logs of requests and of calls are empty.
  void AddAll(const TextList& names, uint32_t batch_size = 0) {
    for (const std::string& name : names) {
      Define(name);
      ASSERT_OK(dbs_->AddSyncDatabase({}, {.Collection = name, .BatchSize = batch_size}));
    }
    http().ClearRequests();
    listener_->Take();
  }

  // The collections of the exchanges since this was last asked.
  TextList TakeExchanges() {
    TextList names;
    for (const pb::PBSyncInput& input : server_.Inputs()) names.push_back(input.collection());
    http().ClearRequests();
    return names;
  }

  // Runs once, when the next answer has been made but not sent.
  void InFlight(std::function<void()> action) {
    server_.OnExchange([this, action](const pb::PBSyncInput&, pb::PBSyncOutput&) {
      server_.OnExchange(nullptr);
      action();
    });
  }

  standin::HttpServer& http() { return server_.server(); }
  std::string PathOf(const std::string& name) const { return dbs_->DbPathForCol(name).value(); }

  const fixture::LogCapture log_;
  FakeClock clock_;
  standin::SyncServer server_;
  const std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
  fixture::Registry dbs_{server_, [this](SyncDbsOptions& options) {
                           options.Callback = listener_;
                           options.clock = &clock_;
                         }};
};

}  // namespace ovra::syncdbs
