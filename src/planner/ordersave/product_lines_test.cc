/*
 * Runs the product-line step of a save against an in-memory trade client and checks the order, the
 * calls made and the messages to the user. The fixture holds one order, h-1, which each test fills
 * with lines before calling Save. Whether a line is pushed, deleted, dropped or kept turns on its
 * id, row version, delete flag and local-change flag, so the tests differ mainly in those. Call
 * counts add up over a client's life, including calls made while arranging a test.
 */
#include "planner/ordersave/product_lines.h"

#include <limits>

#include "base/value/json.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "testing/check/check.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::ordersave {
namespace {

using rireroro::SDExtPurchaseLine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// By default this is a new line: no id, row version or number, so the step numbers and pushes it.
// Delete is left unset unless `removed` is true.
SDExtPurchaseLine Line(int64_t assortment, std::optional<std::string> id = std::nullopt,
                       std::optional<std::string> row_version = std::nullopt,
                       std::optional<int64_t> num = std::nullopt, bool removed = false) {
  SDExtPurchaseLine line;
  line.AssortmentNum = assortment;
  line.AssortmentName = Sprintf("Sortiment %d", assortment);
  line.HeadID = "h-1";
  line.LineID = std::move(id);
  line.RowVersion = std::move(row_version);
  line.LineNum = num;
  if (removed) line.Delete = true;
  return line;
}

std::vector<int64_t> Assortments(const rireroro::SDExtPurchaseLines& lines) {
  std::vector<int64_t> found;
  for (const SDExtPurchaseLine& line : lines) found.push_back(line.AssortmentNum);
  return found;
}

// The client is shared by the test and the planner state, so a test that replaces `client_` must
// also put the new one into the state.
class ProductLinesTest : public ::testing::Test {
 protected:
  ProductLinesTest() {
    fixture::UseOrders(app_);
    app_.Update([&](planner::PlannerState& state) { state.sdClient = client_; });
    order_.Head.PurchaseHeadID = "h-1";
    order_.Head.OrderNum = 12;
    order_.Head.HeadStatusNum = 2;
  }
  // Reads the state afresh at each call, so a client swapped in by Update is used by the next
  // save.
  Status Save(const PickupIds& pickup_ids = {}) {
    return handleLocalProducts(app_.env(), app_.state(), order_, pickup_ids);
  }
  // Taking the events also empties them, so each call shows only the messages since the one
  // before.
  std::vector<std::string> UserMessages() {
    std::vector<std::string> messages;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_usermessage()) {
        messages.push_back(event.usermessage().topic() + ": " + event.usermessage().message());
      }
    }
    return messages;
  }
  // Ties h-1 to contractor order co-1 and gives one assortment a produced volume of 3; a volume
  // above 0 is what blocks the deletion of its line.
  void WithFigures(int64_t produced_assortment) {
    client_->PutBundle("h-1", {.ContractorOrderID = "co-1"});
    rireroro::SDKeyFiguresResponse figures;
    figures.Lines.push_back({.AssortmentNum = produced_assortment, .ProducedVolume = 3});
    client_->PutKeyFigures("co-1", figures);
  }

  fixture::PlannerApp app_;
  std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
  SDPurchaseOrder order_;
};

TEST_F(ProductLinesTest, PushesNewAndChangedLinesOnce) {
  SDExtPurchaseLine changed = Line(2, "l-2", "rv", 4);
  changed.ModifiedLocally = true;
  order_.Head.Products = {Line(1), Line(3, "l-3", "rv", 2), changed, Line(5)};
  ASSERT_OK(Save());
  EXPECT_EQ(client_->Calls("PersistExtPurchaseLine"), 3);
  const auto& lines = order_.Head.Products;
  EXPECT_EQ(lines[0].LineNum, 5);  // After the highest number, 4.
  EXPECT_EQ(lines[3].LineNum, 6);
  EXPECT_TRUE(lines[0].LineID);  // The trade system's answer took the line's place.
  EXPECT_TRUE(lines[0].RowVersion);
  // Three and not four, since l-3 was never pushed and so never reached the client's store.
  EXPECT_EQ(client_->Lines("h-1").size(), 3u);

  // Saved again, nothing is new or changed: nothing is pushed or created twice.
  for (int i = 0; i < 10; ++i) ASSERT_OK(Save());
  EXPECT_EQ(client_->Calls("PersistExtPurchaseLine"), 3);
  EXPECT_EQ(client_->Lines("h-1").size(), 3u);
  EXPECT_EQ(order_.Head.Products.size(), 4u);
}

