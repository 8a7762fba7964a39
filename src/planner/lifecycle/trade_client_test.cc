#include "planner/lifecycle/trade_client.h"

#include <gmock/gmock.h>

#include <atomic>
#include <memory>

#include "base/cache/values.h"
#include "base/file/file.h"
#include "base/settings/settings.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "org/companies/registry.h"
#include "planner/account/user.h"
#include "planner/credentials/credentials.h"
#include "planner/lifecycle/lifecycle.h"
#include "planner/skogbrann/skogbrann.h"
#include "rireroro/controller/controller.h"
#include "rireroro/tradeclient/order_controller.h"
#include "rireroro/uploads/uploads.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/field_box/field_box_server.h"
#include "testing/planner/planner.h"
#include "testing/temp_dir/temp_dir.h"
#include "testing/timber_trade/timber_trade.h"
#include "testing/volume_report/volume_report.h"

namespace ovra::planner {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

constexpr char kUser[] = "ola@askdal.invalid";
constexpr char kPassword[] = "hemmelig & godt";

class TradeClientWiring : public ::testing::Test {
 protected:
  TradeClientWiring() {
    trade_.AddUser({.username = kUser,
                    .password = kPassword,
                    .phone = "91234567",
                    .roles = {"planneruser"},
                    .org_number = org_num_});
    // The organisation's endpoint is the stand-in, reached through the core's proxy.
    app_.PublishTradeEndpoint(org_num_, trade_.url());
  }

