#include <random>
#include <thread>

#include "base/cache/values.h"
#include "base/error/kinds.h"
#include "base/task/event.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "planner/localorders/changelog.h"
#include "planner/localorders/slim_list.h"
#include "planner/localorders/store.h"
#include "planner/orderdb/orderdb.h"
#include "proxy/server/cache_server.h"
#include "sync/grabber/grabber.h"
#include "testing/check/check.h"
#include "testing/planner/orders.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"

namespace ovra::localorders {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using fixture::kOrders;

// "TYPE PATH TO" for each change; none is not an empty log.
std::optional<std::vector<std::string>> Shown(const std::optional<diff::Changelog>& log) {
  // Keeps an absent log apart from an empty one: the first stays nullopt, the second becomes an
  // empty vector. Tests that compare with std::vector<std::string>() therefore also assert that a
  // log is present.
  if (!log) return std::nullopt;
  std::vector<std::string> shown;
  for (const diff::Change& change : *log) {
    shown.push_back(change.Type + " " + text::Join(change.Path, "-") + " " +
                    Sprintf("%v", change.To));
  }
  return shown;
}

// Gives each test its own app, controller and client. The order guard is not part of it: it
// belongs to the process, so a test that takes an order's guard must also free it.
class LocalOrdersTest : public ::testing::Test {
 protected:
  LocalOrdersTest() {
    fixture::UseOrders(app_, controller_);
    app_.Update([&](planner::PlannerState& state) { state.sdClient = client_; });
    // A removal waits until the test releases it.
    controller_->OnRemoveOrder([this](std::string_view) {
      // The order of the three steps is what tests wait on: removing_ says that the removal has
      // reached the controller, release_ holds it there, and removed_ says that it has passed the
      // gate.
      removing_.Set();
      release_.Wait();
      removed_.Set();
    });
    // The gate starts open, so removals run straight through unless a test calls release_.Reset()
    // first.
    release_.Set();
  }

  planner::PlannerEnv& env() { return app_.env(); }
  planner::PlannerStatePtr state() { return app_.state(); }

  // An order that the trade system knows, accepted so that the rules keep its dates.
  static std::string Order(std::string_view head_id, std::string_view message,
                           std::string_view more = "") {
    // The extra text lands inside the head object right after Message, so it must be empty or
    // begin with a comma, as in R"(, "MuniNum": 1)".
    return Sprintf(R"({"head": {"PurchaseHeadId": "%s", "OrderNum": 7, "HeadStatusNum": 2,
                       "SellerName": "Skog AS", "Message": "%s"%s}})",
                   head_id, message, more);
  }
  planner::ByteResult Persist(std::string_view head_id, std::string_view json) {
    return PersistPurchaseOrderLocally(env(), state(), head_id, json);
  }
  PurchaseOrderSlim Row(std::string_view head_id) {
    // Takes for granted that the order has a row; call it for listed orders only.
    return _slimOrderForHeadID(env(), state(), head_id).value();
  }
  // An absent log shows as the single entry "none", so that IsEmpty() matches only a log that is
  // there and has no changes.
  std::vector<std::string> LoggedPaths(std::string_view head_id) {
    return Shown(Row(head_id).Changelog).value_or(std::vector<std::string>{"none"});
  }
  // The save states that the host heard of, in order.
  std::vector<std::string> SaveStates() {
    // Taking the events also empties the queue, so each call returns what came since the last one.
    // Tests call it and ignore the result to discard the events of their set-up. A cleared state
    // shows as the head id and a bare colon, "h-1:".
    std::vector<std::string> states;
    for (const pb::PBCallback& event : app_.events().Take()) {
      if (event.has_savestate()) {
        states.push_back(event.savestate().headid() + ":" + event.savestate().state());
      }
    }
    return states;
  }
  void PutList(std::string_view bytes) {
    // Writes the bytes unparsed under the organisation's list key, which lets tests plant a list
    // that is broken or altered by hand.
    ASSERT_OK(cache::BytesToCache(*state()->cacheServer, "local_orders_" + state()->orgNum, bytes));
  }
  std::string StoredValue(std::string_view head_id) {
    const Value value = app_.Stored(kOrders, head_id, orderdb::kValueAttribute);
    // A value that is absent or not text reads as "", so comparing two such results proves
    // something only when an order was stored before.
    return value.IfText() ? *value.IfText() : "";
  }

  fixture::PlannerApp app_;
  const std::shared_ptr<fixture::OrderControllerStub> controller_ =
      std::make_shared<fixture::OrderControllerStub>();
  task::Event removing_, release_, removed_;
  const std::shared_ptr<standin::InMemoryPlannerClient> client_ =
      std::make_shared<standin::InMemoryPlannerClient>();
};

