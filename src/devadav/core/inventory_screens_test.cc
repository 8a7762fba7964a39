// The plant inventory as the host reaches it: screens through ViewModel, buttons through
// PerformAction, over the filled screen table and the sync stand-in.
#include <limits>
#include <map>
#include <random>
#include <thread>

#include <gmock/gmock.h>

#include "base/text/encoding.h"
#include "base/value/json.h"
#include "devadav/actions/dispatcher.h"
#include "devadav/core/screen_entries.h"
#include "devadav/screens/view_model.h"
#include "schema/routes/routes.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::appcore {
namespace {

using fixture::kJobId;
using fixture::kStandId;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kPlaces[] = "UMInventoryPlace";
constexpr char kProducts[] = "UMInventoryProduct";
constexpr char kTransactions[] = "UMInventoryTransaction";
constexpr char kDoneWork[] = "UMDoneWork";

class InventoryScreens : public ::testing::Test {
 protected:
  InventoryScreens() {
    app.AddJob();
    app.Open(
        kDoneWork,
        {{"plant_type_description_1"}, {"_plantTypeIdentifier_1"}, {"QuantityPlants1_Decimal1"}});
    app.Put(kDoneWork, kStandId,
            {{"_parentGlobalId", kJobId},
             {"plant_type_description_1", "Gran (Picea abies) 2/1"},
             {"_plantTypeIdentifier_1", "GR"},
             {"QuantityPlants1_Decimal1", "500"}});
    app.Put(kPlaces, "place-1", {{"name", "Sentrallager"}});
    app.Put(kPlaces, "place-2", {{"name", "Skoglager"}});
    EXPECT_OK(app.Open(kProducts, {{"productDetails"}})
                  ->db()
                  .CreateAttributeIndexForFieldName("_inventoryPlaceGlobalId"));
    for (const auto& [id, plants] :
         {std::pair{"prod-1", 1000}, {"prod-2", 100}, {"prod-3", 10}, {"prod-4", 10}}) {
      app.Put(kProducts, id,
              {{"_inventoryPlaceGlobalId", "place-1"},
               {"productName", "Gran"},
               {"productDetails", id},
               {"numPlants", plants}});
    }
    app.Open(kTransactions, {{"_geomGlobalId"},
                             {"_inventoryPlaceGlobalId"},
                             {"_inventoryProductGlobalId"},
                             {"_plantTypeIdentifier"},
                             {"_userUuid"},
                             {"_workTeamOrgNum"},
                             {"bestand_str"},
                             {"productName"},
                             {"quantity", "Integer"},
                             {"transactionType"},
                             {"who"}});
  }

  Result<vm::PBViewModel> View(const vm::PBDestinationDetails& details) {
    const results::PBByteResult result =
        screens::ViewModel(app, table, routes::CreateDestinationRoute(details), "");
    if (!result.Failure.empty()) return Errorf("%v", result.Failure);
    vm::PBViewModel screen;
    if (!screen.ParseFromString(result.Bytes)) return Errorf("not a view model");
    return screen;
  }
  Result<vm::PBViewModel> View(std::string_view name) {
    vm::PBDestinationDetails details;
    details.set_viewmodelname(std::string(name));
    return View(details);
  }
  Result<vm::PBInventory2WithdrawStandViewModel> Stand() {
    vm::PBDestinationDetails details;
    details.set_viewmodelname("inventoryWithdrawStandProto");
    auto& stand = *details.mutable_inventorywithdrawstanddestinationdetails();
    stand.set_planttypeidentifier("GR");
    stand.set_geomglobalid(kStandId);
    ASSIGN_OR_RETURN(auto screen, View(details));
    return screen.inventorywithdrawstand();
  }
  Result<vm::PBInventory3WithdrawAllViewModel> All() {
    vm::PBDestinationDetails details;
    details.set_viewmodelname("inventoryWithdrawAllProto");
    details.mutable_inventorywithdrawalldestinationdetails()->set_planttypeidentifier("GR");
    ASSIGN_OR_RETURN(auto screen, View(details));
    return screen.inventorywithdrawall();
  }

