#include "planner/maintenance/maintenance.h"

#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "planner/credentials/credentials.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/collection/collection.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

size_t Count(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A local order store in memory, which records what is stored again.
struct Orders {
  LocalOrders Store() {
    return {
        .localPurchaseOrders = [this]() -> Result<PurchaseOrderSlims> {
          if (fail_list) return Errorf("store is locked");
          return summaries;
        },
        .getPurchaseOrderFromLocal =
            [this](std::string_view head) -> Result<purchaseorder::SDPurchaseOrder> {
          const auto found = orders.find(std::string(head));
          if (found == orders.end()) return Errorf("no order %v", head);
          return found->second;
        },
        .persistPurchaseOrderLocally =
            [this](const purchaseorder::SDPurchaseOrder& order) -> Status {
          stored.push_back(order);
          return {};
        },
        .EnvelopeIdForOrderNum =
            [](int64_t order_num) {
              return StringResult{.Success = order_num == 5 ? "env-5" : ""};
            },
    };
  }

  void Add(std::string head, std::optional<int64_t> order_num, std::string envelope = "") {
    summaries.push_back({.HeadID = head, .OrderNum = order_num});
    purchaseorder::SDPurchaseOrder order;
    order.SetHeadId(head);
    if (!envelope.empty()) order.AdditionalFields["verifiedContractEnvelopeKey"] = Value(envelope);
    orders[head] = order;
  }

  bool fail_list = false;
  PurchaseOrderSlims summaries;
  std::map<std::string, purchaseorder::SDPurchaseOrder> orders;
  std::vector<purchaseorder::SDPurchaseOrder> stored;
};

std::vector<std::string> Envelopes(const std::vector<purchaseorder::SDPurchaseOrder>& stored) {
  std::vector<std::string> envelopes;
  for (const auto& order : stored) {
    envelopes.push_back(order.AdditionalFields.contains("verifiedContractEnvelopeKey")
                            ? order.AdditionalFields.at("verifiedContractEnvelopeKey").AsText()
                            : "-");
  }
  return envelopes;
}

TEST(Migration, RunsEachStepOnceAndRenamesTheOrderListEveryTime) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "local_orders", "[]"));
  ASSERT_OK(cache::BytesToCache(store, "/tiles/1", "tile", "mapcache"));
  Orders orders;
  orders.Add("signed", 4, "env-4");
  orders.Add("numbered", 5);
  orders.Add("unnumbered", 0);
  orders.Add("missing", 6);
  orders.orders.erase("missing");

  Migration(app.env(), app.state(), orders.Store());
  // Three re-saves for the sign status, three for the envelope ids, in list order.
  EXPECT_THAT(Envelopes(orders.stored), ElementsAre("env-4", "-", "-", "env-4", "env-5", "-"));
  EXPECT_EQ(cache::BytesFromCache(store, "local_orders_100000010").value(), "[]");
  EXPECT_EQ(cache::BytesFromCache(store, "/tiles/1", "mapcache").value(), std::nullopt);
  for (const char* marker : {kSluttrapportFilterMarker, kSignStatusMarker, kEnvelopeIdMarker}) {
    EXPECT_EQ(cache::IntFromCache(store, marker).value(), 1) << marker;
  }
  EXPECT_THAT(log.Text(),
              HasSubstr("WARN 722migration: Unable to get local PO for headID missing"));
  EXPECT_THAT(log.Text(),
              HasSubstr("INFO 722migration: Order numbered has no envelope, setting env-5"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG 722migration: Not setting EnvelopeID for unnumbered"));

  orders.stored.clear();
  Migration(app.env(), app.state(), orders.Store());
  EXPECT_THAT(orders.stored, IsEmpty());
  EXPECT_EQ(cache::BytesFromCache(store, "local_orders_100000010").value(), "[]");
  EXPECT_EQ(Count(log.Text(), "INFO Cache migration from local_orders to local_orders_100000010"),
            2);
}

TEST(Migration, AMarkerThatHoldsZeroCountsAsSetAndAFailedReadStillWritesTheMarker) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::IntToCache(store, kSignStatusMarker, 0));
  Orders orders;
  orders.Add("a", 5);
  orders.fail_list = true;
  Migration(app.env(), app.state(), orders.Store());
  EXPECT_THAT(orders.stored, IsEmpty());
  EXPECT_EQ(cache::IntFromCache(store, kSignStatusMarker).value(), 0);
  EXPECT_EQ(cache::IntFromCache(store, kEnvelopeIdMarker).value(), 1);
  EXPECT_THAT(log.Text(),
              HasSubstr("ERROR 722migration: Unable to fetch local POs: store is locked"));
  EXPECT_THAT(
      log.Text(),
      HasSubstr("INFO Cache migration from local_orders to local_orders_100000010 result: '"));
}