TEST_F(LocalOrdersTest, StoresAnOrderThenLogsItsEdits) {
  EXPECT_EQ(LocalPurchaseOrders_SlimJSON(env(), state()).Bytes, "[]");
  const planner::ByteResult first = Persist("h-1", Order("h-1", "Hei"));
  ASSERT_EQ(first.Failure, "");
  EXPECT_EQ(*env().currentHeadId().Lock(), "h-1");
  EXPECT_EQ(StoredValue("h-1"), first.Bytes);
  // A new order has no row to show "saving" in.
  EXPECT_THAT(SaveStates(), ElementsAre("h-1:"));
  PurchaseOrderSlim row = Row("h-1");
  // A first store has nothing to compare with, yet the row carries an empty log rather than none.
  EXPECT_EQ(Shown(row.Changelog), std::vector<std::string>());
  EXPECT_EQ(row.OrderNum, 7);
  EXPECT_EQ(row.SellerName, "Skog AS");
  EXPECT_EQ(row.HeadStatusNum, 2);

  // Noise and the lines never enter the log; an edited field keeps its newest change.
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hallo", R"(, "SellerName": " Skog AS ")")).Failure, "");
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hallo!", R"(, "MuniNum": 3420,
      "PurchaseLine": [{"AssortmentName": "Gran"}])"))
                .Failure,
            "");
  // Message went from "Hei" to "Hallo" to "Hallo!" over two stores and has one entry, with the
  // last value. SellerName gained spaces in the second store and lost them in the third; both
  // differ only in white space at the ends, so neither is logged.
  EXPECT_THAT(LoggedPaths("h-1"), ElementsAre("update Message Hallo!", "update MuniNum 3420"));
  ASSERT_OK_AND_ASSIGN(const SDPurchaseOrder stored,
                       getPurchaseOrderFromLocal(env(), state(), "h-1"));
  EXPECT_EQ(stored.Head.Message, "Hallo!");
  EXPECT_EQ(GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), "h-1").Bytes,
            StoredValue("h-1"));

  // A new order, without order number, has no log to keep.
  ASSERT_EQ(Persist("h-2", R"({"head": {"PurchaseHeadId": "h-2"}})").Failure, "");
  ASSERT_EQ(Persist("h-2", R"({"head": {"PurchaseHeadId": "h-2", "Message": "x"}})").Failure, "");
  // changeLogFromPreviousSave() returns nullopt for an order without a number, but the row still
  // shows an empty log; an absent one would read "none" here.
  EXPECT_THAT(LoggedPaths("h-2"), IsEmpty());
  ASSERT_OK_AND_ASSIGN(const PurchaseOrderSlims rows, localPurchaseOrders(env(), state()));
  EXPECT_EQ(rows.size(), 2u);
}