  // A login refreshes the older interface's token in the background, which must end before the
  // fixture does.
  void AwaitBackgroundRefreshes(size_t count) {
    log_.Await({"Retro token background refresh ok", "Unable to refresh retro token from web"},
               count);
  }
  std::vector<tradeendpoints::Credential> Stored() {
    return TradeCredentials(*app_.state()).value().GetPersistedCredentials();
  }
  pb::PBPlannerUser LoggedInUser() {
    pb::PBPlannerUser user;
    const ByteResult result = GetLoggedInUser(app_.env(), app_.state());
    EXPECT_EQ(result.Failure, "");
    EXPECT_OK(wire::Decode(result.Bytes, user));
    return user;
  }

  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  const std::string org_num_ = companies::Ulvmark().orgnum();
  standin::TimberTrade trade_{app_.app().clock()};
};

TEST_F(TradeClientWiring, ALoginGivesThePlannerItsClientAndEachSetUpMakesItAgain) {
  ConnectTradeClient(app_.planner());
  EXPECT_EQ(app_.state()->sdClient, nullptr);

  EXPECT_EQ(app_.state()->sdCtrl, nullptr);
  ASSERT_OK(LogInToTradeSystem(app_.planner(), kUser, kPassword));
  ASSERT_NE(app_.state()->sdClient, nullptr);
  ASSERT_NE(app_.state()->sdCtrl, nullptr);
  EXPECT_OK(app_.state()->sdCtrl->GetOrders());
  EXPECT_EQ(LoggedInUser().phonenumber(), "91234567");
  EXPECT_EQ(LoggedInUser().emailaddress(), kUser);
  EXPECT_EQ(trade_.LoginCount(), 1);
  // The role came from the older interface's token (a second request refreshes it in the
  // background).
  EXPECT_GE(trade_.http().RequestCount(standin::TimberTrade::kRetroTokenRoute), 1);
  ASSERT_THAT(Stored(), SizeIs(1));
  EXPECT_EQ(cache::IntFromCache(*app_.state()->cacheServer, "isContractor").value(), 0);

  // A set-up makes the client again from the stored login, whose stored token vouches for it.
  const auto first = app_.state()->sdClient;
  ConnectTradeClient(app_.planner());
  ASSERT_NE(app_.state()->sdClient, nullptr);
  EXPECT_NE(app_.state()->sdClient, first);
  EXPECT_EQ(PhoneNumber(app_.env(), app_.state()), "91234567");
  EXPECT_EQ(trade_.LoginCount(), 1);

  // Another organisation has no stored login: the client of the first one goes.
  app_.Update([](PlannerState& s) { s.orgNum = "100000099"; });
  ConnectTradeClient(app_.planner());
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  EXPECT_EQ(app_.state()->sdCtrl, nullptr);
  EXPECT_EQ(GetLoggedInUser(app_.env(), app_.state()).Failure,
            "sdclient not yet ready (missing auth)");
  AwaitBackgroundRefreshes(1);
  EXPECT_THAT(log_.Text(), Not(HasSubstr(kPassword)));
}

TEST_F(TradeClientWiring, ARefusedLoginLeavesNoClientAndNothingStored) {
  EXPECT_THAT(LogInToTradeSystem(app_.planner(), kUser, "feil"),
              FailsWith("kunne ikke logge inn. Sjekk at brukernavn og passord er gyldig"));
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  EXPECT_THAT(Stored(), IsEmpty());

  // A role that may not use the planner is refused after the trade system took the password.
  trade_.AddUser({.username = "admin@askdal.invalid",
                  .password = kPassword,
                  .roles = {"admin"},
                  .org_number = org_num_});
  EXPECT_THAT(LogInToTradeSystem(app_.planner(), "admin@askdal.invalid", kPassword),
              FailsWith("har ikke rett rolle i systemet"));
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  EXPECT_THAT(Stored(), IsEmpty());
  ConnectTradeClient(app_.planner());
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  AwaitBackgroundRefreshes(1);
}

// Only a refusal of the stored login itself forgets it: a mistyped new password tries another
// one, and a trade system that is down or out of reach at start-up has refused nothing.
TEST_F(TradeClientWiring, AStoredLoginOutlivesAnotherPasswordAndAnUnreachableTradeSystem) {
  ASSERT_OK(LogInToTradeSystem(app_.planner(), kUser, kPassword));
  AwaitBackgroundRefreshes(1);
  EXPECT_THAT(LogInToTradeSystem(app_.planner(), kUser, "feil"),
              FailsWith("kunne ikke logge inn. Sjekk at brukernavn og passord er gyldig"));
  ASSERT_THAT(Stored(), SizeIs(1));
  EXPECT_EQ(Stored()[0].Password, kPassword);

  for (const standin::Fault& fault :
       {standin::Fault::WithStatus(503, "{}"), standin::Fault::Drop()}) {
    ASSERT_OK(app_.state()->sdClient->RemoveCachedToken());
    trade_.http().Inject(fault.On(standin::TimberTrade::kLoginRoute));
    ConnectTradeClient(app_.planner());
    EXPECT_EQ(app_.state()->sdClient, nullptr);
    EXPECT_THAT(Stored(), SizeIs(1));
    trade_.http().ClearFaults();
    ConnectTradeClient(app_.planner());
    ASSERT_NE(app_.state()->sdClient, nullptr);
  }

  // The trade system refusing the stored password forgets it.
  ASSERT_OK(app_.state()->sdClient->RemoveCachedToken());
  trade_.SetPassword(kUser, "nytt");
  ConnectTradeClient(app_.planner());
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  EXPECT_THAT(Stored(), IsEmpty());
  AwaitBackgroundRefreshes(3);
}

TEST_F(TradeClientWiring, TheForestFireFormReachesTheTradeSystemThroughTheLoggedInClient) {
  app_.app().Open("UMSkogbrann", {{"_headId"}});
  // Purchase head ph-9 (order number 4711), served by so-1 with co-h harvesting and co-f
  // forwarding; the form of the order filed with the service order.
  const auto row = [](std::string_view id, int64_t item) {
    return Value(ValueMap{{"orderId", std::string(id)},
                          {"orderNum", item},
                          {"serviceItemNum", item},
                          {"orderStatusNum", 2}});
  };
  trade_.PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-9"}}, 4711,
                         ValueList{row("co-f", 2), row("co-h", 1)});
  for (const char* id : {"co-h", "co-f"}) {
    trade_.AddContractorOrder(
        {.id = id, .head_id = "ph-9", .service_order_id = "so-1", .order_num = 4711});
  }
  for (const auto& [id, team] : {std::pair{"co-h", "911"}, std::pair{"co-f", "922"}}) {
    trade_.PutOrder(id, ValueMap{{"sellerParty", ValueMap{{"orgNum", team}, {"name", "Lag"}}}});
  }
  trade_.AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-9"}, {"OrderNum", 4711}});
  trade_.AddFile({.order_id = "so-1",
                  .filename = "SKOGBRANNBEREDSKAP__4711__Lia__20250305.PDF",
                  .data = "%PDF-1"});

  EXPECT_EQ(
      SkogbrannExistingPdfNames_PBContractorAttachments(app_.env(), app_.state(), "ph-9").Failure,
      "sdclient not yet ready (missing auth)");
  ASSERT_OK(LogInToTradeSystem(app_.planner(), kUser, kPassword));
  const ByteResult names =
      SkogbrannExistingPdfNames_PBContractorAttachments(app_.env(), app_.state(), "ph-9");
  ASSERT_EQ(names.Failure, "");
  pb::PBContractorAttachments filed;
  ASSERT_OK(wire::Decode(names.Bytes, filed));
  ASSERT_EQ(filed.attachments_size(), 1);
  EXPECT_EQ(filed.attachments(0).filename(), "SKOGBRANNBEREDSKAP__4711__Lia__20250305.PDF");
  AwaitBackgroundRefreshes(1);
}

}  // namespace
}  // namespace ovra::planner