  Status Act(const pb::PBAction& action, std::string_view argument = "") {
    return appactions::PerformAction(app, table, action.arguments(), argument);
  }
  Status Choose(vm::PBTransactionTypeEnum type) {
    vm::PBActionType action;
    action.mutable_selectwithdraworreturn()->set_transactiontype(type);
    return appactions::PerformAction(app, table, routes::CreateActionArg(action), "");
  }
  Status Enqueue(std::string product, int64_t quantity, std::string plant_type = "GR") {
    vm::PBActionType action;
    auto& transaction = *action.mutable_enqueuetransaction();
    transaction.set_inventoryplaceglobalid("place-1");
    transaction.set_inventoryproductglobalid(std::move(product));
    transaction.set_planttypeidentifier(std::move(plant_type));
    transaction.set_geomglobalid(kStandId);
    transaction.set_parentglobalid(kJobId);
    transaction.set_quantity(quantity);
    transaction.set_transactiontype(vm::WITHDRAW);
    transaction.set_productnamedebugonly("Gran");
    return appactions::PerformAction(app, table, routes::CreateActionArg(action), "");
  }

  // Stored by someone else, on the server only.
  void StoredElsewhere(std::string id, std::string_view type, int64_t quantity) {
    app.servers().sync().Put(kTransactions, id,
                             {{"_parentGlobalId", kJobId},
                              {"_geomGlobalId", kStandId},
                              {"_plantTypeIdentifier", "GR"},
                              {"_inventoryProductGlobalId", "prod-1"},
                              {"transactionType", type},
                              {"quantity", quantity}});
  }
  std::string Badge() {
    auto totals = View("inventoryTotalsProto");
    if (!totals) return totals.error().text();
    const auto& sections = totals->inventorytotals().sections();
    if (sections.empty() || sections[0].rows().empty()) return "no rows";
    const auto& badge = sections[0].rows(0).countbadge();
    return Sprint(badge.text(), " ", pb::PBStatus_Name(badge.status()));
  }
  int64_t Stock(std::string_view product) {
    return static_cast<int64_t>(
        app.Stored(kProducts, product, "numPlants").Number().value_or(-999));
  }
  size_t StoredCount() {
    return app.snapshot().GetSyncDb(kTransactions).value()->db().GetGeometryCount().value();
  }
  std::vector<std::string> Queued() {
    std::vector<std::string> queued;
    for (const auto& transaction : app.env().transactionQueue.Queued()) {
      queued.push_back(Sprint(transaction.inventoryproductglobalid(), "=", transaction.quantity()));
    }
    return queued;
  }
  void FailInsertsAfter(int stored) { app.FailInsertsAfter(kTransactions, stored); }