TEST_F(LocalOrdersTest, AFailedStoreIsAnsweredAndEndsSaved) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  // Discards the events of the store above, so that the loop sees only those of the failing
  // stores.
  SaveStates();
  const std::string before = StoredValue("h-1");
  // The first input is cut-off JSON; the second is well-formed but has text where the order number
  // belongs. Both must fail as invalid order data.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "Feil ved lokal lagring. ugyldige ordredata: "},
      {R"({"head": {"OrderNum": "sju"}})", "Feil ved lokal lagring. ugyldige ordredata: "},
  };
  for (const auto& [bytes, failure] : cases) {
    EXPECT_THAT(Persist("h-1", bytes).Failure, HasSubstr(failure));
    // The row exists by now, so "saving" is announced first. The second event matters most:
    // without it the host would go on showing a save that has already failed.
    EXPECT_THAT(SaveStates(), ElementsAre("h-1:saving", "h-1:"));
    EXPECT_EQ(Row("h-1").SaveState, "");
    EXPECT_EQ(StoredValue("h-1"), before);
  }
  EXPECT_EQ(Persist("", Order("h-1", "x")).Failure, "HeadID cannot be empty");
  EXPECT_THAT(SaveStates(), IsEmpty());  // No row has an empty head id.
}

TEST_F(LocalOrdersTest, AnEditThatFindsNoListIsNotStored) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  const std::string before = StoredValue("h-1");
  // Read before the list is broken, so that the same rows can be put back afterwards.
  ASSERT_OK_AND_ASSIGN(const PurchaseOrderSlims rows, localPurchaseOrders(env(), state()));
  PutList("[{");
  EXPECT_THAT(Persist("h-1", Order("h-1", "Hallo")).Failure, HasSubstr("Feil ved lokal lagring"));
  // Stored without its change in a log, the edit would be taken for the trade system's value.
  EXPECT_EQ(StoredValue("h-1"), before);

  PutList(ToJson(rows).value());
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hallo")).Failure, "");
  // The refused store left "Hei" as the stored message, so the retry still finds the difference
  // and logs it. Had the order been written without its row, both sides would now say "Hallo" and
  // the edit would be missing from the log.
  EXPECT_THAT(LoggedPaths("h-1"), ElementsAre("update Message Hallo"));
}

TEST_F(LocalOrdersTest, RecordsSaveStatesOfListedOrdersOnly) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hallo", R"(, "MuniNum": 1)")).Failure, "");
  const std::vector<std::string> logged = LoggedPaths("h-1");
  SaveStates();

  // Without a row there is nowhere to record the state, and the host is told nothing either.
  setSlimSaveState(env(), state(), "h-404", {.saving = true}, false);
  EXPECT_THAT(SaveStates(), IsEmpty());

  // The failure text itself becomes the row's state.
  setSlimSaveState(env(), state(), "h-1", {.failed = "Lagring til VSYS feilet"}, false);
  EXPECT_EQ(Row("h-1").SaveState, "Lagring til VSYS feilet");
  EXPECT_EQ(LoggedPaths("h-1"), logged);  // Kept as it was, in its order.
  setSlimSaveState(env(), state(), "h-1", {.saving = true}, false);
  EXPECT_EQ(Row("h-1").SaveState, "saving");
  EXPECT_EQ(LoggedPaths("h-1"), logged);
  // The two calls above pass false and leave the log alone; this successful save passes true and
  // leaves an empty one.
  setSlimSaveState(env(), state(), "h-1", {.saveOk = true}, true);
  EXPECT_EQ(Row("h-1").SaveState, "");
  EXPECT_THAT(LoggedPaths("h-1"), IsEmpty());
  EXPECT_THAT(SaveStates(), ElementsAre("h-1:Lagring til VSYS feilet", "h-1:saving", "h-1:"));
  EXPECT_EQ((SaveState{.failed = "x", .saving = true}).String(),
            "failed: x, saving: true, saveOk: false");
}

TEST_F(LocalOrdersTest, ServerCopiesEmptyOrKeepTheLog) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hallo")).Failure, "");
  const std::string newer = Order("h-1", "Fra VSYS", R"(, "MuniNum": 5)");
  // With kKeepLog the stored order is replaced while the log still holds the user's "Hallo", not
  // the incoming "Fra VSYS". With kServerCopy below, the same order empties the log.
  ASSERT_OK(_persistPurchaseOrderLocally(env(), state(), newer, ChangeLogMode::kKeepLog));
  EXPECT_THAT(LoggedPaths("h-1"), ElementsAre("update Message Hallo"));
  ASSERT_OK(_persistPurchaseOrderLocally(env(), state(), newer, ChangeLogMode::kServerCopy));
  EXPECT_THAT(LoggedPaths("h-1"), IsEmpty());
  EXPECT_THAT(_persistPurchaseOrderLocally(env(), state(), nullptr, ChangeLogMode::kServerCopy),
              FailsWith("Cannot persist PO (nothing provided)"));
}

