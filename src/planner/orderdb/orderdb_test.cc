/*
 * Exercises order storage, user preferences and sync-filter moves against a fixture app, with a
 * stub in place of the trade system's controller. Each test calls the functions through the app's
 * state, then checks what was stored, the filters in place or the error text. Order and Contractor
 * build the inputs from which shadow and contractor attributes are extracted. Failures are
 * provoked from outside, for example by making the stub fail, storing a value of the wrong type or
 * adding a trigger to the database file.
 */
#include "planner/orderdb/orderdb.h"

#include <thread>

#include "base/error/kinds.h"
#include "base/sqlite/database.h"
#include "base/text/encoding.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"

namespace ovra::orderdb {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using fixture::kOrders;

// GoogleTest builds a new fixture object for each test, so app_ and controller_ are not shared
// between tests.
class OrderDbTest : public ::testing::Test {
 protected:
  // This runs in the constructor's body, when both members exist, although controller_ is declared
  // after app_.
  OrderDbTest() { fixture::UseOrders(app_, controller_); }

  // Reads one attribute past the code under test, so the feature's own ones can be checked too. A
  // name that is not stored gives a null Value.
  Value Stored(std::string_view head_id, std::string_view name) const {
    return app_.Stored(kOrders, head_id, name);
  }
  // The database must exist before this is called, so a test first reads or stores an order. The
  // filters come as "key=value" in their stored order, which the ElementsAre checks depend on.
  TextList Filters() {
    TextList filters;
    const auto db = app_.app().dbs().GetSyncDb(kOrders).value();
    for (const auto& filter : db->GetSyncFilter().value().attributequeryfilter()) {
      filters.push_back(filter.key() + "=" + filter.stringval());
    }
    return filters;
  }