  fixture::App app{{.user = fixture::kContractor}};
  const rendering::ScreenTable table = FilledScreenTable();
};

TEST_F(InventoryScreens, TotalsSyncFirstUnlessALocalChangeAsksThemNotTo) {
  StoredElsewhere("t1", "Uttak", 300);
  StoredElsewhere("t2", "Tilbakeføring", 50);
  EXPECT_EQ(Badge(), "250/500 PB_STATUS_CAUTION");
  ASSERT_OK_AND_ASSIGN(auto totals, View("inventoryTotalsProto"));
  EXPECT_EQ(totals.name(), "inventoryTotalsProto");
  EXPECT_EQ(totals.title(), "Plantelager");
  EXPECT_TRUE(totals.inventorytotals().sections(0).isdisabled());  // Nothing chosen yet.

  // Choosing asks the host to refresh from what is here.
  ASSERT_OK(Choose(vm::WITHDRAW));
  StoredElsewhere("t3", "Uttak", 300);
  {
    const fixture::LogCapture log;
    ASSERT_OK_AND_ASSIGN(totals, View("inventoryTotalsProto"));
    EXPECT_THAT(log.Text(), HasSubstr("Skipping inventory totals pre-sync (local refresh)"));
    const auto& section = totals.inventorytotals().sections(0);
    EXPECT_EQ(section.rows(0).countbadge().text(), "250/500");
    EXPECT_FALSE(section.isdisabled());
    EXPECT_TRUE(section.withdrawallbutton().disabled());  // The job has transactions of the type.
  }
  EXPECT_EQ(Badge(), "550/500 PB_STATUS_SUCCESS");  // Only that one was skipped.

  // Without coverage the screen says so, and the queue is dropped all the same.
  ASSERT_OK(Enqueue("prod-1", 5));
  app.servers().sync().FailExchanges(kProducts, 503);
  const auto uncovered = View("inventoryTotalsProto");
  ASSERT_FALSE(uncovered.has_value());
  EXPECT_THAT(uncovered.error().text(), StartsWith("Sjekk dekning. "));
  EXPECT_THAT(Queued(), IsEmpty());
  app.servers().sync().FailExchanges(kProducts, std::nullopt);

  app.env().currentJob.Clear();
  EXPECT_THAT(View("inventoryTotalsProto"), FailsWith("current order not set"));
}

// The field forms write decimal texts with a comma as often as with a point.
TEST_F(InventoryScreens, PlannedPlantsWithADecimalComma) {
  for (const auto& [planned, badge] : {std::pair{"1499,5", "0/1500 PB_STATUS_NEUTRAL"},
                                       {"-0,4", "no rows"},
                                       {"12,5,1", "no rows"}}) {
    app.Put(kDoneWork, kStandId,
            {{"_parentGlobalId", kJobId},
             {"plant_type_description_1", "Gran (Picea abies) 2/1"},
             {"_plantTypeIdentifier_1", "GR"},
             {"QuantityPlants1_Decimal1", planned}});
    EXPECT_EQ(Badge(), badge) << planned;
  }
}

TEST_F(InventoryScreens, TheStandScreenQueuesAndConfirmStoresWithTheStock) {
  EXPECT_THAT(Stand(), FailsWith("no transaction type selected"));
  ASSERT_OK(Choose(vm::WITHDRAW));
  ASSERT_OK_AND_ASSIGN(auto stand, Stand());
  EXPECT_EQ(stand.locationid(), "place-1");
  EXPECT_EQ(stand.totalplanned(), 500);
  ASSERT_EQ(stand.potentialwithdraw_size(), 4);

  // Up queues what is planned; a typed number replaces it; another plant type starts again.
  ASSERT_OK(Act(stand.potentialwithdraw(0).increasebutton().intent().action()));
  EXPECT_THAT(Queued(), ElementsAre("prod-1=500"));
  ASSERT_OK_AND_ASSIGN(stand, Stand());
  EXPECT_EQ(stand.potentialwithdraw(0).withdrawinputfield().currentvalue(), 500);
  EXPECT_TRUE(stand.potentialwithdraw(1).increasebutton().disabled());  // Nothing left to plan.
  ASSERT_OK(Act(stand.potentialwithdraw(0).withdrawinputfield().enqueuetransaction(), "400"));
  ASSERT_OK(Act(stand.potentialwithdraw(1).withdrawinputfield().enqueuetransaction(), "60"));
  EXPECT_THAT(Queued(), ElementsAre("prod-1=400", "prod-2=60"));
  ASSERT_OK(Enqueue("prod-3", 1, "FU"));
  EXPECT_THAT(Queued(), ElementsAre("prod-3=1"));
  ASSERT_OK(Enqueue("prod-3", 0, "FU"));
  EXPECT_THAT(Queued(), IsEmpty());

  ASSERT_OK(Enqueue("prod-1", 400));
  ASSERT_OK(Enqueue("prod-2", 60));
  ASSERT_OK_AND_ASSIGN(stand, Stand());
  EXPECT_EQ(stand.enqueuedcountbadge().text(), "For uttak: 460 (Totalt 40 mindre enn planlagt)");
  ASSERT_OK(Act(stand.confirmbutton().intent().action()));
  EXPECT_THAT(Queued(), IsEmpty());
  EXPECT_EQ(Stock("prod-1"), 600);
  EXPECT_EQ(Stock("prod-2"), 40);
  ASSERT_OK(app.snapshot().GetSyncDb(kTransactions).value()->TriggerSync({}));
  ASSERT_OK(app.snapshot().GetSyncDb(kProducts).value()->TriggerSync({}));
  EXPECT_EQ(app.servers().sync().Rows(kTransactions).size(), 2);
  const auto products = app.servers().sync().Rows(kProducts);
  const auto col = app.servers().sync().Collection(kProducts);
  EXPECT_EQ(fixture::StoredValue(*col, products.at("prod-1").values(), "numPlants").Number(), 600);

  ASSERT_OK_AND_ASSIGN(stand, Stand());
  EXPECT_EQ(stand.alreadywithdrawncountbadge().text(), "460/500");
  ASSERT_EQ(stand.alreadywithdrawn_size(), 2);
  EXPECT_THAT(stand.alreadywithdrawn(0).title(), HasSubstr("tok ut"));
  EXPECT_EQ(Badge(), "460/500 PB_STATUS_CAUTION");
}

// A withdrawal for no stand would leave the store's stock and count on no stand's badge.
TEST_F(InventoryScreens, AStandScreenWithoutAStandIsRefused) {
  ASSERT_OK(Choose(vm::WITHDRAW));
  vm::PBDestinationDetails details;
  details.set_viewmodelname("inventoryWithdrawStandProto");
  details.mutable_inventorywithdrawstanddestinationdetails()->set_planttypeidentifier("GR");
  const auto stand = View(details);
  EXPECT_THAT(stand, FailsWith("Skjermbildet mangler bestand"));
  if (stand) {
    ASSERT_OK(Act(
        stand->inventorywithdrawstand().potentialwithdraw(0).increasebutton().intent().action()));
    ASSERT_OK(Act(stand->inventorywithdrawstand().confirmbutton().intent().action()));
  }
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(Stock("prod-1"), 1000);
  EXPECT_EQ(Badge(), "0/500 PB_STATUS_NEUTRAL");
}

TEST_F(InventoryScreens, ASaveFailingAtItsThirdInsertKeepsTheRestQueued) {
  for (const char* product : {"prod-1", "prod-2", "prod-3", "prod-4"}) {
    ASSERT_OK(Enqueue(product, 2));
  }
  FailInsertsAfter(2);
  vm::PBActionType confirm;
  confirm.mutable_submitwithdrawqueue();
  EXPECT_THAT(appactions::PerformAction(app, table, routes::CreateActionArg(confirm), ""),
              FailsWith("unable to save transaction Gran (2)"));
  EXPECT_EQ(StoredCount(), 2);
  EXPECT_EQ(Stock("prod-1"), 998);
  EXPECT_EQ(Stock("prod-2"), 98);
  EXPECT_EQ(Stock("prod-3"), 10);
  EXPECT_EQ(Stock("prod-4"), 10);
  EXPECT_THAT(Queued(), ElementsAre("prod-3=2", "prod-4=2"));
}

// The stock can only follow a withdrawal or a return: a transaction of neither is not stored.
TEST_F(InventoryScreens, ATransactionOfNoKnownTypeIsRefused) {
  for (const int type : {0, 7}) {  // UNKNOWN, and a type that no screen offers.
    vm::PBActionType enqueue;
    auto& transaction = *enqueue.mutable_enqueuetransaction();
    transaction.set_inventoryplaceglobalid("place-1");
    transaction.set_inventoryproductglobalid("prod-1");
    transaction.set_planttypeidentifier("GR");
    transaction.set_geomglobalid(kStandId);
    transaction.set_parentglobalid(kJobId);
    transaction.set_quantity(5);
    transaction.set_transactiontype(static_cast<vm::PBTransactionTypeEnum>(type));
    transaction.set_productnamedebugonly("Gran");
    vm::PBActionType submit;
    *submit.mutable_submittransactions()->add_transactions() = transaction;
    EXPECT_FALSE(
        appactions::PerformAction(app, table, routes::CreateActionArg(submit), "").has_value())
        << type;
    ASSERT_OK(appactions::PerformAction(app, table, routes::CreateActionArg(enqueue), ""));
    vm::PBActionType confirm;
    confirm.mutable_submitwithdrawqueue();
    EXPECT_THAT(appactions::PerformAction(app, table, routes::CreateActionArg(confirm), ""),
                FailsWith("unable to save transaction Gran (5)"))
        << type;
    EXPECT_EQ(StoredCount(), 0) << type;
    EXPECT_EQ(Stock("prod-1"), 1000) << type;
    app.env().transactionQueue.ClearQueue();
  }
}

TEST_F(InventoryScreens, ThePlaceSelectorAndADeletedStore) {
  app.env().SelectedWithdrawAllProductID.Store("prod-1");
  ASSERT_OK_AND_ASSIGN(const auto selector, View("inventoryPlaceSelectorProto"));
  EXPECT_EQ(selector.title(), "Velg plantelager");
  const auto& rows = selector.placeselectorviewmodel().rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].subtitle(), "");
  EXPECT_EQ(rows[1].subtitle(), "Ingen produkter tilgjengelig på dette lageret");
  EXPECT_EQ(app.env().SelectedWithdrawAllProductID.Load(), "");

  ASSERT_OK(Choose(vm::WITHDRAW));
  ASSERT_OK(Act(rows[1].selectbutton().intent().action()));
  ASSERT_OK_AND_ASSIGN(auto stand, Stand());
  EXPECT_EQ(stand.locationname(), "Skoglager");
  EXPECT_THAT(stand.potentialwithdraw(), IsEmpty());

  app.servers().sync().Delete(kPlaces, "place-2");
  ASSERT_OK(app.snapshot().GetSyncDb(kPlaces).value()->TriggerSync({}));
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(stand, Stand());
  EXPECT_EQ(stand.locationid(), "place-1");
  EXPECT_THAT(log.Text(), HasSubstr("no longer exists"));
}