TEST_F(LocalOrdersTest, GuardsEachOrder) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  const std::string before = StoredValue("h-1");
  SaveStates();
  {
    // Holds the guard of h-1 until the end of this block. Each call below is refused at once
    // instead of waiting, and each has a message of its own.
    const oqsync::Grab held("h-1", "a save to the trade system");
    EXPECT_EQ(Persist("h-1", Order("h-1", "x")).Failure,
              "PersistPurchaseOrderLocally already in flight, not supported");
    EXPECT_EQ(GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), "h-1").Failure,
              "Hentes allerede");
    EXPECT_EQ(RemoveFromLocalPurchaseOrders(env(), state(), "h-1").Failure,
              "Ordren er allerede i bruk, prøv igjen");
    EXPECT_EQ(Persist("h-2", Order("h-2", "x")).Failure, "");  // Another order runs.
  }
  EXPECT_EQ(StoredValue("h-1"), before);
  // Only h-2 appears: the refused store of h-1 announced no state, not even "saving".
  EXPECT_THAT(SaveStates(), ElementsAre("h-2:"));
}

TEST_F(LocalOrdersTest, RemovesInTheBackgroundUnderTheOrdersGuard) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  // Closes the gate, so that the removal stays in the controller while the checks below run.
  release_.Reset();
  ASSERT_TRUE(RemoveFromLocalPurchaseOrders(env(), state(), "h-1").Success);
  // The row is gone as soon as the call returns, although the controller has not finished the
  // removal.
  EXPECT_FALSE(hasOrderLocally(env(), state(), "h-1"));
  // Makes sure that the background work has reached the controller, and so holds the order's
  // guard, before a store is tried.
  removing_.Wait();
  // A store meanwhile would be removed with the order: it is refused.
  EXPECT_EQ(Persist("h-1", Order("h-1", "x")).Failure,
            "PersistPurchaseOrderLocally already in flight, not supported");
  release_.Set();
  removed_.Wait();
  EXPECT_THAT(controller_->Removed(), ElementsAre("h-1"));
  // Freed once the controller is done; a head id without a row is removed too.
  while (!oqsync::ProcessGrabber().Grab("h-1", "test")) std::this_thread::yield();
  // The loop ended by taking the guard for the test itself; kept, it would block later work on h-1
  // in this process.
  oqsync::ProcessGrabber().UnGrab("h-1");
  // Still set from the first removal; without the reset the wait below would return at once and
  // the check could run too early. The gate stays open, so this removal is not held.
  removed_.Reset();
  ASSERT_TRUE(RemoveFromLocalPurchaseOrders(env(), state(), "h-404").Success);
  removed_.Wait();
  EXPECT_THAT(controller_->Removed(), ElementsAre("h-1", "h-404"));

  PutList("{");
  EXPECT_THAT(RemoveFromLocalPurchaseOrders(env(), state(), "h-2").Failure,
              HasSubstr("Fjerning feilet, kontakt support. "));
}

