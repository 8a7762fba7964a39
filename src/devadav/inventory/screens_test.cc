// The screens' builders over a loader of plain lists.
#include <gmock/gmock.h>

#include "devadav/inventory/totals.h"
#include "devadav/inventory/withdraw.h"
#include "schema/routes/routes.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"

namespace ovra::inventory {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every stored transaction is filed under this job, and each builder gets it as its parent id,
// except in the last check of the file, which leaves the parent out.
constexpr char kJob[] = "job-1";
constexpr char kPlace[] = "place-1";

// Answers the builders from public vectors that a test fills, so a change made between two builds
// shows up in the second one. The writing calls succeed and drop what they get: the tests judge
// what a builder returns or logs, not what it saves.
class ListLoader final : public Loader {
 public:
  void EnqueueTransaction(const vm::PBInventoryTransaction&) override {}
  Result<std::vector<model::InventoryPlaceCommon>> LoadInventoryPlaces() override { return places; }
  // The place id "broken" stands for a store whose products cannot be loaded, which lets one store
  // fail while its neighbours work. Any other unknown id gives an empty list and no error.
  Result<model::InventoryProductCommonList> LoadInventoryProducts(std::string_view place) override {
    if (place == "broken") return Errorf("no products here");
    model::InventoryProductCommonList at;
    for (const auto& product : products) {
      if (product.P_INVENTORYPLACEGLOBALID == place) at.push_back(product);
    }
    return at;
  }
  // The argument is ignored, so a builder gets the transactions of all stands and plant types and
  // has to pick out its own.
  Result<std::vector<model::InventoryTransactionCommon>> LoadInventoryTransactions(
      std::string_view) override {
    return stored;
  }
  Result<PlantTypeLines> LoadPlantTypeLines(std::string_view) override { return lines; }
  Status SaveTransactions() override { return {}; }
  Status SetLatestInventoryPlaceForCurrentJob(std::string_view) override { return {}; }

  // The id doubles as the product's details, so a label made of name and details tells the
  // products apart: "Gran, big" against "Gran, small".
  void Product(std::string id, int64_t plants, std::string place = kPlace) {
    model::InventoryProductCommon product;
    product.P_GLOBALID = std::move(id);
    product.P_INVENTORYPLACEGLOBALID = std::move(place);
    product.PRODUCTNAME = "Gran";
    product.PRODUCTDETAILS = product.P_GLOBALID;
    product.NUMPLANTS = plants;
    products.push_back(product);
  }
  // The type is the stored Norwegian word and carries the direction: a return of 50 is passed as
  // 50 with "Tilbakeføring", not as -50. The product need not be in the products list; the default
  // "p1" is often not there.
  void Stored(std::string_view type, int64_t quantity, std::string stand = "s1",
              std::string plant_type = "GR", std::string product = "p1") {
    model::InventoryTransactionCommon transaction;
    // The id is taken from the size before the push, so the first is t0 and the third t2. The
    // malformed-transaction test looks for t2 in the log.
    transaction.P_GLOBALID = Sprint("t", stored.size());
    transaction.P_GEOMGLOBALID = std::move(stand);
    transaction.P_PLANTTYPEIDENTIFIER = std::move(plant_type);
    transaction.P_INVENTORYPRODUCTGLOBALID = std::move(product);
    transaction.P_PARENTGLOBALID = kJob;
    transaction.TRANSACTIONTYPE = type;
    transaction.QUANTITY = quantity;
    transaction.WHO = "Ola Askdal";
    transaction.PRODUCTNAME = "Gran";
    transaction.P_CREATED_DATE = 1'709'649'000;
    stored.push_back(transaction);
  }