namespace ovra::planner {
namespace {

// The production queue that the planner's timber-order controller holds; null for none.
std::shared_ptr<uploads::ProductionUploads> QueueOf(const PlannerState& state) {
  const auto* orders = dynamic_cast<const controller::Controller*>(state.sdCtrl.get());
  return orders == nullptr ? nullptr
                           : std::dynamic_pointer_cast<uploads::ProductionUploads>(
                                 orders->fields().ProductionUploads);
}

// The machines' production files go out through the queue that comes with the trade client: raw
// files to the field-box data server at the maker's login address, end reports to the application
// configuration's volume-report service.
class ProductionQueueWiring : public TradeClientWiring {
 protected:
  ProductionQueueWiring() {
    boxes_.AddBox(12, "cpu-12");
    trade_.AddContractorOrder({.id = "co-1",
                               .order_num = 4711,
                               .locations = {{"g1", "Stikkvei"}},
                               .lines = {{.id = "l-a", .assortment_num = 10}}});
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->ForestVolume = reports_.url();
      state.appConfig = std::move(config);
    });
  }

  pb::PBAssortmentMatch RawFile() {
    pb::PBAssortmentMatch match;
    match.set_orgnum(org_num_);
    match.set_orderid("co-1");
    match.set_filename("run1.hpr");
    match.set_isharvester(true);
    match.set_ssid("box12");
    match.set_cpuid("cpu-12");
    match.set_boxnumber(12);
    match.set_gzippedrawdatafilepath(dir_.Write("run1.hpr.gz", "gzipped bytes"));
    pb::PBAssortmentVolume& volume = *match.add_volumestoreport();
    volume.set_assnum("10");
    volume.set_volume(12.5);
    volume.mutable_line()->set_id("l-a");
    volume.mutable_location()->set_id("g1");
    return match;
  }

  standin::FieldBoxServer boxes_;
  standin::VolumeReport reports_{trade_};
  const fixture::TempDir dir_;
  const ScopedSettings settings_{[this](Settings& s) {
    s.TimberTrade.BoxRootToken = standin::FieldBoxServer::kRootToken;
    s.Servers.Auth = boxes_.url();
  }};
};

TEST_F(ProductionQueueWiring, TheQueueComesAndGoesWithTheTradeClient) {
  ASSERT_OK(LogInToTradeSystem(app_.planner(), kUser, kPassword));
  const std::shared_ptr<uploads::ProductionUploads> queue = QueueOf(*app_.state());
  ASSERT_NE(queue, nullptr);
  // The core's logout finds it there.
  EXPECT_EQ(app_.app().env().uploadQueue->Load().lock(), queue);
  const pb::PBAssortmentMatch file = RawFile();
  ASSERT_OK(queue->Persist(file, false));

  // The queue's own driver takes it, on the core's clock.
  EXPECT_TRUE(Eventually([&] {
    app_.app().clock().Advance(uploads::kPassInterval);
    const Result<std::optional<pb::PBAssortmentMatch>> stored = queue->Get(org_num_, "co-1", true);
    return stored && *stored && (*stored)->uploadstate() == pb::S2_REPORT_OK__WAITING_FOR_VSYS;
  }));
  // Each change of state was told to the host before the next was stored.
  std::vector<pb::PBCallback> events;
  for (pb::PBCallback& event : app_.events().Take()) {
    if (event.has_fileuploadstate()) events.push_back(std::move(event));
  }
  ASSERT_THAT(boxes_.rows(), SizeIs(1));
  EXPECT_EQ(boxes_.rows().begin()->second.Get("meta").Get("orderNum").Number(), 4711);
  EXPECT_EQ(reports_.Reports().at(0).Get("orderId").AsText(), "co-1");
  EXPECT_FALSE(file::FileExists(file.gzippedrawdatafilepath()));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].fileuploadstate().message(), "run1.hpr: Laster opp rapport");

  // Another set-up stops it before anything else takes the store.
  ConnectTradeClient(app_.planner());
  EXPECT_TRUE(queue->Done().IsSet());
  const std::shared_ptr<uploads::ProductionUploads> next = QueueOf(*app_.state());
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, queue);
  EXPECT_FALSE(next->Done().IsSet());

  // Stopping the planner, as a logout does, stops it too.
  teardown(app_.env(), app_.state());
  EXPECT_TRUE(next->Done().IsSet());

  // An organisation without a trade client has no queue.
  ConnectTradeClient(app_.planner());
  ASSERT_NE(QueueOf(*app_.state()), nullptr);
  const auto last = QueueOf(*app_.state());
  app_.Update([](PlannerState& s) { s.orgNum = "100000099"; });
  ConnectTradeClient(app_.planner());
  EXPECT_TRUE(last->Done().IsSet());
  EXPECT_EQ(QueueOf(*app_.state()), nullptr);
  AwaitBackgroundRefreshes(1);
  EXPECT_THAT(log_.Text(), Not(HasSubstr("cpu-12")));
}