TEST_F(LocalOrdersTest, RecreatesRowsOfThisOrganisationsStoredOrders) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  ASSERT_EQ(Persist("h-9", Order("h-9", "Hei")).Failure, "");
  ASSERT_EQ(orderdb::SetUserPrefForKey(env(), state(), "theme", "dark").Failure, "");
  // Takes away the row only; the stored order stays and is what the row is rebuilt from.
  ASSERT_TRUE(removeFromSlim(env(), state(), "h-1").value());
  const std::string org = state()->orgNum;
  // Only the first entry should gain a row: h-2 belongs to another organisation, and nothing is
  // stored as an order under the last two.
  controller_->List({{"h-1", org}, {"h-2", "999999999"}, {"kari@ulvmark.no", org}, {"h-404", org}});
  ASSERT_OK(RecreateSlimList(env(), state()));
  ASSERT_OK_AND_ASSIGN(const PurchaseOrderSlims rows, localPurchaseOrders(env(), state()));
  std::vector<std::string> ids;
  for (const PurchaseOrderSlim& row : rows) ids.push_back(row.HeadID);
  // h-9 keeps its row and its place although the controller does not list it, and the recreated
  // h-1 comes after it.
  EXPECT_THAT(ids, ElementsAre("h-9", "h-1"));
  EXPECT_EQ(Shown(rows[1].Changelog), std::vector<std::string>());
}

TEST_F(LocalOrdersTest, ReadsTheListAndTheSignState) {
  PutList("null");
  EXPECT_EQ(LocalPurchaseOrders_SlimJSON(env(), state()).Bytes, "[]");
  EXPECT_EQ(SlimOrderForHeadID(env(), state(), "h-x").Failure,
            "Feil ved lasting av ordre. ukjent ordre h-x");
  const Result<SDPurchaseOrder> missing = getPurchaseOrderFromLocal(env(), state(), "h-x");
  ASSERT_FALSE(missing);
  // The kind of the error matters, not just the failure: changeLogFromPreviousSave() stays quiet
  // on EmptyResult and logs other errors.
  EXPECT_NE(missing.error().As<EmptyResult>(), nullptr);

  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  const std::string signed_order = R"({"head": {"PurchaseHeadId": "h-1", "OrderNum": 7,
      "HeadStatusNum": 2}, "additionalFields": {"verifiedContractEnvelopeKey": "env-1",
      "nickName": "Nord", "coSigners": {"rows": [
        {"cells": [{"column": "email", "value": "a@b.no"}]},
        {"cells": [{"column": "email", "value": "c@d.no"}]}]}}})";
  // Writes the order without going through a store, so its row does not change with it. The lines
  // below then set the envelope key and clear the count in the row by hand.
  ASSERT_OK(orderdb::persistOrderBytesToSyncDb(state(), "h-1", signed_order));
  PurchaseOrderSlims rows = localPurchaseOrders(env(), state()).value();
  rows[0].VerifiedContractEnvelopeKey = "env-1";
  rows[0].ExpectedCoSignerCount.reset();
  PutList(ToJson(rows).value());
  const PurchaseOrderSlim listed = Row("h-1");
  // Filled in while reading: the stored order has two rows under coSigners, hence 2.
  EXPECT_EQ(listed.ExpectedCoSignerCount, 2);
  EXPECT_EQ(listed.VerifiedContractEnvelopeKey, "env-1");
  // The stored row stays as it was until it is next written.
  const std::string stored =
      cache::BytesFromCache(*state()->cacheServer, "local_orders_" + state()->orgNum)->value();
  EXPECT_THAT(stored, HasSubstr(R"("expectedCoSignerCount":null)"));
  EXPECT_EQ(valueForAdditionalField(env(), state(), "h-1", "nickName").value(), Value("Nord"));
  // A field that the order lacks is a success without a value; an order that is not stored is a
  // failure.
  EXPECT_EQ(valueForAdditionalField(env(), state(), "h-1", "none").value(), std::nullopt);
  EXPECT_THAT(valueForAdditionalField(env(), state(), "h-x", "nickName"),
              FailsWith("feil ved lasting av oppdrag h-x: "));

  // Without a row the order is not activated here, stored or not.
  ASSERT_TRUE(removeFromSlim(env(), state(), "h-1").value());
  const planner::ByteResult read =
      GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), "h-1");
  // Both are empty: this is an answer without an order, not an error, even though the order's
  // bytes are still stored.
  EXPECT_EQ(read.Bytes, "");
  EXPECT_EQ(read.Failure, "");
}