TEST_F(InventoryScreens, WithdrawAllStoresOneWithdrawalPerStandOnce) {
  ASSERT_OK_AND_ASSIGN(auto all, All());
  EXPECT_TRUE(all.confirm().disabled());
  ASSERT_EQ(all.withdrawallrows_size(), 4);
  EXPECT_TRUE(all.withdrawallrows(1).isdisabled());  // 100 of 500.
  ASSERT_OK(Act(all.withdrawallrows(0).onselectrow().action()));
  ASSERT_OK_AND_ASSIGN(all, All());
  EXPECT_TRUE(all.withdrawallrows(0).isselected());
  ASSERT_FALSE(all.confirm().disabled());
  ASSERT_OK(Act(all.confirm().intent().action()));
  EXPECT_EQ(StoredCount(), 1);
  EXPECT_EQ(Stock("prod-1"), 500);
  EXPECT_EQ(Badge(), "500/500 PB_STATUS_SUCCESS");

  EXPECT_THAT(All(), FailsWith("transaction exist for this plant type and this job"));
  EXPECT_THAT(Act(all.confirm().intent().action()),
              FailsWith("transaction exist for this plant type and this job"));
  EXPECT_EQ(StoredCount(), 1);
}

TEST_F(InventoryScreens, ACompletedJobIsReadOnly) {
  ASSERT_OK(Choose(vm::WITHDRAW));
  app.Put("UMSluttrapport", "job-1_UMPPlantingGeom", {{"workStatus", "Completed"}});
  app.clock().Advance(std::chrono::seconds(1));
  ASSERT_OK_AND_ASSIGN(const auto totals, View("inventoryTotalsProto"));
  EXPECT_FALSE(totals.inventorytotals().has_withdraworreturnselector());
  const auto& section = totals.inventorytotals().sections(0);
  EXPECT_FALSE(section.has_withdrawallbutton());
  EXPECT_FALSE(section.rows(0).has_onrowselect());

  ASSERT_OK_AND_ASSIGN(const auto stand, Stand());
  EXPECT_THAT(stand.potentialwithdraw(), IsEmpty());
  EXPECT_TRUE(stand.confirmbutton().disabled());
  EXPECT_TRUE(stand.changeplace().disabled());
  ASSERT_OK_AND_ASSIGN(const auto all, All());
  EXPECT_TRUE(all.confirm().disabled());
  for (const auto& row : all.withdrawallrows()) {
    EXPECT_TRUE(row.isdisabled());
    EXPECT_FALSE(row.has_onselectrow());
  }
}