  std::vector<model::InventoryPlaceCommon> places;
  model::InventoryProductCommonList products;
  std::vector<model::InventoryTransactionCommon> stored;
  PlantTypeLines lines;
};

model::InventoryPlaceCommon Place(std::string id, std::string name) {
  model::InventoryPlaceCommon place;
  place.P_GLOBALID = std::move(id);
  place.NAME = std::move(name);
  return place;
}

// Parses the action back out of its encoded arguments, so the tests compare what a press would
// send and not how it is written.
vm::PBActionType ActionIn(const pb::PBAction& action) {
  return routes::ParseActionArg(action.arguments()).value();
}
// Works on a disabled button too, as that still carries its transaction; the stand test reads 200
// from one when the plan is full.
vm::PBInventoryTransaction Sent(const pb::PBButton& button) {
  return ActionIn(button.intent().action()).enqueuetransaction();
}

// --- Totals

class TotalsTest : public ::testing::Test {
 protected:
  // Builds afresh from the loader at each call and takes the value directly, as none of the totals
  // tests expects a failure.
  vm::PBInventory1TotalsViewModel Build(vm::PBTransactionTypeEnum type) {
    return TotalsViewModel{.Loader = &loader, .ParentGlobalId = kJob, .TransactionType = type}
        .Do()
        .value();
  }
  ListLoader loader;
};

// The text is what went out less what came back, over the plan of the stand: 300 - 50 = 250
// against 300 + 200 = 500. The status is neutral at 0, caution below the plan and success when the
// plan is met.
TEST_F(TotalsTest, BadgesCountTakenOutLessReturnedAgainstAllLinesOfTheStand) {
  const struct {
    std::vector<std::pair<std::string, int64_t>> stored;
    std::string text;
    pb::PBStatus status;
  } cases[] = {
      {{{"Uttak", 300}, {"Tilbakeføring", 50}}, "250/500", pb::PB_STATUS_CAUTION},
      {{{"Uttak", 500}}, "500/500", pb::PB_STATUS_SUCCESS},
      {{}, "0/500", pb::PB_STATUS_NEUTRAL},
      {{{"Uttak", 20}, {"Flytting", 400}}, "20/500", pb::PB_STATUS_CAUTION},
  };
  for (const auto& [stored, text, status] : cases) {
    // The cases share one fixture, so without this reset the transactions and lines of one case
    // would be added to the next.
    loader = {};
    // Two slots of one type on the stand: both are planned.
    loader.lines = {{"GR", "Gran (Picea abies) 2/1", 300, "s1"},
                    {"GR", "Gran (Picea abies) 1/1", 200, "s1"}};
    for (const auto& [type, quantity] : stored) loader.Stored(type, quantity);
    // If the stand were not compared, the first case would read 1250/500 instead of 250/500.
    loader.Stored("Uttak", 1000, "s2");  // Another stand's.
    // The capture has to exist before the build, as the warning is logged while the totals are
    // summed.
    const fixture::LogCapture log;
    const auto totals = Build(vm::WITHDRAW);
    ASSERT_EQ(totals.sections_size(), 1);
    const auto& rows = totals.sections(0).rows();
    // There is one row per line, though both are of type GR on the same stand, and the two rows
    // show the same badge for the stand as a whole.
    ASSERT_EQ(rows.size(), 2);
    // A row leaves out the plant name that its section already shows, so "Gran (Picea abies) 1/1"
    // becomes " 1/1" with the space kept. The lines were given with 2/1 first.
    EXPECT_EQ(rows[0].planttypedescription(), " 1/1");  // Ordered by the number.
    for (const auto& row : rows) {
      EXPECT_EQ(row.countbadge().text(), text);
      EXPECT_EQ(row.countbadge().status(), status) << text;
    }
    // "Flytting" is neither a withdrawal nor a return: its 400 is left out of the sum, the 20
    // still counts, and the type is logged.
    if (text == "20/500")
      EXPECT_THAT(log.Text(), HasSubstr("WARN Unknown transaction type Flytting"));
  }
}

// Three builds over the same lines: before a choice the sections are shown but disabled, when
// withdrawing an untouched plant type can be taken out as a whole, and when returning there is no
// such button.
TEST_F(TotalsTest, TheChoiceOfWithdrawingOrReturning) {
  loader.lines = {{"GR", "Gran (Picea abies) 2/1", 10, "s1"}, {"FU", "Furu", 5, "s1"}};
  // One withdrawn plant of type FU is enough to disable that type's button below, while type GR,
  // with nothing stored, keeps its own.
  loader.Stored("Uttak", 1, "s1", "FU");

  const auto unknown = Build(vm::UNKNOWN);
  for (const auto& segment : unknown.withdraworreturnselector().segments()) {
    EXPECT_FALSE(segment.isselected());
  }
  EXPECT_EQ(unknown.withdraworreturnselector().emptyselectiontooltip(),
            "TR(Ta ut eller legg tilbake)");
  for (const auto& section : unknown.sections()) {
    EXPECT_TRUE(section.isdisabled());
    EXPECT_FALSE(section.has_withdrawallbutton());
  }

  const auto withdrawing = Build(vm::WITHDRAW);
  const auto& segments = withdrawing.withdraworreturnselector().segments();
  EXPECT_TRUE(segments[0].isselected());
  // The second segment is the return choice, and pressing it sends the new type rather than
  // changing the screen by itself.
  EXPECT_EQ(ActionIn(segments[1].onselected().action()).selectwithdraworreturn().transactiontype(),
            vm::RETURN);
  ASSERT_EQ(withdrawing.sections_size(), 2);
  // "Furu" before "Gran (Picea abies)"; the type with a stored transaction cannot be withdrawn all.
  EXPECT_EQ(withdrawing.sections(0).lineplantname(), "Furu");
  // The description "Furu" is the plant name and nothing more, so nothing is left for the row.
  EXPECT_EQ(withdrawing.sections(0).rows(0).planttypedescription(), "");
  EXPECT_TRUE(withdrawing.sections(0).withdrawallbutton().disabled());
  const auto& spruce = withdrawing.sections(1);
  EXPECT_EQ(spruce.lineplantname(), "Gran (Picea abies)");
  EXPECT_FALSE(spruce.isdisabled());
  EXPECT_FALSE(spruce.withdrawallbutton().disabled());
  // The button opens another screen, so its plant type is read from the route and not from an
  // action.
  const auto all =
      routes::ParseDestinationRoute(spruce.withdrawallbutton().intent().destination().route());
  EXPECT_EQ(all->inventorywithdrawalldestinationdetails().planttypeidentifier(), "GR");

  const auto returning = Build(vm::RETURN);
  EXPECT_FALSE(returning.sections(1).has_withdrawallbutton());
  const auto& intent = returning.sections(1).rows(0).onrowselect();
  EXPECT_EQ(intent.destination().viewmodelname(), "inventoryWithdrawStandProto");
  const auto stand = routes::ParseDestinationRoute(intent.destination().route());
  const auto& details = stand->inventorywithdrawstanddestinationdetails();
  // The route carries the whole description with the plant name, not the shortened text that a row
  // shows.
  EXPECT_EQ(details.planttypedescription(), "Gran (Picea abies) 2/1");
  EXPECT_EQ(details.geomglobalid(), "s1");
  EXPECT_TRUE(details.isreturn());
}

// Sections are made per plant type, not per name: types "B" and "a" are both "Bjørk" and get one
// section each. In byte order a capital B comes before a small b, so "bjørk" is last although it
// was given first.
TEST_F(TotalsTest, SectionsInByteOrderAndReadOnly) {
  loader.lines = {{"b", "bjørk", 1, "s1"}, {"B", "Bjørk", 1, "s1"}, {"a", "Bjørk", 2, "s2"}};
  auto totals = Build(vm::WITHDRAW);
  std::vector<std::string> names;
  for (const auto& section : totals.sections()) names.push_back(section.lineplantname());
  EXPECT_THAT(names, ElementsAre("Bjørk", "Bjørk", "bjørk"));
  EXPECT_EQ(totals.sections(0).rows(0).planttypeidentifier(),
            "B");  // Equal names keep their order.

  // Read-only is a step applied to finished totals. They were built for withdrawing, so there are
  // withdraw-all buttons to take away.
  MakeReadOnly(totals);
  EXPECT_FALSE(totals.has_withdraworreturnselector());
  for (const auto& section : totals.sections()) {
    EXPECT_FALSE(section.has_withdrawallbutton());
    // Read-only sections are not marked as disabled, unlike those shown before the user has
    // chosen.
    EXPECT_FALSE(section.isdisabled());
    for (const auto& row : section.rows()) EXPECT_FALSE(row.has_onrowselect());
  }
}

TEST(TotalWithdrawn, PassesOverMalformedTransactions) {
  ListLoader loader;
  loader.Stored("Uttak", 5);
  loader.Stored("Uttak", 7, "s1", "GR", "");
  loader.Stored("Uttak", 9, "");
  // A return is subtracted, and 5 less the lowest int64 lies above the highest one. The sum has to
  // stop at the highest value, where plain arithmetic would overflow.
  loader.Stored("Tilbakeføring", std::numeric_limits<int64_t>::min());
  const fixture::LogCapture log;
  EXPECT_EQ(totalWithdrawn(loader.stored, "s1", "GR"), std::numeric_limits<int64_t>::max());
  EXPECT_THAT(log.Text(), HasSubstr("empty P_INVENTORYPRODUCTGLOBALID"));
  EXPECT_THAT(log.Text(), HasSubstr("found transaction t2 without P_GEOMGLOBALID"));
  // An empty stand id matches nothing, not even transaction t2, whose own stand is empty too.
  EXPECT_EQ(totalWithdrawn(loader.stored, "", "GR"), 0);
}

// The three stores cover the three outcomes: plants in stock, products that cannot be loaded, and
// products with nothing left.
TEST(PlaceSelector, OneRowPerPlaceAndTheEmptyOnesSaySo) {
  ListLoader loader;
  for (const char* id : {"place-1", "broken", "empty"}) {
    loader.places.push_back(Place(id, Sprint("Lager ", id)));
  }
  loader.Product("p1", 40);
  // The store does list a product, but with 0 plants, so the message goes by the stock and not by
  // whether there are products.
  loader.Product("p2", 0, "empty");
  // Starts with an id in it, so that the check below can see the builder clear the earlier choice.
  task::Guarded<std::string> selected("p1");
  const fixture::LogCapture log;
  const auto selector =
      GetInventoryPlaceSelectorViewModel(loader, selected, [](std::string_view text) {
        return Sprint("<", text, ">");
      }).value();
  EXPECT_EQ(selected.Load(), "");
  ASSERT_EQ(selector.rows_size(), 3);
  EXPECT_EQ(selector.rows(0).subtitle(), "");
  // A store whose products failed to load gets a blank subtitle, as its stock is not known to be
  // zero. The failure is logged and the rest of the selector is still built.
  EXPECT_EQ(selector.rows(1).subtitle(), "");
  EXPECT_THAT(log.Text(), HasSubstr("Unable to load products for broken: no products here"));
  EXPECT_EQ(selector.rows(2).subtitle(), "<TR(Ingen produkter tilgjengelig på dette lageret)>");
  const auto& button = selector.rows(2).selectbutton();
  EXPECT_EQ(button.text(), "Lager empty");
  // A press does two things: the action picks the store and the destination goes back to the
  // screen before.
  EXPECT_TRUE(button.intent().destination().popstack());
  EXPECT_EQ(ActionIn(button.intent().action()).selectplace().placeglobalid(), "empty");

  // No stores at all is a valid, empty selector and not a failure.
  loader.places.clear();
  EXPECT_THAT(GetInventoryPlaceSelectorViewModel(loader, selected, Untranslated)->rows(),
              IsEmpty());
}

// --- The stand screen

class StandTest : public ::testing::Test {
 protected:
  // Two lines of GR on stand s1 give a plan of 300 + 200 = 500, the figure that the amounts and
  // badges of the stand tests are worked out from.
  StandTest() {
    loader.places.push_back(Place(kPlace, "Sentrallager"));
    loader.lines = {{"GR", "Gran 2/1", 300, "s1"}, {"GR", "Gran 1/1", 200, "s1"}};
  }
  // Hands back the result unopened, so that a test can also check for a failure. The transactions
  // already made come from the loader and those not yet confirmed from the queue.
  Result<vm::PBInventory2WithdrawStandViewModel> Build(
      vm::PBTransactionTypeEnum type = vm::WITHDRAW) {
    return WithdrawStandViewModel{.Loader = &loader,
                                  .Queue = &queue,
                                  .PlaceGlobalId = kPlace,
                                  .PlantTypeIdentifier = "GR",
                                  .ParentGlobalId = kJob,
                                  .GeomGlobalId = "s1",
                                  .PlantTypeDescription = "Gran 2/1",
                                  .TransactionType = type}
        .Do();
  }
  // Stands in for a press or a typed number. No stand is set on the transaction, as the confirm
  // button's action names the stand for the whole queue.
  void Queue(std::string product, int64_t quantity) {
    vm::PBInventoryTransaction transaction;
    transaction.set_inventoryplaceglobalid(kPlace);
    transaction.set_inventoryproductglobalid(std::move(product));
    transaction.set_planttypeidentifier("GR");
    transaction.set_parentglobalid(kJob);
    transaction.set_quantity(quantity);
    queue.EnqueueTransaction(transaction);
  }