TEST_F(ProductLinesTest, DeletesRemovedLinesWithoutProduction) {
  WithFigures(7);
  SDExtPurchaseLine there = Line(6, "l-6");
  // Pushed beforehand so that the client has a line to delete. This call counts as one of the two
  // pushes expected below.
  ASSERT_OK(client_->PersistExtPurchaseLine(there));
  SDExtPurchaseLine stored = client_->Lines("h-1").at(0);
  order_.Head.Products = {
      Line(1, "l-1", std::nullopt, 1, true),         // Never reached the trade system.
      Line(2, std::nullopt, std::nullopt, 9, true),  // No id: stays flagged.
      Line(6, "l-6", *stored.RowVersion, 3, true),   // Deleted there.
      Line(7, "l-7", "rv", 4, true),                 // Has production: stays.
      Line(8, "l-8", "rv", 5, true),                 // Gone there already.
      Line(9),
  };
  ASSERT_OK(Save());
  EXPECT_THAT(Assortments(order_.Head.Products), ElementsAre(2, 7, 9));
  EXPECT_EQ(order_.Head.Products[2].LineNum, 10);  // After 9, though that line was removed.
  EXPECT_EQ(client_->Calls("DeleteExtOrderLine"), 2);
  EXPECT_EQ(client_->Calls("PersistExtPurchaseLine"), 2);  // The setup's and line 9.
  EXPECT_THAT(UserMessages(),
              ElementsAre("Kan ikke slette: IO 12 sortiment 7 har tilknyttet framkjørt eller "
                          "produsert volum, linjen kan ikke slettes"));
  ASSERT_OK(Save());
  EXPECT_EQ(UserMessages().size(), 1u);  // At every save.
}

TEST_F(ProductLinesTest, KeepsRemovedLinesWhileTheFiguresCannotBeRead) {
  // Builds a new list for each case, as a save moves the lines out of the order's list.
  const auto removed = [] {
    return rireroro::SDExtPurchaseLines{Line(1, "l-1", "rv", 1, true), Line(2, "l-2", "", 2, true)};
  };
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::vector<int64_t> kept;
  };
  const Case cases[] = {
      {"figures fail",
       [&] {
         // The bundle must be found first, or the step would never ask for the key figures that
         // fail here.
         WithFigures(99);
         client_->Fail("KeyFigures", Errorf("unexpected status code 503"));
       },
       {1}},
      {"bundle fails", [&] { client_->Fail("OrderNumBundleByHeadID", Errorf("timeout")); }, {1}},
      {"bundle not found, contractor order known",
       [&] { order_.ContractorOrders.push_back({.OrderID = "co-1"}); },
       {1}},
      // The trade client answers a failed look-up of the service order as not found too.
      {"bundle not found as the service order cannot be looked up",
       [&] {
         client_->Fail("OrderNumBundleByHeadID",
                       NewEmptyResult("cannot get bundle without service order for h-1: 503"));
         // Both failures are needed: a bundle that is not found leads to this second look-up, and
         // only its error tells an outage from an order without a service order.
         client_->Fail("GetServiceOrderIdForHeadID", Errorf("unexpected status code 503"));
       },
       {1}},
      {"bundle not found", [] {}, {}},
      {"no contractor order id", [&] { client_->PutBundle("h-1", {}); }, {}},
      {"no figures", [&] { client_->PutBundle("h-1", {.ContractorOrderID = "co-9"}); }, {}},
  };
  for (const Case& c : cases) {
    // A new client for each case, so that failures and bundles arranged for one do not reach the
    // next.
    client_ = std::make_shared<standin::InMemoryPlannerClient>();
    app_.Update([&](planner::PlannerState& state) { state.sdClient = client_; });
    order_.ContractorOrders.clear();
    order_.Head.Products = removed();
    // Runs after the resets above, because it changes the new client or the cleared contractor
    // orders.
    c.arrange();
    ASSERT_OK(Save());
    EXPECT_EQ(Assortments(order_.Head.Products), c.kept) << c.name;
  }
}