TEST_F(InventoryScreens, BothGridsOfAStoreWithCountsMinus100And30) {
  constexpr char kChanges[] = "UMPlantelagerTelling";
  app.Put(fixture::kJobs, kJobId, {{"_plantelagerGlobalId", "store"}});
  app.Put("UMPlantelager", "store", {}, fixture::kStandCorner);
  app.Open("UMPlantelagerPlanter", {{"tree_kind"}, {"proveniens"}, {"plant_type"}});
  app.Put("UMPlantelagerPlanter", "spruce",
          {{"_locationGlobalId", "store"}, {"tree_kind", "Gran"}, {"plant_type", "M95"}});
  app.Open(kChanges, {{"delta", "Integer"}, {"_modifiedByName"}});
  for (const auto& [id, count] : {std::pair{"a", -100}, {"b", 30}}) {
    app.Put(kChanges, id,
            {{"_plantsGlobalId", "spruce"}, {"delta", count}, {"_created_Date", count + 200.0}});
  }
  const auto route = [](std::string global_id) {
    return appdoc::Route{.Destination = appdoc::Destination{.TargetType = "advancedGrid",
                                                            .Collection = fixture::kJobs,
                                                            .GlobalID = std::move(global_id)}};
  };
  const auto page = [](const results::PBByteResult& result) {
    EXPECT_EQ(result.Failure, "");
    return ParseJson<Value>(result.Bytes).value_or(Value()).AsMap();
  };

  const ValueMap store = page(table.advancedGridViewModelPlantStorage(app, route(kJobId)));
  EXPECT_EQ(store.at("name"), "plantStorage");
  const ValueList items = store.at("advancedGrid").AsMap().at("items").AsList();
  ASSERT_EQ(items.size(), 3);  // What the stand needs, the header and the type.
  EXPECT_EQ(items[0].AsMap().at("weight").Number(), 2);
  EXPECT_EQ(items[1].AsMap().at("sectionHeader").AsMap().at("title"), "Velg plante");
  const ValueMap card = items[2].AsMap().at("clickableCard").AsMap();
  EXPECT_EQ(card.at("subTitle"), "70 planter tatt ut");
  EXPECT_EQ(store.at("rootIntents").AsMap().at("intents").AsList().size(), 2);

  const ValueMap count =
      page(table.advancedGridViewModelPlantStorageCount(app, route("job-1/spruce")));
  EXPECT_EQ(count.at("title"), "Gran  M95");
  std::vector<std::string> rows;
  for (const Value& item : count.at("advancedGrid").AsMap().at("items").AsList()) {
    const ValueMap& fields = item.AsMap();
    if (fields.contains("button"))
      rows.push_back(Sprint("button ", fields.at("button").AsMap().at("icon")));
    if (fields.contains("countListItem")) {
      const ValueMap& change = fields.at("countListItem").AsMap();
      rows.push_back(Sprint(change.at("count"), " ", change.at("icon"), " ",
                            change.contains("badgeColor") ? change.at("badgeColor") : Value("-")));
    }
    if (fields.contains("keyValueListItem")) {
      rows.push_back(Sprint("Total ", fields.at("keyValueListItem").AsMap().at("value")));
    }
  }
  EXPECT_THAT(rows, ElementsAre("button add_storage", "button subtract_storage",
                                "30 add_storage success", "-100 subtract_storage -", "Total -70"));

  for (const char* bad : {"job-1", "job-1/unknown"}) {
    EXPECT_EQ(table.advancedGridViewModelPlantStorageCount(app, route(bad)).Failure,
              "Missing plant type");
  }
  app.Put(fixture::kJobs, "no-store");
  EXPECT_EQ(table.advancedGridViewModelPlantStorage(app, route("no-store")).Failure,
            "Plantelager er ikke angitt for oppdraget. Kontakt planlegger.");
}