// A list that cannot be read is not a list without the order: reading the order fails with the
// list's error, as reading the list does.
TEST_F(LocalOrdersTest, AListThatCannotBeReadFailsTheReadOfAnOrder) {
  ASSERT_EQ(Persist("h-1", Order("h-1", "Hei")).Failure, "");
  ASSERT_OK_AND_ASSIGN(const PurchaseOrderSlims rows, localPurchaseOrders(env(), state()));
  std::string list = ToJson(rows).value();
  // Inserts just before the closing bracket, giving valid JSON in which the row of h-1 is intact
  // and a second row has a number as its head id. A reader that stopped at the first match would
  // not notice.
  list.insert(list.size() - 1, R"(, {"headId": 5})");
  PutList(list);
  const std::string failed = LocalPurchaseOrders_SlimJSON(env(), state()).Failure;
  ASSERT_THAT(failed, ::testing::StartsWith("Lasting av ordre feilet. "));

  const planner::ByteResult read =
      GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), "h-1");
  EXPECT_EQ(read.Bytes, "");
  EXPECT_EQ(read.Failure, failed);
}

TEST(ChangeLog, SkipsNoiseAndWhatTheTradeSystemOwns) {
  struct Case {
    diff::Path path;
    Value from, to;
    bool skipped;
  };
  // The zero fraction is tried in both directions, since either side may carry it. An absent
  // SellerName against "Skog" must be kept: there is no text on one side to trim and compare.
  // Resale, LastModified shows that server-set names count below the first step too.
  const Case cases[] = {
      {{"ContractDate"}, Value("2026-01-01T00:00:00"), Value("2026-02-01T00:00:00"), false},
      {{"ValidToDate"}, Value("2026-01-01T00:00:00"), Value("2026-01-01T00:00:00.000000"), true},
      {{"ValidToDate"}, Value("2026-01-01T00:00:00.000000"), Value("2026-01-01T00:00:00"), true},
      {{"SellerName"}, Value("Skog"), Value("  Skog\t"), true},
      {{"SellerName"}, Value(), Value("Skog"), false},
      {{"MuniNum"}, Value(int64_t{1}), Value(int64_t{2}), false},
      {{}, Value("a"), Value("b"), true},
      {{"Products", "0", "Vol"}, Value(int64_t{1}), Value(int64_t{2}), true},
      {{"SupplyPoints", "0"}, Value(), Value("x"), true},
      {{"ModifiedBy"}, Value("a"), Value("b"), true},
      {{"RowVersion"}, Value("a"), Value("b"), true},
      {{"Resale", "LastModified"}, Value("a"), Value("b"), true},
      {{"TransactionHistoryNum"}, Value(int64_t{1}), Value(int64_t{2}), true},
  };
  diff::Changelog log;
  diff::Changelog kept;
  for (const Case& c : cases) {
    const diff::Change change{.Type = "update", .Path = c.path, .From = c.from, .To = c.to};
    EXPECT_EQ(skipDiff(change), c.skipped) << text::Join(c.path, "-") << " " << Sprintf("%v", c.to);
    log.push_back(change);
    if (!c.skipped) kept.push_back(change);
  }
  EXPECT_EQ(Shown(filterOutIrrelevantLocalChanges(log)), Shown(kept));
  // The only change is noise, so the result is an empty log and not an absent one.
  EXPECT_EQ(Shown(filterOutIrrelevantLocalChanges({log[1]})), std::vector<std::string>());
}

TEST(ChangeLog, DropsFrozenFieldsOfAnAcceptedOrder) {
  diff::Changelog log;
  for (const char* field : {"ContractDate", "ValidToDate", "OwnershipMark", "Message"}) {
    log.push_back({.Type = "update", .Path = {field}, .From = Value("a"), .To = Value("b")});
  }
  // A change without a path has no field to look up and must pass this filter.
  log.push_back({.Type = "update", .Path = {}, .From = Value("a"), .To = Value("b")});
  rireroro::SDExtPurchaseOrder head;
  EXPECT_EQ(Shown(filterOutChangesFrozenByServer(log, nullptr)), Shown(log));
  // The head has no status yet, which counts as 0; with 1 below it is still under the limit of 2,
  // so the log comes back whole.
  EXPECT_EQ(Shown(filterOutChangesFrozenByServer(log, &head)), Shown(log));
  head.HeadStatusNum = 1;
  EXPECT_EQ(Shown(filterOutChangesFrozenByServer(log, &head)), Shown(log));
  head.HeadStatusNum = 2;
  // The three frozen fields go; Message and the change without a path stay, in their old order.
  EXPECT_EQ(Shown(filterOutChangesFrozenByServer(log, &head)),
            Shown(diff::Changelog{log[3], log[4]}));
}