  fixture::PlannerApp app_;
  const std::shared_ptr<fixture::OrderControllerStub> controller_ =
      std::make_shared<fixture::OrderControllerStub>();
};

// Fills only the two parts that ExtractedAttributes reads. The head stays empty, since the stored
// JSON is passed separately.
purchaseorder::SDPurchaseOrder Order(rireroro::AdditionalFields fields,
                                     rireroro::SDContractorOrders contractors = {}) {
  purchaseorder::SDPurchaseOrder order;
  order.AdditionalFields = std::move(fields);
  order.ContractorOrders = std::move(contractors);
  return order;
}

// In the tests below, item 1 yields the HOGST attributes, item 2 the LASS ones and item 3 both.
rireroro::SDContractorOrder Contractor(int64_t item, std::string seller, std::string id) {
  rireroro::SDContractorOrder contractor;
  contractor.ServiceItemNum = item;
  contractor.OrderID = std::move(id);
  contractor.ServiceOrderID = "so-1";
  contractor.Order.SellerParty.OrgNum = std::move(seller);
  return contractor;
}

TEST_F(OrderDbTest, AnOrderNeverStoredIsAnEmptyResultAndIsFilteredOnFromThenOn) {
  const Result<std::string> read = getBytesFromLocalSyncDB(app_.state(), "h1");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), "local sync DB does not know about h1");
  EXPECT_TRUE(read.error().As<EmptyResult>());
  EXPECT_THAT(Filters(), ElementsAre("_headId=h1"));
  // The attribute read takes another path than the bytes read, but it too adds its filter before
  // it finds nothing.
  ASSERT_FALSE(getOrderAttributesFromLocalSyncDB(app_.state(), "h2"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=h1", "_headId=h2"));
}

TEST_F(OrderDbTest, StoresTheOrderWithItsShadowAndContractorAttributes) {
  const std::string json = R"({"head":{"PurchaseHeadId":"h1"}})";
  const auto plain = Order({{"approved", true}, {"note", "first"}});
  ASSERT_OK(persistOrderToSyncDb(app_.state(), "h1", json, &plain));
  EXPECT_THAT(controller_->Added(), ElementsAre("h1"));
  // Confirms that persistOrderToSyncDb passes true as the last argument of AddOrder.
  EXPECT_THAT(controller_->SkipSyncs(), ElementsAre(true));
  EXPECT_EQ(getBytesFromLocalSyncDB(app_.state(), "h1").value(), json);
  // The head id comes from the JSON text, as the order object given with it has no head.
  EXPECT_EQ(getOrderFromLocalSyncDB(app_.state(), "h1").value().order.Head.PurchaseHeadID, "h1");
  // The shadow field's name gains a type suffix, and the boolean true is stored as the number 1.
  EXPECT_EQ(Stored("h1", "approved_Boolean"), Value(1));
  EXPECT_EQ(Stored("h1", "_modifiedBy"), Value(app_.state()->email));
  // Without contractor orders the whole block in ExtractedAttributes is skipped, so even
  // "_serviceOrderId" is absent and not empty text.
  for (const char* name : {"_serviceOrderId", "_workTeamOrgNumHOGST", "_workTeamOrgNumLASS",
                           "_orderId", "_forwarderOrderId"}) {
    EXPECT_EQ(Stored("h1", name), Value()) << name;
  }

  // A second save adds names, and what was stored keeps its value.
  const auto changed =
      Order({{"approved", true}, {"note", "second"}, {"contractDate", "2024-05-31"}},
            {Contractor(1, "A", "o-1"), Contractor(2, "B", "o-2")});
  ASSERT_OK(persistOrderToSyncDb(app_.state(), "h1", json, &changed));
  EXPECT_EQ(Stored("h1", "note"), Value("first"));
  // The date becomes seconds since the epoch at midnight UTC: 19874 days times 86400 is
  // 1717113600.
  EXPECT_EQ(Stored("h1", "contractDate_Date"), Value(1717113600.0));
  EXPECT_EQ(Stored("h1", "_serviceOrderId"), Value("so-1"));
  // Contractor 1 supplies seller A and order o-1, contractor 2 supplies seller B and forwarder
  // order o-2.
  EXPECT_EQ(Stored("h1", "_workTeamOrgNumHOGST"), Value("A"));
  EXPECT_EQ(Stored("h1", "_workTeamOrgNumLASS"), Value("B"));
  EXPECT_EQ(Stored("h1", "_orderId"), Value("o-1"));
  EXPECT_EQ(Stored("h1", "_forwarderOrderId"), Value("o-2"));
  const ValueMap attributes = getOrderAttributesFromLocalSyncDB(app_.state(), "h1").value();
  EXPECT_FALSE(attributes.contains("_value"));
  EXPECT_FALSE(attributes.contains("_headId"));
  EXPECT_TRUE(attributes.contains("note"));

  // A single contractor order with item 3 fills both pairs, so seller C stands under both team
  // names and both order ids are the same.
  const auto both = Order({}, {Contractor(3, "C", "o-3")});
  ASSERT_OK(persistOrderToSyncDb(app_.state(), "h2", "{}", &both));
  EXPECT_EQ(Stored("h2", "_workTeamOrgNumHOGST"), Value("C"));
  EXPECT_EQ(Stored("h2", "_workTeamOrgNumLASS"), Value("C"));
  EXPECT_EQ(Stored("h2", "_orderId"), Stored("h2", "_forwarderOrderId"));
}

// An order stored before the trade system gave its contractor order a service order keeps an
// empty id; the id that a later save brings is stored in its place, where a value is kept.
TEST_F(OrderDbTest, AnEmptyStoredAttributeTakesTheValueOfALaterSave) {
  const std::string json = R"({"head":{"PurchaseHeadId":"h1"}})";
  rireroro::SDContractorOrder draft = Contractor(1, "A", "o-1");
  draft.ServiceOrderID = "";
  const auto first = Order({{"note", "first"}}, {draft});
  ASSERT_OK(persistOrderToSyncDb(app_.state(), "h1", json, &first));
  // The empty id is stored as text and not left out, which gives the second save something to
  // replace.
  EXPECT_EQ(Stored("h1", "_serviceOrderId"), Value(""));

  const auto saved = Order({{"note", "second"}}, {Contractor(1, "A", "o-1")});
  ASSERT_OK(persistOrderToSyncDb(app_.state(), "h1", json, &saved));
  EXPECT_EQ(Stored("h1", "_serviceOrderId"), Value("so-1"));
  EXPECT_EQ(Stored("h1", "note"), Value("first"));
}

TEST_F(OrderDbTest, NothingIsWrittenWhenTheControllerFails) {
  controller_->Fail("AddOrder", Errorf("controller is down"));
  // The bytes variant goes through persistOrderToSyncDb with a null order, so a failing controller
  // stops it as well.
  EXPECT_THAT(persistOrderBytesToSyncDb(app_.state(), "h1", "{}"), FailsWith("controller is down"));
  EXPECT_FALSE(getBytesFromLocalSyncDB(app_.state(), "h1"));
}

TEST_F(OrderDbTest, AStoredValueThatIsNoText) {
  // Stored by another client in a collection that holds numbers there.
  app_.app().servers().PublishLayer(kOrders, {{"_value", "Double"}});
  // The feature exists but has no "_value", which must give a different error from an order that
  // is not stored.
  app_.Put(kOrders, "h1", {{"note", "x"}});
  EXPECT_THAT(getBytesFromLocalSyncDB(app_.state(), "h1"),
              FailsWith("order feature missing _value"));
  // The device pulls the orders that it has asked for.
  EXPECT_FALSE(getBytesFromLocalSyncDB(app_.state(), "h2"));
  app_.Put(kOrders, "h2", {{"_value", 5.0}});
  EXPECT_THAT(getBytesFromLocalSyncDB(app_.state(), "h2"),
              FailsWith("order feature has incorrect _value type 5"));
}

TEST_F(OrderDbTest, PreferencesNeedNoControllerAndNameNobodyInTheLog) {
  // A preference write that went through AddOrder would fail from here on, so the successful set
  // below shows that it does not.
  controller_->Fail("AddOrder", Errorf("controller is down"));
  const fixture::LogCapture log;
  auto& env = app_.env();
  const auto state = app_.state();
  const planner::ByteResult none = UserPrefForKey(env, state, "map");
  EXPECT_EQ(none.Bytes, "");
  EXPECT_EQ(none.Failure, "");
  // The explicit length of 3 keeps the zero byte and what follows it, where a plain literal would
  // end at "a".
  const planner::BoolResult set = SetUserPrefForKey(env, state, "map", std::string("a\0b", 3));
  EXPECT_TRUE(set.Success) << set.Failure;
  EXPECT_EQ(UserPrefForKey(env, state, "map").Bytes, std::string("a\0b", 3));
  EXPECT_EQ(ParseJson(Stored(state->email, "_value").AsText()).value().Get("map"), Value("YQBi"));
  EXPECT_THAT(controller_->Added(), IsEmpty());
  // The lines of the store itself name the user's record.
  for (const std::string_view line :
       std::views::split(log.Text(), '\n') | std::views::transform([](auto part) {
         return std::string_view(part.begin(), part.end());
       })) {
    // These words occur in the messages of userPrefMap and Persist, which picks out the lines that
    // must not show the address.
    if (line.contains("prefs") || line.contains("shadow") || line.contains("attributes")) {
      EXPECT_THAT(line, Not(HasSubstr(state->email)));
    }
  }
}

TEST_F(OrderDbTest, PreferencesSetAtOnceAreAllKept) {
  auto& env = app_.env();
  const auto state = app_.state();
  // Set alone first, so the database and the record exist before the threads start.
  ASSERT_TRUE(SetUserPrefForKey(env, state, "first", "1").Success);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The index is captured by value because the loop changes it while the thread may still be
    // running.
    threads.emplace_back([&, i] {
      EXPECT_TRUE(SetUserPrefForKey(env, state, "key" + std::to_string(i), "v").Success);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const ValueMap prefs = userPrefMap(state).value();
  // One key from before plus four from the threads. Without the lock, two threads could read the
  // same map and the later write would drop the other's key.
  EXPECT_EQ(prefs.size(), 5u);
}

TEST_F(OrderDbTest, MovesTheSyncFilterOfANewHeadId) {
  ASSERT_FALSE(getBytesFromLocalSyncDB(app_.state(), "old"));
  const auto db = app_.app().dbs().GetSyncDb(kOrders).value();
  // Only databases with an attribute index on the head id are considered for a move, so the test
  // creates that index itself.
  ASSERT_OK(db->db().CreateAttributeIndexForFieldName("_headId"));
  // No filter names "unknown", so the call succeeds without adding one for "new".
  ASSERT_OK(changeSyncFilterForNewHeadID(app_.state(), "unknown", "new"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=old"));
  // Moving a filter onto itself must not lose it, although a move adds the new filter and then
  // removes the old.
  ASSERT_OK(changeSyncFilterForNewHeadID(app_.state(), "old", "old"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=old"));
  ASSERT_OK(changeSyncFilterForNewHeadID(app_.state(), "old", "new"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=new"));
}

// The new filter comes before the old one goes: a move that fails keeps the old, answers the
// failure, and is done when it is tried again.
TEST_F(OrderDbTest, AFilterThatCannotMoveStaysAndTheMoveFails) {
  ASSERT_FALSE(getBytesFromLocalSyncDB(app_.state(), "old"));
  const auto db = app_.app().dbs().GetSyncDb(kOrders).value();
  ASSERT_OK(db->db().CreateAttributeIndexForFieldName("_headId"));
  // Works on the database file through a connection of its own. An ASSERT that fails in here
  // leaves only the lambda, not the test.
  const auto exec = [&](std::string_view sql) {
    auto file = sqlite::Database::Open(db->db().DbPath()).value();
    ASSERT_OK(file->Write().ExecScript(sql));
    file->Close();
  };
  // A filter that names the new id cannot be stored.
  exec(R"(CREATE TRIGGER no_new BEFORE INSERT ON keyvalues WHEN instr(NEW.value, 'new') > 0
            BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;)");
  // The trigger aborts an insert whose value contains "new", and its message has to come through
  // in the joined error.
  EXPECT_THAT(changeSyncFilterForNewHeadID(app_.state(), "old", "new"),
              FailsWith("the disk is full"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=old"));
  exec("DROP TRIGGER no_new;");
  ASSERT_OK(changeSyncFilterForNewHeadID(app_.state(), "old", "new"));
  EXPECT_THAT(Filters(), ElementsAre("_headId=new"));

  // A database that cannot tell whether it has the head ids' index is not passed over.
  ASSERT_OK(db->db().Close());
  // The closed database cannot answer whether it has the index, and the call must report that
  // instead of succeeding as if there were no filter to move.
  EXPECT_THAT(changeSyncFilterForNewHeadID(app_.state(), "new", "newer"),
              FailsWith("unable to tell whether UMOrdre has an attribute index for _headId"));
}

}  // namespace
}  // namespace ovra::orderdb