// The defaults that a store's count form gives its new records name the user, and a route to either
// page may carry them.
TEST_F(InventoryScreens, TheStoragePagesLogNoDefaultsOfTheirRoute) {
  app.Put(fixture::kJobs, kJobId, {{"_plantelagerGlobalId", "store"}});
  app.Put("UMPlantelager", "store", {}, fixture::kStandCorner);
  app.Open("UMPlantelagerPlanter", {{"tree_kind"}, {"proveniens"}, {"plant_type"}});
  app.Put("UMPlantelagerPlanter", "spruce", {{"_locationGlobalId", "store"}});
  app.Open("UMPlantelagerTelling", {{"delta", "Integer"}, {"_modifiedByName"}});
  const auto route = [](std::string global_id) {
    return appdoc::Route{
        .Destination = appdoc::Destination{.TargetType = "advancedGrid",
                                           .Collection = fixture::kJobs,
                                           .GlobalID = std::move(global_id),
                                           .NewFeatureDefaults = std::map<std::string, std::string>{
                                               {"_modifiedByName", "Ingeborgsdatter"}}}};
  };
  const fixture::LogCapture log;
  EXPECT_EQ(table.advancedGridViewModelPlantStorage(app, route(kJobId)).Failure, "");
  EXPECT_EQ(table.advancedGridViewModelPlantStorageCount(app, route("job-1/spruce")).Failure, "");
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG advancedGridViewModelPlantStorage {"));
  EXPECT_THAT(log.Text(), HasSubstr("DEBUG advancedGridViewModelPlantStorageCount {"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Ingeborgsdatter")));
}

// A location that does not place the store on a map gives no directions; the page still shows.
TEST_F(InventoryScreens, AStoreWithoutAPositionStillGetsItsPage) {
  app.Put(fixture::kJobs, kJobId, {{"_plantelagerGlobalId", "store"}});
  app.Open("UMPlantelagerPlanter", {{"tree_kind"}, {"proveniens"}, {"plant_type"}});
  app.Open("UMPlantelagerTelling", {{"delta", "Integer"}});
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kHuge = std::numeric_limits<double>::infinity();
  const std::pair<const char*, std::optional<geometry::Geometry>> locations[] = {
      {"none", std::nullopt},
      {"a line", geometry::LineString{{fixture::kStandCorner, fixture::kInsideStand}}},
      {"no easting", geometry::Point{kNaN, 6'700'000}},
      {"no northing", geometry::Point{300'000, kNaN}},
      {"infinite", geometry::Point{kHuge, kHuge}},
  };
  const appdoc::Route route{.Destination = appdoc::Destination{.TargetType = "advancedGrid",
                                                               .Collection = fixture::kJobs,
                                                               .GlobalID = kJobId}};
  for (const auto& [name, location] : locations) {
    app.Put("UMPlantelager", "store", {}, location);
    const results::PBByteResult result = table.advancedGridViewModelPlantStorage(app, route);
    EXPECT_EQ(result.Failure, "") << name;
    const ValueMap page = ParseJson<Value>(result.Bytes).value_or(Value()).AsMap();
    EXPECT_EQ(page.contains("name") ? page.at("name") : Value(), "plantStorage") << name;
    EXPECT_TRUE(!page.contains("rootIntents") || page.at("rootIntents").IsNull()) << name;
  }
}

TEST_F(InventoryScreens, EnqueuesOnSeveralThreads) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this, i] {
      for (int quantity = 1; quantity <= 20; ++quantity) {
        EXPECT_OK(Enqueue(Sprint("prod-", i), quantity));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(app.env().transactionQueue.GetQuantityEnqueued(), 8 * 20);
  EXPECT_EQ(Queued().size(), 8);
}

TEST_F(InventoryScreens, EmptyAndRandomInputFailsAndWritesNothing) {
  std::mt19937 random(7);
  std::vector<std::string> payloads = {"", "proto", "proto/", "proto/%%%", "proto/AAAA"};
  for (int i = 0; i < 20; ++i) {
    std::string bytes(1 + random() % 40, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    payloads.push_back(bytes);
    payloads.push_back("proto/" + text::Base64Encode(bytes, text::Base64::kUrl));
  }
  const auto try_all = [&] {
    for (const std::string& payload : payloads) {
      // The details with empty and random texts, for both withdraw screens.
      vm::PBDestinationDetails stand;
      stand.set_viewmodelname("inventoryWithdrawStandProto");
      stand.mutable_inventorywithdrawstanddestinationdetails()->set_planttypeidentifier(payload);
      stand.mutable_inventorywithdrawstanddestinationdetails()->set_geomglobalid(payload);
      EXPECT_FALSE(View(stand).has_value());
      vm::PBDestinationDetails all;
      all.set_viewmodelname("inventoryWithdrawAllProto");
      all.mutable_inventorywithdrawalldestinationdetails()->set_planttypeidentifier(payload);
      (void)View(all);
      EXPECT_FALSE(screens::ViewModel(app, table, "inventoryWithdrawStandProto/" + payload, "")
                       .Failure.empty());
      EXPECT_FALSE(appactions::PerformAction(app, table, payload, payload).has_value());
    }
  };
  ASSERT_OK(Choose(vm::WITHDRAW));
  try_all();
  EXPECT_EQ(StoredCount(), 0);
  EXPECT_EQ(Stock("prod-1"), 1000);
  app.env().clearLoggedInRuntimeState();
  try_all();
}

}  // namespace
}  // namespace ovra::appcore