TEST_F(LocalOrdersTest, ThreadsShareTheList) {
  constexpr int kOrderCount = 20;
  // Each order is listed before the threads start: a thread's store is refused while another
  // holds the order, so without this an order could be listed first by the last store below,
  // and a new row keeps no log.
  for (int i = 0; i < kOrderCount; ++i) {
    const std::string id = Sprintf("h-%d", i);
    ASSERT_EQ(Persist(id, Order(id, "first")).Failure, "");
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = Sprintf("h-%d", i);
        // Of the eight threads, 0, 1, 4 and 5 store, 2 and 6 set save states, and 3 and 7 read.
        // Results of the stores and reads are ignored, since a call may be refused while another
        // thread holds the same order.
        switch (t % 4) {
          case 0:
          case 1:
            (void)Persist(id, Order(id, Sprintf("m%d", t)));
            break;
          case 2:
            setSlimSaveState(env(), state(), id, {.saving = true}, false);
            break;
          default:
            (void)LocalPurchaseOrders_SlimJSON(env(), state());
            (void)GetPurchaseOrderFromLocal_PurchaseOrderJson(env(), state(), id);
        }
      }
    });
  }
  // All threads must be done before the final stores, which would otherwise be refused now and
  // then.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kOrderCount; ++i) {
    const std::string id = Sprintf("h-%d", i);
    ASSERT_EQ(Persist(id, Order(id, "last")).Failure, "");
  }
  ASSERT_OK_AND_ASSIGN(const PurchaseOrderSlims rows, localPurchaseOrders(env(), state()));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kOrderCount));
  for (int i = 0; i < kOrderCount; ++i) {
    // A lost update of the shared list would show as a missing row, a double insert as a count of
    // 2.
    EXPECT_EQ(std::ranges::count(rows, Sprintf("h-%d", i), &PurchaseOrderSlim::HeadID), 1);
    const std::vector<std::string> paths = LoggedPaths(Sprintf("h-%d", i));
    EXPECT_THAT(paths, ElementsAre("update Message last")) << i;
  }
}

TEST_F(LocalOrdersTest, StoresNothingOfGarbledOrders) {
  // The fixed seed gives the same garbled inputs on each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string valid = Order("h-1", "Hei");
  ASSERT_EQ(Persist("h-1", valid).Failure, "");
  for (int i = 0; i < 200; ++i) {
    std::string bytes = valid;
    for (int n = 0; n < 3; ++n) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Every third input is also cut to a random shorter length, which may be 0.
    if (i % 3 == 0) bytes.resize(random() % bytes.size());
    // Read anew in each round, because an earlier garbled order may have been accepted and stored.
    const std::string before = StoredValue("h-1");
    const planner::ByteResult result = Persist("h-1", bytes);
    // Success is allowed: a changed letter inside the message, for example, still leaves a
    // readable order. Only a refused one must leave the stored value untouched.
    if (!result.Failure.empty()) {
      EXPECT_THAT(result.Failure, HasSubstr("Feil ved lokal lagring")) << bytes;
      EXPECT_EQ(StoredValue("h-1"), before) << bytes;  // Nothing of it was stored.
    }
  }
  // Whatever was accepted or refused above, the list itself must still be readable.
  const planner::ByteResult listed = LocalPurchaseOrders_SlimJSON(env(), state());
  EXPECT_EQ(listed.Failure, "");
}

}  // namespace
}  // namespace ovra::localorders