TEST_F(ProductLinesTest, MovesLinesToTheNewPickupIdsAndStoresThemFirst) {
  // Gives the order a stored row before the lines are added, so whatever lines are read back later
  // were written by the save itself.
  ASSERT_EQ(localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), "h-1",
                                                     ToJson(order_).value())
                .Failure,
            "");
  SDExtPurchaseLine moved = Line(1);
  moved.PickUpLocationGeoposID = "old";
  // Without an id this flagged line outlasts the deletion step, so it is still in the order when
  // the pickup ids are moved.
  SDExtPurchaseLine flagged = Line(2, std::nullopt, std::nullopt, std::nullopt, true);
  flagged.PickUpLocationGeoposID = "old-2";
  order_.Head.Products = {flagged, moved};
  // With the first push failing, the new ids can be in the store only if they were written before
  // it.
  client_->Fail("PersistExtPurchaseLine", Errorf("503"));
  EXPECT_THAT(Save({{"old", "new"}, {"old-2", "new-2"}}), FailsWith("503"));
  ASSERT_OK_AND_ASSIGN(const SDPurchaseOrder stored,
                       localorders::getPurchaseOrderFromLocal(app_.env(), app_.state(), "h-1"));
  ASSERT_EQ(stored.Head.Products.size(), 2u);
  // Stored before each push, also for the flagged line, which is not pushed.
  EXPECT_EQ(stored.Head.Products[0].PickUpLocationGeoposID, "new-2");
  EXPECT_EQ(stored.Head.Products[1].PickUpLocationGeoposID, "new");
  EXPECT_EQ(client_->Calls("PersistExtPurchaseLine"), 1);
  // The trade system's ids are no edit of the user's.
  ASSERT_OK_AND_ASSIGN(const planner::PurchaseOrderSlim row,
                       localorders::_slimOrderForHeadID(app_.env(), app_.state(), "h-1"));
  EXPECT_THAT(row.Changelog.value(), IsEmpty());
}

// Numbers end at the largest there is. A step that would number a line past it fails before it
// deletes, moves or pushes a line; one that numbers nothing, or reaches the last number, is done.
TEST_F(ProductLinesTest, NumbersNoLinePastTheLastNumber) {
  // With the highest at kLast - 1 the next number is kLast: one new line fits, two do not. With
  // the highest at kLast there is no next number, so even one new line fails, while none added is
  // fine.
  constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
  const struct {
    int64_t highest;
    int added;
    bool done;
  } cases[] = {{kLast, 0, true}, {kLast - 1, 1, true}, {kLast - 1, 2, false}, {kLast, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Sprintf("%d new after %d", c.added, c.highest));
    // The second line is flagged and has a row version, and the first gets a pickup id to move, so
    // a step that began its work before checking the numbers would show it.
    order_.Head.Products = {Line(1, "l-1", "rv", c.highest), Line(2, "l-2", "rv", 2, true)};
    order_.Head.Products[0].PickUpLocationGeoposID = "gp-old";
    for (int i = 0; i < c.added; ++i) order_.Head.Products.push_back(Line(10 + i));
    const std::string before = ToJson(order_).value();
    // Counted before the save and compared after it, since all cases share one client.
    const int calls =
        client_->Calls("DeleteExtOrderLine") + client_->Calls("PersistExtPurchaseLine");

    const Status saved = Save({{"gp-old", "gp-new"}});
    if (c.done) {
      ASSERT_OK(saved);
      if (c.added > 0) EXPECT_EQ(order_.Head.Products.back().LineNum, kLast);
      continue;
    }
    EXPECT_THAT(saved, FailsWith(Sprintf("No line number is left for the new lines after line %d",
                                         c.highest)));
    // The whole order is compared, so a moved pickup id, a removed line or a number given too
    // early would each fail here.
    EXPECT_EQ(ToJson(order_).value(), before);
    EXPECT_EQ(client_->Calls("DeleteExtOrderLine") + client_->Calls("PersistExtPurchaseLine"),
              calls);
  }
}

TEST_F(ProductLinesTest, StopsAtTheFirstLineThatCannotBePushed) {
  order_.Head.Products = {Line(1), Line(2)};
  client_->Fail("PersistExtPurchaseLine", Errorf("unexpected status code 503"));
  EXPECT_THAT(Save(), FailsWith("unexpected status code 503"));
  // One call for two new lines: the second waits for the next save.
  EXPECT_EQ(client_->Calls("PersistExtPurchaseLine"), 1);

  order_.Head.Products.clear();
  // An order without lines starts at 1 and returns before the key figures are looked up.
  EXPECT_EQ(deleteRemovedOrderLines(app_.env(), app_.state(), order_), 1);
  // Succeeds although pushes are still set to fail, because an order without lines returns before
  // any push.
  ASSERT_OK(Save());
  // Holds for both saves: the first had no removed line, so it did not need the figures either.
  EXPECT_EQ(client_->Calls("OrderNumBundleByHeadID"), 0);
}

}  // namespace
}  // namespace ovra::ordersave