  ListLoader loader;
  appstate::TransactionQueue queue;
};

// Taken out so far is 250 - 50 = 200, so 500 - 200 = 300 is left. The product with 1000 in stock
// offers 300, and the one with 120 offers its 120.
TEST_F(StandTest, TheUpButtonQueuesWhatIsLeftOrTheStock) {
  loader.Stored("Uttak", 250);
  loader.Stored("Tilbakeføring", 50);
  loader.Product("big", 1000);
  loader.Product("small", 120);
  loader.Product("none", 0);
  ASSERT_OK_AND_ASSIGN(const auto screen, Build());
  // Both lines of the stand are planned; the description is the first's.
  EXPECT_EQ(screen.totalplanned(), 500);
  EXPECT_EQ(screen.planttypedescription(), "Gran 2/1");
  EXPECT_EQ(screen.alreadywithdrawncountbadge().text(), "200/500");
  EXPECT_EQ(screen.alreadywithdrawncountbadge().status(), pb::PB_STATUS_CAUTION);
  EXPECT_EQ(screen.locationname(), "Sentrallager");
  ASSERT_EQ(screen.potentialwithdraw_size(), 2);  // Nothing of what is not in stock.
  const auto& big = screen.potentialwithdraw(0);
  EXPECT_EQ(big.availableplantslabel(), "1000 TR(tilgjengelig)");
  EXPECT_EQ(Sent(big.increasebutton()).quantity(), 300);
  EXPECT_EQ(Sent(screen.potentialwithdraw(1).increasebutton()).quantity(), 120);
  EXPECT_FALSE(big.increasebutton().disabled());
  EXPECT_EQ(Sent(big.increasebutton()).productnamedebugonly(), "Gran, big");
  EXPECT_TRUE(big.reducebutton().disabled());  // Nothing queued.
  // The field goes up to the stock of 1000, not to the 300 that are left, so a user may type more
  // than was planned.
  EXPECT_EQ(big.withdrawinputfield().maxallowedvalue(), 1000);
  EXPECT_TRUE(screen.confirmbutton().disabled());

  // The history has one row per transaction, so the return stands beside the withdrawal and is not
  // netted against it.
  ASSERT_EQ(screen.alreadywithdrawn_size(), 2);
  EXPECT_EQ(screen.alreadywithdrawn(0).title(), "Ola Askdal TR(tok ut) 250 TR(planter) Gran");
  EXPECT_EQ(screen.alreadywithdrawn(1).title(), "Ola Askdal TR(returnerte) 50 TR(planter) Gran");
  // Comparing the length alone keeps the test independent of the time zone that the hour is shown
  // in.
  EXPECT_EQ(screen.alreadywithdrawn(0).subtitle().size(),
            std::string("05. Mar 2024 - 14:30").size());

  // What is queued counts against the plan.
  Queue("small", 100);
  ASSERT_OK_AND_ASSIGN(const auto queued, Build());
  // With 200 taken out and 100 queued for the other product, 500 - 200 - 100 = 200 is left for
  // this one.
  EXPECT_EQ(Sent(queued.potentialwithdraw(0).increasebutton()).quantity(), 200);
  const auto& small = queued.potentialwithdraw(1);
  EXPECT_EQ(small.withdrawinputfield().currentvalue(), 100);
  EXPECT_FALSE(small.reducebutton().disabled());
  // The down button sends 0, which replaces the queued 100 in one press instead of counting down.
  EXPECT_EQ(Sent(small.reducebutton()).quantity(), 0);
  EXPECT_FALSE(queued.confirmbutton().disabled());
  const auto submit = ActionIn(queued.confirmbutton().intent().action()).submitwithdrawqueue();
  EXPECT_EQ(submit.geomglobalid(), "s1");
  EXPECT_EQ(queued.confirmbutton().intent().destination().viewmodelname(), "inventoryTotalsProto");

  Queue("big", 200);
  ASSERT_OK_AND_ASSIGN(const auto full, Build());
  // 200 taken out, 100 queued for one product and 200 for the other make 500, so nothing is left
  // to add. The button still holds the product's own 200 and not 0.
  EXPECT_TRUE(full.potentialwithdraw(0).increasebutton().disabled());
  EXPECT_EQ(Sent(full.potentialwithdraw(0).increasebutton()).quantity(), 200);
}

// A press replaces what the product has queued, so the up button never offers less than that.
TEST_F(StandTest, TheUpButtonFillsUpFromWhatTheProductHasQueued) {
  // The up button gives the plan less what was taken out and less what other products have queued,
  // but at most the stock. With 400 queued for "big", "small" gets min(120, 500 - 400) = 100,
  // while "big" itself still gets 500, as its own 400 is not subtracted.
  loader.Product("big", 1000);
  loader.Product("small", 120);
  const struct {
    int64_t big, small, withdrawn;
    int64_t big_up, small_up;
  } cases[] = {
      {100, 0, 0, 500, 120},    // Typed 100, then up: the whole plan.
      {400, 0, 0, 500, 100},    // Up again from 400 still goes up.
      {100, 100, 0, 400, 120},  // Another product's queued counts against the plan.
      {100, 0, 200, 300, 120},  // So does what was taken out.
      {0, 100, 200, 200, 120},  // The stock stops the small one.
  };
  for (const auto& c : cases) {
    // Both sources are emptied, as each counts against the plan and would carry over into the next
    // case.
    loader.stored.clear();
    queue.ClearQueue();
    if (c.withdrawn) loader.Stored("Uttak", c.withdrawn);
    if (c.big) Queue("big", c.big);
    if (c.small) Queue("small", c.small);
    ASSERT_OK_AND_ASSIGN(const auto screen, Build());
    const auto& big = screen.potentialwithdraw(0).increasebutton();
    const auto& small = screen.potentialwithdraw(1).increasebutton();
    EXPECT_FALSE(big.disabled()) << c.big;
    EXPECT_EQ(Sent(big).quantity(), c.big_up) << c.big << " " << c.small << " " << c.withdrawn;
    EXPECT_EQ(Sent(small).quantity(), c.small_up) << c.big << " " << c.small << " " << c.withdrawn;
  }
}

TEST_F(StandTest, Badges) {
  loader.Product("big", 1000);
  // The queued badge adds what was taken out to what is queued and tells the distance to 500: 200
  // + 100 is 200 short, 200 + 350 is 50 over, and 200 + 300 is exact and gets no remark. With
  // nothing queued there is no remark either, even when the plan is not met.
  const struct {
    int64_t withdrawn, queued;
    std::string already, enqueued;
    pb::PBStatus already_status, enqueued_status;
  } cases[] = {
      {250, 0, "250/500", "TR(For uttak): 0", pb::PB_STATUS_SUCCESS, pb::PB_STATUS_NEUTRAL},
      {200, 100, "200/500", "TR(For uttak): 100 (TR(Totalt) 200 TR(mindre enn planlagt))",
       pb::PB_STATUS_CAUTION, pb::PB_STATUS_CAUTION},
      {200, 350, "200/500", "TR(For uttak): 350 (TR(Totalt) 50 TR(mer enn planlagt))",
       pb::PB_STATUS_CAUTION, pb::PB_STATUS_SUCCESS},
      {200, 300, "200/500", "TR(For uttak): 300", pb::PB_STATUS_CAUTION, pb::PB_STATUS_SUCCESS},
      {0, 0, "0/500", "TR(For uttak): 0", pb::PB_STATUS_NEUTRAL, pb::PB_STATUS_NEUTRAL},
  };
  for (const auto& c : cases) {
    loader.stored.clear();
    queue.ClearQueue();
    if (c.withdrawn) loader.Stored("Uttak", c.withdrawn);
    if (c.queued) Queue("big", c.queued);
    ASSERT_OK_AND_ASSIGN(const auto screen, Build());
    EXPECT_EQ(screen.alreadywithdrawncountbadge().text(), c.already);
    EXPECT_EQ(screen.alreadywithdrawncountbadge().status(), c.already_status) << c.already;
    EXPECT_EQ(screen.enqueuedcountbadge().text(), c.enqueued);
    EXPECT_EQ(screen.enqueuedcountbadge().status(), c.enqueued_status) << c.enqueued;
  }
  Queue("big", 40);
  // When returning, the badge gives the queued number alone, without a comparison with the plan.
  // The last case left the queue empty, so the 40 is all there is.
  ASSERT_OK_AND_ASSIGN(const auto returning, Build(vm::RETURN));
  EXPECT_EQ(returning.enqueuedcountbadge().text(), "TR(Returnér) 40 TR(planter)");
  EXPECT_EQ(returning.confirmbutton().text(), "TR(Bekreft tilbakeføring)");
}

TEST_F(StandTest, ReturningOffersWhatEachProductGaveTheStand) {
  loader.Product("given", 10);
  loader.Product("other", 10);
  loader.Product("back", 10);
  // The stand got 120 from "given" and sent 20 back, so 100 can be returned. "other" went to stand
  // s2, and "back" has 30 - 30 = 0 left, so neither gets a row.
  loader.Stored("Uttak", 120, "s1", "GR", "given");
  loader.Stored("Tilbakeføring", 20, "s1", "FU", "given");  // Of any plant type.
  loader.Stored("Uttak", 30, "s2", "GR", "other");          // To another stand.
  loader.Stored("Uttak", 30, "s1", "GR", "back");
  loader.Stored("Tilbakeføring", 30, "s1", "GR", "back");
  ASSERT_OK_AND_ASSIGN(const auto screen, Build(vm::RETURN));
  ASSERT_EQ(screen.potentialwithdraw_size(), 1);
  const auto& row = screen.potentialwithdraw(0);
  EXPECT_EQ(row.productid(), "given");
  EXPECT_EQ(row.availableplantslabel(), "100 TR(tatt ut)");
  // The limit is what the stand received and not the stock, which is 10 here.
  EXPECT_EQ(Sent(row.increasebutton()).quantity(), 100);
  EXPECT_EQ(Sent(row.increasebutton()).transactiontype(), vm::RETURN);
}

// The data is broken step by step. At the last check both the line and the store are missing and
// the store is the one reported, so it is looked up before the lines.
TEST_F(StandTest, Failures) {
  EXPECT_THAT(Build(vm::UNKNOWN), FailsWith("no transaction type selected"));
  loader.lines = {{"GR", "Gran", 300, "s2"}};
  EXPECT_THAT(Build(), FailsWith("action not found"));
  loader.places.clear();
  EXPECT_THAT(Build(), FailsWith("inventory place not found"));
}

// --- Withdrawing all

class WithdrawAllTest : public StandTest {
 protected:
  // Takes no stand and no queue: the screen covers the plant type on all stands of the job, and
  // its confirm button carries the transactions itself. An empty id means that no product is
  // chosen yet.
  Result<vm::PBInventory3WithdrawAllViewModel> BuildAll(std::string selected = "") {
    return WithdrawAllViewModel{.Loader = &loader,
                                .PlaceGlobalId = kPlace,
                                .PlantTypeIdentifier = "GR",
                                .ParentGlobalId = kJob,
                                .SelectedProductID = std::move(selected)}
        .Do();
  }
};

TEST_F(WithdrawAllTest, OneWithdrawalPerLineOfTheSelectedProduct) {
  // With the two lines on s1 the plan is 300 + 200 + 100 = 600, over two stands. The FU line must
  // not be counted, or it would be 700.
  loader.lines.push_back({"GR", "Gran 1/1", 100, "s2"});
  loader.lines.push_back({"FU", "Furu", 100, "s2"});
  loader.Product("big", 1000);
  loader.Product("small", 120);

  ASSERT_OK_AND_ASSIGN(const auto unselected, BuildAll());
  EXPECT_EQ(unselected.totalplanned(), 600);
  // Without a chosen product the button is disabled and its list of transactions is empty too, so
  // no withdrawal exists without a product.
  EXPECT_TRUE(unselected.confirm().disabled());
  EXPECT_THAT(ActionIn(unselected.confirm().intent().action()).submittransactions().transactions(),
              IsEmpty());
  ASSERT_EQ(unselected.withdrawallrows_size(), 2);
  EXPECT_FALSE(unselected.withdrawallrows(0).isdisabled());
  EXPECT_TRUE(unselected.withdrawallrows(1).isdisabled());  // Too few, but listed.
  EXPECT_EQ(unselected.withdrawallrows(1).disabledmessage(), "TR(Ikke nok planter på lager)");
  // The row is disabled because 120 is less than 600, but it still names its own product in the
  // action.
  EXPECT_EQ(ActionIn(unselected.withdrawallrows(1).onselectrow().action())
                .withdrawallselectproduct()
                .selectedproductglobalid(),
            "small");

  ASSERT_OK_AND_ASSIGN(const auto selected, BuildAll("big"));
  EXPECT_TRUE(selected.withdrawallrows(0).isselected());
  EXPECT_FALSE(selected.confirm().disabled());
  const auto sent = ActionIn(selected.confirm().intent().action()).submittransactions();
  std::vector<std::string> withdrawals;
  for (const auto& transaction : sent.transactions()) {
    EXPECT_EQ(transaction.transactiontype(), vm::WITHDRAW);
    EXPECT_EQ(transaction.inventoryproductglobalid(), "big");
    withdrawals.push_back(Sprint(transaction.geomglobalid(), "=", transaction.quantity()));
  }
  // The two lines on s1 stay two withdrawals and are not merged into one of 500, and the order is
  // that of the lines.
  EXPECT_THAT(withdrawals, ElementsAre("s1=300", "s1=200", "s2=100"));

  // A chosen product that the store does not have fails the whole screen; it is not treated as no
  // choice.
  EXPECT_THAT(BuildAll("gone"), FailsWith("product not found"));
  // One stored plant of this type is enough, whatever the product: withdrawing the full plan on
  // top of it would take out too many.
  loader.Stored("Uttak", 1);
  EXPECT_THAT(BuildAll("big"), FailsWith("transaction exist for this plant type and this job"));
  // Place and plant type are empty here as well, so the job's id is checked ahead of them.
  EXPECT_THAT(WithdrawAllViewModel{.Loader = &loader}.Do(), FailsWith("missing parent global id"));
}

}  // namespace
}  // namespace ovra::inventory