// Before an organisation is chosen the list has no key of its own to go to: moved to
// "local_orders_", no organisation would ever find it again.
TEST(Migration, LeavesTheOrderListWhereItIsUntilAnOrganisationIsChosen) {
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "local_orders", R"([{"headId":"h1"}])"));
  const std::string org_num = app.state()->orgNum;
  app.Update([](PlannerState& state) { state.orgNum.clear(); });
  Migration(app.env(), app.state(), Orders().Store());
  EXPECT_EQ(cache::BytesFromCache(store, "local_orders_").value(), std::nullopt);

  app.Update([&](PlannerState& state) { state.orgNum = org_num; });
  Migration(app.env(), app.state(), Orders().Store());
  EXPECT_EQ(cache::BytesFromCache(store, "local_orders_" + org_num).value(),
            R"([{"headId":"h1"}])");
}

TEST(EndReportFilters, FollowEveryJobOfTheFirstJobCollection) {
  fixture::PlannerApp app;
  app.app().Open("UMRAravadaded");
  app.app().Put("UMRAravadaded", "job-1");
  app.app().Put("UMRAravadaded", "job-2");
  app.app().servers().PublishLayer("UMSluttrapportPlanting");
  app.app().servers().sync().Put("UMSluttrapportPlanting", "job-1", {{"workStatus", "Started"}});
  app.app().servers().sync().Put("UMSluttrapportPlanting", "job-3", {{"workStatus", "Started"}});
  app.app().Open("UMSluttrapportPlanting");
  auto config = std::make_shared<pb::Config>();
  for (const char* name : {"UMRAravadaded", "UMOther"}) {
    pb::ConfigSyncCollection* jobs = config->mutable_sync()->add_collections();
    jobs->set_name(name);
    jobs->set_appfeature("Skogkultur");
  }
  app.Update([&](PlannerState& state) { state.orgConfig = config; });

  maintainSyncDbFiltersForActiveSkogkulturJobs(app.env(), app.state(), "SluttrapportPlanting",
                                               "_globalId");
  EXPECT_EQ(app.app().Stored("UMSluttrapportPlanting", "job-1", "workStatus"), Value("Started"));
  const pb::PBSyncInputFilter filter =
      app.state()->syncDbs->GetSyncDb("UMSluttrapportPlanting").value()->GetSyncFilter().value();
  std::vector<std::string> followed;
  for (const auto& alternative : filter.attributequeryfilter()) {
    followed.push_back(alternative.key() + "=" + alternative.stringval());
  }
  EXPECT_THAT(followed, ::testing::IsSupersetOf({"_globalId=job-1", "_globalId=job-2"}));
  EXPECT_THAT(followed, Not(::testing::Contains("_globalId=job-3")));
}

TEST(Credentials, AreAllForgotten) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "oq_auth_token", "sealed"));
  const auto credentials = TradeCredentials(*app.state()).value();
  ASSERT_OK(credentials.PersistCredential({"ola", "hemmelig", "100000010"}));
  ASSERT_OK(credentials.PersistCredential({"kari", "hemmelig", "100000000"}));

  removeCredentials(app.env(), app.state());
  EXPECT_THAT(credentials.GetPersistedCredentials(), IsEmpty());
  EXPECT_EQ(cache::BytesFromCache(store, "oq_auth_token").value(), std::nullopt);
  EXPECT_THAT(log.Text(), Not(HasSubstr("hemmelig")));
}