// The host may answer an upload event with a call that sets the trade client again (a logout, a
// change of organisation), on the queue's own thread: that stops the queue without waiting for
// itself, and lets go of it there, and the next queue takes the file over.
TEST_F(ProductionQueueWiring, AnUploadEventMaySetTheTradeClientAgainOnTheQueuesThread) {
  class Reacting final : public Callbacks {
   public:
    explicit Reacting(Planner& planner) : planner_(planner) {}
    void Message(std::string_view event) override {
      pb::PBCallback callback;
      if (!wire::Decode(event, callback) || !callback.has_fileuploadstate()) return;
      if (reacted_.exchange(true)) return;
      ConnectTradeClient(planner_);
      returned.Set();
    }
    task::Event returned;

   private:
    Planner& planner_;
    std::atomic<bool> reacted_{false};
  };
  const auto host = std::make_shared<Reacting>(app_.planner());
  app_.planner().SetCallbacks(host);
  ASSERT_OK(LogInToTradeSystem(app_.planner(), kUser, kPassword));
  std::weak_ptr<uploads::ProductionUploads> first = QueueOf(*app_.state());
  ASSERT_FALSE(first.expired());
  ASSERT_OK(first.lock()->Persist(RawFile(), false));

  EXPECT_TRUE(Eventually([&] {
    app_.app().clock().Advance(uploads::kPassInterval);
    return host->returned.IsSet();
  }));
  EXPECT_TRUE(Eventually([&] { return first.expired(); }));
  const std::shared_ptr<uploads::ProductionUploads> next = QueueOf(*app_.state());
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(Eventually([&] {
    app_.app().clock().Advance(uploads::kPassInterval);
    const Result<std::optional<pb::PBAssortmentMatch>> stored = next->Get(org_num_, "co-1", true);
    return stored && *stored && (*stored)->uploadstate() == pb::S2_REPORT_OK__WAITING_FOR_VSYS;
  }));
  EXPECT_THAT(reports_.Reports(), SizeIs(1));
  // Its driver works on the fixture's clock, which goes with the fixture; and the queue holds the
  // planner's events, which hold the state that holds the queue.
  next->Shutdown();
  app_.Update([](PlannerState& s) { s.sdCtrl = nullptr; });
  AwaitBackgroundRefreshes(1);
}

// The queue tells the host through the planner's events, which read the state that holds the
// queue: once stopped, a planner that goes takes its state and its queue with it.
TEST(TradeClientLifetime, AStoppedPlannerLeavesNeitherItsStateNorItsQueue) {
  const fixture::LogCapture log;
  auto app = std::make_unique<fixture::PlannerApp>();
  std::weak_ptr<const PlannerState> state;
  std::weak_ptr<uploads::ProductionUploads> queue;
  {
    standin::TimberTrade trade(app->app().clock());
    const std::string org_num = companies::Ulvmark().orgnum();
    trade.AddUser({.username = kUser,
                   .password = kPassword,
                   .phone = "91234567",
                   .roles = {"planneruser"},
                   .org_number = org_num});
    app->PublishTradeEndpoint(org_num, trade.url());
    ASSERT_OK(LogInToTradeSystem(app->planner(), kUser, kPassword));
    log.Await({"Retro token background refresh ok", "Unable to refresh retro token from web"});
    ASSERT_EQ(Stop(app->env(), app->state()), "");
    state = app->state();
    queue = QueueOf(*app->state());
    ASSERT_FALSE(queue.expired());
  }
  app.reset();
  EXPECT_TRUE(state.expired());
  EXPECT_TRUE(queue.expired());
}

}  // namespace
}  // namespace ovra::planner