TEST(VsysCache, DropsTheOrganisationsEntries) {
  fixture::PlannerApp app;
  proxy::CacheServer& store = *app.state()->cacheServer;
  ASSERT_OK(cache::BytesToCache(store, "/a", "1", "100000010"));
  ASSERT_OK(cache::BytesToCache(store, "/b", "2", "100000010"));
  ASSERT_OK(cache::BytesToCache(store, "/c", "3", "100000000"));
  EXPECT_EQ(ClearVsysCache(app.env(), app.state()).Success, 2);
  EXPECT_EQ(cache::BytesFromCache(store, "/c", "100000000").value(), "3");
}

TEST(ProductionPlace, AsksTheSyncServerOnce) {
  fixture::PlannerApp app;
  app.app().servers().PublishLayer("UMPEUDRPolygon");
  EXPECT_THAT(ProductionPlaceAsGeoJSON(app.env(), app.state(), "head-1"),
              FailsWith("unable to get simplified EUDR polygon for head-1"));
  const auto inputs = app.app().servers().sync().Inputs();
  ASSERT_FALSE(inputs.empty());
  EXPECT_EQ(inputs.back().collection(), "UMPEUDRPolygon");
  EXPECT_EQ(inputs.back().filter().attributequeryfilter(0).operator_(), "==");
  EXPECT_EQ(inputs.back().filter().attributequeryfilter(0).stringval(), "head-1");

  pb::PBSlimFeature feature;
  feature.mutable_geometry()->set_geom(R"({"type": "Polygon"})");
  app.app().servers().sync().OnExchange(
      [&](const pb::PBSyncInput&, pb::PBSyncOutput& output) { *output.add_features() = feature; });
  EXPECT_EQ(ProductionPlaceAsGeoJSON(app.env(), app.state(), "head-1").value(),
            R"({"type": "Polygon"})");
}

TEST(OrderIds, AreStampedOnlyForAnActivatedOrder) {
  const fixture::LogCapture log;
  fixture::PlannerApp app;
  auto trade = std::make_shared<standin::InMemoryPlannerClient>();
  trade->PutBundle(
      "head-1",
      {.ContractorOrderID = "co-1", .ServiceOrderID = "so-1", .PurchaseOrderHeadId = "head-1"});
  app.Update([&](PlannerState& state) { state.sdClient = trade; });
  Orders orders;
  orders.Add("head-1", 7);
  const model::CollectionPtr col =
      fixture::CollectionWith({{"_headId"}, {"_orderId"}, {"_serviceOrderId"}}, "UMPPlantingGeom");
  const auto stamped = [&](std::optional<int64_t> status) {
    orders.orders["head-1"].Head.HeadStatusNum = status;
    pb::PBSlimFeature feature;
    *feature.mutable_values() = fixture::ValuesOf(*col, {{"_headId", "head-1"}});
    setServiceAndContractorOrderIDs(app.env(), app.state(), orders.Store(), *col, feature);
    return fixture::StoredValue(*col, feature.values(), "_serviceOrderId");
  };
  EXPECT_TRUE(stamped(1).IsNull());
  EXPECT_EQ(trade->Calls("OrderNumBundleByHeadID"), 0);
  EXPECT_EQ(stamped(2), Value("so-1"));
  EXPECT_THAT(log.Text(), HasSubstr("Updated ids for feature in UMPPlantingGeom: ["));

  pb::PBSlimFeature unknown;
  *unknown.mutable_values() = fixture::ValuesOf(*col, {{"_headId", "head-9"}});
  setServiceAndContractorOrderIDs(app.env(), app.state(), orders.Store(), *col, unknown);
  EXPECT_THAT(log.Text(),
              HasSubstr("INFO Unable to get purchase order for head-9: no order head-9"));
}

TEST(TradeReads, NeedATradeClient) {
  fixture::PlannerApp app;
  EXPECT_THAT(GetRetroSupplyPoints(app.env(), app.state(), "", "order-1"),
              FailsWith("sdclient not yet ready (missing auth)"));
  EXPECT_EQ(PanicIssue(app.env(), app.state()).value(), std::string(1, '\0'));
}

}  // namespace
}  // namespace ovra::planner
