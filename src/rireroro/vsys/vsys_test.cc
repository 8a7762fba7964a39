/*
 * Drives the client's operations against a fake trade server and checks three things: the decoded
 * answer, the requests that were sent, and what reached the log. The fixture puts records on the
 * server, and a test may then override an answer by route or inject a fault before it calls. The
 * same client object is reached directly and through references to the three operation sets, so a
 * call by either path runs the same code. Order matters within a test: a fault without Once stays
 * until ClearFaults, and request counts run on until ClearRequests. Reads that must meet a changed
 * answer ask for a web mode, since a stored copy could otherwise reply.
 */
#include "rireroro/vsys/vsys.h"

#include <functional>
#include <random>

#include "base/error/kinds.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "rireroro/bundles/bundles.h"
#include "rireroro/production/production.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/trade_client/trade_client.h"

namespace ovra::vsys {
namespace {

using rireroro::SDContractorOrder;
using rireroro::SDExtPurchaseLine;
using rireroro::SDExtPurchaseOrder;
using rireroro::SDRetroSupplyPoint;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

// One row of a contractor order search. The item number tells the kind of work: 1 is harvesting, 2
// forwarding and 3 both. The status is fixed at 2, the status the free-text search asks for.
Value SearchRow(std::string_view id, int64_t order_num, int64_t item) {
  return ValueMap{{"orderId", std::string(id)},
                  {"orderNum", order_num},
                  {"serviceItemNum", item},
                  {"orderStatusNum", 2}};
}

// The department is a Value and not a text, so that a test can give one of the wrong type, as
// AddTimberOrder does with the number 7.
Value Seller(std::string_view org_num, std::string_view name, Value department) {
  return ValueMap{{"sellerParty", ValueMap{{"orgNum", std::string(org_num)},
                                           {"name", std::string(name)},
                                           {"departmentName", std::move(department)}}}};
}

// A new fixture is built for each test, so records, faults, routes and the request count do not
// carry over from one test to the next.
class VsysTest : public ::testing::Test {
 protected:
  // A purchase head ph-9 (order number 4711) served by so-1: co-h harvests for team 911, co-f
  // forwards for team 922.
  void AddTimberOrder(std::vector<Value> rows = {SearchRow("co-f", 2, 2),
                                                 SearchRow("co-h", 1, 1)}) {
    // The default rows put the forwarder first. Code that took the first row as the harvester
    // would swap the teams, and the bundle test would catch it. The number 4711 belongs to the
    // purchase head, not to a contractor order.
    trade_.server().PutServiceOrder(ValueMap{{"orderId", "so-1"}, {"tradeOrderId", "ph-9"}}, 4711,
                                    ValueList(rows.begin(), rows.end()));
    // Only co-h gets a contractor order with a head here. Its forest owner has spaces around the
    // name, to show that the summary trims them.
    trade_.server().AddContractorOrder(
        {.id = "co-h", .head_id = "ph-9", .order_num = 4711, .forest_owner = " Ola Skog "});
    trade_.server().PutOrder("co-h", Seller("911", " Hogst AS ", " Lag 1 "));
    // A department that is the number 7: the bundle must read it as an empty team name and not
    // fail on it.
    trade_.server().PutOrder("co-f", Seller("922", "Lass AS", 7));
    // The purchase head grid needs its own row; without it a lookup by ph-9 or by 4711 would find
    // no head.
    trade_.server().AddPurchaseHead(ValueMap{{"PurchaseHeadId", "ph-9"}, {"OrderNum", 4711}});
  }

  // An unsaved order with values that saving must put right: spaces in both organisation numbers,
  // a supply point still tied to head "old", and lines starting in January 2020, a period long
  // past.
  SDExtPurchaseOrder NewPurchase() {
    SDExtPurchaseOrder order{.SellerOrgNum = " 911 222 333 "};
    order.SupplyPoints.push_back({.HeadID = "old", .Name = "Vei"});
    for (int64_t number : {1, 2}) {
      order.Products.push_back(
          {.AssortmentNum = number, .MPartyOrgNum = "123 456", .PeriodStart = 202001});
    }
    return order;
  }

  // The period as year and month in one number: December 2026 gives 2026 * 100 + 12 = 202612. It
  // uses the fixture's clock and that clock's device location, so the month is the one the code
  // under test sees, also close to midnight at a month's end.
  int64_t CurrentPeriod() const {
    const oqtime::Civil now = oqtime::ToCivil(clock_.Now(), oqtime::DeviceLocation(clock_));
    return int64_t{now.year} * 100 + now.month;
  }

  // Members are built in the order they are declared, and each one here needs those above it: the
  // trade client takes the clock, the client takes the trade client's share, and the references
  // bind to the client. Moving one up would use an object that is not built yet.
  FakeClock clock_;
  fixture::TradeClient trade_{clock_};
  // Const, which the tests can afford because the operations are const members; one that lost its
  // const would stop compiling here.
  const Client vsys_{trade_.shared_client()};
  // Calls through these references are resolved by the set's own declaration, so they also check
  // which operations a set offers and its default arguments.
  const tradeclient::PlannerClient& planner_ = vsys_;
  const tradeclient::MobileClient& mobile_ = vsys_;
  const tradeclient::SkogbrannClient& form_ = vsys_;
};

// The same purchase is reached by service order id, by purchase order number and by head id, and
// each path must give an equal bundle.
TEST_F(VsysTest, ABundleComesFromAnyOfItsNumbersWithTheTeamsTheRightWayRound) {
  AddTimberOrder();
  // The three reads run before the loop starts, as elements of one list; the body then makes the
  // same checks on each.
  for (const auto& read : {
           vsys_.OrderNumBundleByServiceOrderID("so-1"),
           rireroro::OrderNumBundleByOrderNum(vsys_.trade(), "4711"),
           planner_.OrderNumBundleByHeadID("ph-9", {}),
       }) {
    ASSERT_OK(read);
    // The harvester is co-h although its row comes second: the rows are told apart by their item
    // number, not by their place.
    EXPECT_EQ(read->ContractorOrderID, "co-h");
    EXPECT_EQ(read->ForwarderOrderID, "co-f");
    EXPECT_EQ(read->ServiceOrderID, "so-1");
    EXPECT_EQ(read->PurchaseOrderHeadId, "ph-9");
    EXPECT_EQ(read->PurchaseOrderNum, "4711");
    EXPECT_EQ(read->WorkTeamOrgNumHOGST, "911");
    EXPECT_EQ(read->WorkTeamOrgNumLASS, "922");
    // The summary repeats the parties in a form for display, so its texts are trimmed: " Hogst AS
    // " is checked as "Hogst AS" below.
    const ordermetadata::Summary& summary = *read->Summary;
    EXPECT_EQ(summary.ForestOwnerName, "Ola Skog");
    EXPECT_EQ(summary.HarvestingAssignment->OrganizationNumber, "911");
    EXPECT_EQ(summary.HarvestingOrganizationName, "Hogst AS");
    EXPECT_EQ(summary.HarvestingTeamName, "Lag 1");
    EXPECT_EQ(summary.ForwardingAssignment->OrderID, "co-f");
    EXPECT_EQ(summary.ForwardingOrganizationName, "Lass AS");
    EXPECT_EQ(summary.ForwardingTeamName, "");  // A department that is no text.
    // The fake clock gives the same time here as during the read, so an exact comparison holds.
    EXPECT_EQ(summary.FetchedAt, oqtime::ToUnixMilli(clock_.Now()));
    // Zero marks a summary that has not been filled from the purchase head yet;
    // AddPurchaseHeadMetadata raises it to 1.
    EXPECT_EQ(summary.SourceVersion, 0);
  }

  // The municipality: by name when the head has one, else by its number in the code book.
  trade_.server().SetCodebook(
      ValueMap{{"Municipalities", ValueList{ValueMap{{"Key", 301}, {"Value", " Oslo "}}}}}, true);
  // The number is text with a leading zero, while the code book's key is the number 301. They
  // match only when the text is read as a number: "0301" becomes 301, whose value " Oslo " is then
  // trimmed.
  trade_.server().PutPurchaseOrder(
      ValueMap{{"PurchaseHeadId", "ph-9"}, {"MunicipalityNum", "0301"}});
  ASSERT_OK_AND_ASSIGN(model::OrderNumBundle bundle, vsys_.OrderNumBundleByServiceOrderID("so-1"));
  ASSERT_OK(rireroro::AddPurchaseHeadMetadata(vsys_.trade(), &bundle));
  EXPECT_EQ(bundle.Summary->MunicipalityName, "Oslo");
  EXPECT_EQ(bundle.Summary->SourceVersion, 1);
  // Now the head names its municipality itself. That name wins, and the code book is not needed.
  trade_.server().PutPurchaseOrder(ValueMap{{"PurchaseHeadId", "ph-9"}, {"MuniName", "Asker"}});
  // The count is taken before the call and compared after it, since the first lookup above has
  // already asked for the code book.
  const size_t books = trade_.server().http().RequestCount("/vhx/api/v2/Register/GetCodebook");
  ASSERT_OK(rireroro::AddPurchaseHeadMetadata(vsys_.trade(), &bundle));
  EXPECT_EQ(bundle.Summary->MunicipalityName, "Asker");
  EXPECT_EQ(trade_.server().http().RequestCount("/vhx/api/v2/Register/GetCodebook"), books);
  // Answers the request for ph-8 with the record of ph-7. The id in the answer must be compared
  // with the one asked for, or another head's municipality would end up in this bundle.
  trade_.server().http().Route("GET /vhx/api/v1/rest/io/ph-8",
                               http::JsonResponse(200, R"({"PurchaseHeadId": "ph-7"})"));
  bundle.PurchaseOrderHeadId = "ph-8";
  EXPECT_THAT(rireroro::AddPurchaseHeadMetadata(vsys_.trade(), &bundle),
              FailsWith("purchase head ID mismatch: requested ph-8, received ph-7"));
  // An id of spaces counts as missing and is refused with another message than a mismatch.
  bundle.PurchaseOrderHeadId = " ";
  EXPECT_THAT(rireroro::AddPurchaseHeadMetadata(vsys_.trade(), &bundle),
              FailsWith("order bundle has no purchase head ID"));
}

TEST_F(VsysTest, ABundleNeedsAHarvestingOrderAndAFindableServiceOrder) {
  // The service order has one contractor order, but it is for forwarding only. The error still
  // says that there is none, because a bundle is built around the harvesting order.
  AddTimberOrder({SearchRow("co-f", 2, 2)});
  EXPECT_THAT(vsys_.OrderNumBundleByServiceOrderID("so-1"),
              FailsWith("service order so-1 has no contractor order"));
  // A query with no number set has nothing to search by and is refused.
  EXPECT_THAT(rireroro::OrderNumBundle(vsys_.trade(), {}),
              FailsWith("invalid order num bundle query"));
  // "47x" must not be read as 47 by stopping at the first letter.
  EXPECT_THAT(rireroro::OrderNumBundleByOrderNum(vsys_.trade(), "47x"),
              FailsWith("invalid order num bundle query for purchase order num '47x'"));
  const auto none = rireroro::OrderNumBundleByOrderNum(vsys_.trade(), "99");
  EXPECT_THAT(none, FailsWith("no service order found for purchase order num '99'"));
  // A search that worked but found nothing carries EmptyResult, so that callers can tell it from a
  // failed request.
  EXPECT_NE(none.error().As<EmptyResult>(), nullptr);
  // The bundle by head id first looks up the service order, so the lookup's own error, 0 heads
  // where 1 was expected, is kept inside the bundle's message.
  const auto headless = planner_.OrderNumBundleByHeadID("ph-unknown", {});
  EXPECT_THAT(headless, FailsWith("cannot get bundle without service order for ph-unknown: "
                                  "expected 1 purchase head, got 0"));
  // The grid reads a blank head id as no filter at all, so it would answer ph-9's bundle.
  for (const std::string_view blank : {"", " "}) {
    // Empty and blank must fail in the lookup itself, and then in the bundle that depends on it.
    EXPECT_THAT(planner_.GetServiceOrderIdForHeadID(blank, {}),
                FailsWith("expected 1 purchase head, got 0"));
    EXPECT_THAT(planner_.OrderNumBundleByHeadID(blank, {}),
                FailsWith("cannot get bundle without service order for"));
  }

  // A combined order is read once as both works; without a forwarding row the forwarding
  // assignment is there, empty.
  trade_.server().PutServiceOrder(ValueMap{{"orderId", "so-2"}}, 5000, {SearchRow("co-h", 1, 3)});
  // The row of so-3 has item number 1, harvesting alone, while the row of so-2 above has 3 and
  // stands for both works.
  trade_.server().PutServiceOrder(ValueMap{{"orderId", "so-3"}}, 5001, {SearchRow("co-h", 1, 1)});
  // Clears the requests so far, so that the count below covers the bundle of so-2 alone.
  trade_.server().http().ClearRequests();
  ASSERT_OK_AND_ASSIGN(const model::OrderNumBundle both,
                       vsys_.OrderNumBundleByServiceOrderID("so-2"));
  // The one order fills both places, and its seller 911 is both teams. A count of 1 for its
  // request shows that the second use did not read it again.
  EXPECT_EQ(both.ForwarderOrderID, "co-h");
  EXPECT_EQ(both.WorkTeamOrgNumLASS, "911");
  EXPECT_EQ(trade_.server().http().RequestCount("/api/v1.1/rest/Order/co-h"), 1);
  ASSERT_OK_AND_ASSIGN(const model::OrderNumBundle alone,
                       vsys_.OrderNumBundleByServiceOrderID("so-3"));
  // Unset and not an empty text, so callers can tell that there is no forwarder. In the summary
  // the assignment is there but equals a default one.
  EXPECT_EQ(alone.ForwarderOrderID, std::nullopt);
  EXPECT_EQ(alone.WorkTeamOrgNumLASS, std::nullopt);
  EXPECT_EQ(alone.Summary->ForwardingAssignment, ordermetadata::Assignment{});
}

// Numbers that the services would read as no filter, and answers that do not name their head, must
// fail and not lend the bundle another order's data.
TEST_F(VsysTest, ABundleTakesItsNumbersOnlyFromTheOrderThatWasAskedFor) {
  AddTimberOrder();
  // The search reads the number 0 as no filter: it would answer another order's service order.
  for (const std::string_view number : {"0", "-0", "000", "-4711"}) {
    // "-0" and "000" are zero in other spellings, so the check must be made on the parsed value.
    // "-4711" is refused as well, and not taken as 4711.
    EXPECT_THAT(
        rireroro::OrderNumBundleByOrderNum(vsys_.trade(), number),
        FailsWith(Sprintf("invalid order num bundle query for purchase order num '%v'", number)));
  }
  // No search was sent: the numbers are refused before the request, not by looking at its answer.
  EXPECT_EQ(trade_.server().http().RequestCount("/rest/Order/ServiceOrders"), 0);

  // Key figures that name no purchase head would stamp the order's features with number 0.
  for (const std::string_view body : {"{}", "null", "", R"({"orderNum": 4711})"}) {
    // The last body has the right order number but no head id, which shows that the id is what the
    // bundle requires.
    trade_.server().http().Route("GET /api/v2.0-beta/rest/KeyFigures",
                                 http::JsonResponse(200, std::string(body)));
    // Asks the web in each round, so that each routed body is the one being judged.
    const OptParms web = tradeclient::ReqParms{.Mode = cache::kReadWebUpdateCache};
    EXPECT_THAT(vsys_.OrderNumBundleByServiceOrderID("so-1", web),
                FailsWith("key figures of contractor order co-h name no purchase head"))
        << body;
  }
  // A head that is not numbered yet has a bundle without a number.
  trade_.server().http().Route("GET /api/v2.0-beta/rest/KeyFigures",
                               http::JsonResponse(200, R"({"orderId": "ph-9"})"));
  // The opposite case of the last body above: a head id without a number is enough.
  ASSERT_OK_AND_ASSIGN(const model::OrderNumBundle unnumbered,
                       vsys_.OrderNumBundleByServiceOrderID("so-1"));
  EXPECT_EQ(unnumbered.PurchaseOrderHeadId, "ph-9");
  EXPECT_EQ(unnumbered.PurchaseOrderNum, std::nullopt);
  // The key is left out of the map altogether. Writing 0 for it would look like a real order
  // number to a reader.
  EXPECT_FALSE(unnumbered.KeyValueMap().contains("orderNum"));

  // A register that answers no code book names no municipality: the summary is not marked as
  // read from the head. An object without the book's list of municipalities holds no book either.
  trade_.server().PutPurchaseOrder(ValueMap{{"PurchaseHeadId", "ph-9"}, {"MuniNum", 301}});
  // A copy that can be changed, since the call below writes into the summary.
  model::OrderNumBundle bundle = unnumbered;
  // An empty body, a JSON null, an empty object and an object holding only a message: each arrives
  // with status 200, so the status alone does not show that the book is missing.
  for (const std::string_view body : {"", "null", "{}", R"({"Message": "Vedlikehold"})"}) {
    trade_.server().http().Route("GET /vhx/api/v2/Register/GetCodebook",
                                 http::JsonResponse(200, std::string(body)));
    EXPECT_THAT(rireroro::AddPurchaseHeadMetadata(vsys_.trade(), &bundle),
                FailsWith("municipality register for purchase head ph-9"))
        << body;
    // The mark stays at 0 after a failure, so the summary does not claim to hold the head's data.
    EXPECT_EQ(bundle.Summary->SourceVersion, 0);
  }
}

// Follows one contractor order through its life, with the refusals checked first while nothing has
// been stored.
TEST_F(VsysTest, ContractorOrdersAreCreatedUpdatedFlaggedAndDeleted) {
  // Opened before the first call, because the check at the end looks for a line written during the
  // delete.
  const fixture::LogCapture log;
  SDContractorOrder order{.OwnershipMark = "AB"};
  EXPECT_THAT(vsys_.HandleContractorOrder(order), FailsWith("ServiceOrderID not set"));
  // The service order id is required for a delete too, so the same error must come with Deleted
  // set.
  order.Deleted = true;
  EXPECT_THAT(vsys_.HandleContractorOrder(order), FailsWith("ServiceOrderID not set"));
  order.ServiceOrderID = "so-1";
  // There is no OrderID, so the trade system has nothing to delete. The call succeeds with an
  // empty optional, and the count below shows that no request went out.
  ASSERT_OK_AND_ASSIGN(const auto never, vsys_.HandleContractorOrder(order));
  EXPECT_EQ(never, std::nullopt);
  EXPECT_EQ(trade_.server().http().RequestCount("/api/v1.1/rest/ContractorOrder"), 0);

  // Deleted is an optional; clearing it turns the same object back into an order to be created.
  order.Deleted.reset();
  ASSERT_OK_AND_ASSIGN(const auto created, planner_.HandleContractorOrder(order));
  // Both the optional order and its optional id are checked before they are dereferenced on the
  // next line.
  ASSERT_TRUE(created && created->OrderID);
  const std::string id = *created->OrderID;
  EXPECT_EQ(trade_.server().ContractorOrdersCreated(), 1);
  // The copy carries the OrderID from the answer, which is what makes the next call an update and
  // not a second create.
  SDContractorOrder changed = *created;
  changed.Volum = 300;
  ASSERT_OK_AND_ASSIGN(const auto updated, vsys_.HandleContractorOrder(changed));
  EXPECT_EQ(updated->Volum, 300);
  // Looks at the server's own record, since the answer alone could merely repeat what was sent.
  EXPECT_EQ(trade_.server().FullContractorOrder(id)->Get("volum").Number(), 300);
  ASSERT_OK_AND_ASSIGN(const auto read, planner_.GetContractorOrderWithHead(id, {}));
  EXPECT_EQ(read.order.OwnershipMark, "AB");

  // The values are mixed, one true and two false, so that an operation that always sent the same
  // value would show up in the list below.
  ASSERT_OK(mobile_.SetEverythingProduced(id, true));
  ASSERT_OK(mobile_.SetEverythingDeliveredToRoad(id, false));
  ASSERT_OK(vsys_.SetDataProcessorAgreement(id, false));
  EXPECT_THAT(trade_.server().Flags(id),
              ElementsAre("EverythingProduced/true", "EverythingDeliveredToRoad/false",
                          "dataProcessorAgreement/false"));

  // Only a 204 counts as deleted.
  trade_.server().http().Inject(
      Fault::WithStatus(200).On("/api/v1.1/rest/ContractorOrder/{id}").Once());
  changed.Deleted = true;
  // The injected 200 replaced the server's handling, so the order is still stored. The fault was
  // for one request, which lets the second delete reach the server and succeed.
  EXPECT_THAT(vsys_.HandleContractorOrder(changed),
              FailsWith(Sprintf("delete contractor order %v failed, got status gode 200", id)));
  ASSERT_OK(vsys_.HandleContractorOrder(changed));
  EXPECT_EQ(trade_.server().FullContractorOrder(id), std::nullopt);
  EXPECT_THAT(log.Text(), HasSubstr("Deleting contractor order " + id));
}

// Four rows cover the cases for the number 12345: matched as purchase number, as contractor order
// number, as both, and as neither.
TEST_F(VsysTest, TheFreeTextNumberMergesTwoSearchesHighestFirst) {
  // The purchase number is text in a row, while the order number is a number; both are set because
  // the two searches look at different fields.
  auto row = [](std::string_view id, int64_t order_num, std::string_view purchase) {
    Value value = SearchRow(id, order_num, 1);
    (*value.IfMap())["connectedTradeOrderNum"] = std::string(purchase);
    return value;
  };
  trade_.server().AddSearchRow(row("by-purchase", 100, "12345"));
  trade_.server().AddSearchRow(row("by-both", 12345, "12345"));
  trade_.server().AddSearchRow(row("by-number", 12345, "7"));
  trade_.server().AddSearchRow(row("neither", 999, "7"));
  ASSERT_OK_AND_ASSIGN(const auto rows, vsys_.SearchContractorOrderFreetext("12345", "Avd"));
  // The row "by-both" is found by both searches but must appear once: two hits and two hits make
  // three rows.
  ASSERT_THAT(rows, SizeIs(3));
  // These two share order number 12345, so their order between themselves is left open. The row
  // with number 100 must come after them.
  EXPECT_THAT((std::vector<std::string>{rows[0].OrderID, rows[1].OrderID}),
              UnorderedElementsAre("by-both", "by-number"));
  EXPECT_EQ(rows[2].OrderID, "by-purchase");

  const auto searches = trade_.server().http().Requests("/api/v1.1/rest/Order/ContractorOrders");
  // A number gives exactly two requests, checked in the order they were sent.
  ASSERT_THAT(searches, SizeIs(2));
  const Value first = ParseJson(searches[0].body).value();
  const Value second = ParseJson(searches[1].body).value();
  // Each search sets one of the two numbers; the first leaves the contractor order number at 0.
  EXPECT_EQ(first.Get("purchaseOrderNum").Number(), 12345);
  EXPECT_EQ(first.Get("contractorOrderNum").Number(), 0);
  EXPECT_EQ(second.Get("contractorOrderNum").Number(), 12345);
  for (const Value& sent : {first, second}) {
    EXPECT_EQ(sent.Get("pageSize").Number(), 10);
    // Empty although "Avd" was passed in: a number is searched for across departments.
    EXPECT_EQ(sent.Get("sellerDepartmentName").AsText(), "");
    EXPECT_EQ(sent.Get("sortDirection").AsText(), "desc");
    EXPECT_EQ(sent.Get("sortField").AsText(), "orderNum");
    EXPECT_EQ(ToJson(sent.Get("orderStatusNum")).value(), "[2]");
    // The field must be absent. Sending false instead would ask for orders that are not fully
    // produced.
    EXPECT_TRUE(sent.Find("everythingProduced") == nullptr);
  }

  // Other texts search suppliers within the department; the options' page size wins.
  const struct {
    std::string_view text;
    // The page size asked for in the options, where 0 means that none was chosen.
    int64_t page_size;
    // The page size expected in the request: 20 for a text, 50 for an empty text, and the caller's
    // own size when it gives one, as 7 does.
    int64_t sent;
  } cases[] = {{"0", 0, 20}, {"-5", 0, 20}, {"12a", 0, 20}, {"", 0, 50}, {"", 7, 7}};
  for (const auto& c : cases) {
    // Clears the requests of the earlier case, so that the list below holds this case's search
    // alone.
    trade_.server().http().ClearRequests();
    ASSERT_OK(vsys_.SearchContractorOrderFreetext(c.text, "Avd", {.PageSize = c.page_size}));
    const auto sent = trade_.server().http().Requests("/api/v1.1/rest/Order/ContractorOrders");
    // One request shows that the text was taken as a supplier's name: "0", "-5" and "12a" do not
    // count as order numbers.
    ASSERT_THAT(sent, SizeIs(1)) << c.text;
    const Value body = ParseJson(sent[0].body).value();
    EXPECT_EQ(body.Get("pageSize").Number(), c.sent) << c.text;
    EXPECT_EQ(body.Get("sellerDepartmentName").AsText(), "Avd");
    EXPECT_EQ(body.Get("originalSupplier").AsText(), c.text);
  }
}

// A 403 on one order's details removes that row; another failure must not shorten the list
// unnoticed.
TEST_F(VsysTest, TheSearchWithFullOrdersSkipsOnlyAForbiddenOne) {
  for (std::string_view id : {"co-a", "co-b", "co-c"}) {
    // co-c gets the higher order number, 3 against 1, and is the one not fully produced, so it can
    // be recognised both by its place and by the filter.
    Value row = SearchRow(id, id == "co-c" ? 3 : 1, 1);
    (*row.IfMap())["originalSupplierName"] = "Skogeier";
    (*row.IfMap())["sellerPartyDepartmentName"] = "Avd";
    (*row.IfMap())["everythingProduced"] = id != "co-c";
    trade_.server().AddSearchRow(std::move(row));
    // The ownership mark is found only in the full order, so the search must read it for each row.
    trade_.server().PutFullContractorOrder(
        ValueMap{{"orderId", std::string(id)}, {"serviceOrderId", "so-1"}, {"ownershipMark", "M"}});
  }
  // The search row of co-b stays in place; only the request for its details is refused.
  trade_.server().http().Route("GET /api/v1.1/rest/ContractorOrder/co-b",
                               http::JsonResponse(403, R"({"Message":"no"})"));
  const fixture::LogCapture log;
  // The order read on its own, through the set, before the search that reads it among others.
  ASSERT_OK_AND_ASSIGN(const auto found, mobile_.GetContractorOrderWithHead("co-a", {}));
  EXPECT_EQ(found.order.OwnershipMark, "M");
  ASSERT_OK_AND_ASSIGN(const auto hits,
                       vsys_.SearchContractorOrderWithOwnershipMark("skog", "Avd"));
  // co-b is gone from the three rows, and co-c comes first because the highest order number leads.
  ASSERT_THAT(hits, SizeIs(2));
  EXPECT_EQ(hits[0].ContractorOrderSearchResult.OrderID, "co-c");
  EXPECT_EQ(hits[1].ContractorOrderHead.OwnershipMark, "M");
  EXPECT_THAT(log.Text(), HasSubstr("Skipping contractor order co-b from search results because "
                                    "the detail request returned HTTP 403"));
  // The filter drops co-c, whose production is not finished, and co-b is still refused, so co-a
  // alone is left.
  ASSERT_OK_AND_ASSIGN(const auto produced,
                       mobile_.SearchContractorOrderWithOwnershipMark(
                           "skog", "Avd", rireroro::ContractorOrderSearchFilter{true, false}));
  ASSERT_THAT(produced, SizeIs(1));
  EXPECT_EQ(produced[0].ContractorOrderSearchResult.OrderID, "co-a");

  // Replaces the earlier answer for co-b. A 500 says nothing about the right to see the order, so
  // the whole search fails.
  trade_.server().http().Route("GET /api/v1.1/rest/ContractorOrder/co-b",
                               http::JsonResponse(500, R"({"Message":"down"})"));
  EXPECT_THAT(vsys_.SearchContractorOrderWithOwnershipMark("skog", "Avd"),
              FailsWith("server error"));
  const CancelContext cancelled = Context().WithCancel();
  // Cancelled before the call starts, so the outcome does not depend on timing.
  cancelled.Cancel();
  EXPECT_FALSE(
      vsys_.SearchContractorOrderWithOwnershipMarkContext(cancelled, "skog", "Avd").has_value());

  ASSERT_OK_AND_ASSIGN(const auto departments, mobile_.GetDepartments());
  // The three rows share one department, and it is listed once.
  EXPECT_THAT(departments, ElementsAre("Avd"));
}

// Covers the order from creation to deletion: the head is stored first, and its lines follow one
// by one.
TEST_F(VsysTest, AnExternalPurchaseOrderLivesHeadFirst) {
  SDExtPurchaseOrder order = NewPurchase();
  ASSERT_OK_AND_ASSIGN(const auto created, planner_.CreateExtPurchaseOrder(order));
  const std::string head = created.value.PurchaseHeadID;
  EXPECT_THAT(head, ::testing::StartsWith("ph-"));
  // The answer holds the two lines that were in the caller's order, and that order is left with
  // none: they were moved, not copied.
  EXPECT_THAT(created.value.Products, SizeIs(2));
  EXPECT_THAT(order.Products, SizeIs(0));
  // The id "old" is cleared, so that a copied supply point is not tied to the head it was copied
  // from.
  EXPECT_EQ(order.SupplyPoints[0].HeadID, "");
  const Value stored = *trade_.server().PurchaseOrder(head);
  EXPECT_EQ(stored.Get("SellerOrgNum").AsText(), "911222333");
  // The raw answer has an empty list of lines, which shows that the head was sent without them.
  // The two lines in the decoded value therefore came from the caller.
  EXPECT_THAT(created.raw, HasSubstr("\"PurchaseLine\":[]"));

  // Each line is taken as a copy, because created is const and saving a line writes into it.
  for (SDExtPurchaseLine line : created.value.Products) {
    // The new head's id has to be set on each line; a line without one is refused.
    line.HeadID = head;
    ASSERT_OK_AND_ASSIGN(const auto persisted, planner_.PersistExtPurchaseLine(line));
    // The line started at 202001 and is moved up to the current month in the caller's own object.
    EXPECT_EQ(line.PeriodStart, CurrentPeriod());
    EXPECT_EQ(line.MPartyOrgNum, "123456");
    // The row version comes from the server. From now on its presence makes a save an update.
    EXPECT_EQ(persisted.value.RowVersion, "1");
  }
  ASSERT_OK_AND_ASSIGN(auto read, vsys_.GetExtPurchaseOrder(head));
  ASSERT_THAT(read.value.Products, SizeIs(2));
  read.value.Message = "endret";
  // The order is passed as read, lines included, and the answer must still hold both of them.
  ASSERT_OK_AND_ASSIGN(const auto updated, vsys_.UpdateExtPurchaseOrder(read.value));
  EXPECT_EQ(updated.value.Message, "endret");
  EXPECT_THAT(updated.value.Products, SizeIs(2));
  // Activation takes the order by address, and the head status of the answer becomes 2.
  ASSERT_OK_AND_ASSIGN(const auto active, planner_.ActivateExtPurchaseOrder(&updated.value));
  EXPECT_EQ(active.value.HeadStatusNum, 2);

  // A stored line is updated, not created again.
  SDExtPurchaseLine line = read.value.Products[0];
  line.Vol = 80;
  ASSERT_OK_AND_ASSIGN(const auto again, vsys_.PersistExtPurchaseLine(line));
  // The plus sign is the fake server's mark of an update; a second create would have given "1" for
  // a new line.
  EXPECT_EQ(again.value.RowVersion, "1+");
  // The line id is an optional and is set here because the line was read back from the server.
  ASSERT_OK(vsys_.DeleteExtOrderLine(head, *line.LineID));
  ASSERT_OK_AND_ASSIGN(read, vsys_.GetExtPurchaseOrder(head));
  ASSERT_THAT(read.value.Products, SizeIs(1));
  // Deleting a line leaves the head active.
  EXPECT_EQ(read.value.HeadStatusNum, 2);
  // A line without a row version is only a warning, which names no contact.
  Value unstored = *trade_.server().PurchaseOrder(head);
  (*unstored.IfMap())["PurchaseLine"] =
      ValueList{ValueMap{{"LineId", "pl-x"},
                         {"RoadContactDay", "Kari 90000001"},
                         {"ModifiedBy", "kari@skog.invalid"},
                         {"ExtDeliveryScheduleList",
                          ValueList{ValueMap{{"ModifiedBy", "per@skog.invalid"},
                                             {"ConnectedSalesorders",
                                              ValueList{ValueMap{{"SellerName", "Ola Nordmann"},
                                                                 {"BuyerName", "Kari Nordmann"},
                                                                 {"SellerOrgNum", "911"}}}}}}}}};
  trade_.server().PutPurchaseOrder(unstored);
  // Opened only now, so that the checks cover what this last read logs.
  const fixture::LogCapture log;
  ASSERT_OK(vsys_.GetExtPurchaseOrder(head));
  EXPECT_THAT(log.Text(), HasSubstr("Got a product line from server without row RowVersion: "));
  // The names, the telephone number and the addresses sit at different depths: on the line, on its
  // delivery schedule and on the sales orders connected to that. Each level must be stripped
  // before the line is logged.
  for (std::string_view personal :
       {"90000001", "kari@skog", "per@skog", "Ola Nordmann", "Kari Nordmann"}) {
    EXPECT_THAT(log.Text(), ::testing::Not(HasSubstr(personal)));
  }
  // The organisation number is kept in the warning, so the line can still be traced.
  EXPECT_THAT(log.Text(), HasSubstr("911"));
  ASSERT_OK(vsys_.DeleteExtPurchaseOrder(head));
  EXPECT_EQ(trade_.server().PurchaseOrder(head), std::nullopt);
  // One order was created in the whole test: neither the update nor the activation made another.
  EXPECT_EQ(trade_.server().PurchaseOrdersCreated(), 1);
}

// First the refusals that need no request, then a create that fails at the server and is tried
// again with the same object.
TEST_F(VsysTest, PurchaseOrdersAreRefusedBeforeSendingAndAFailedCreateKeepsTheLines) {
  SDExtPurchaseOrder order = NewPurchase();
  order.HeadStatusNum = 0;
  EXPECT_THAT(vsys_.CreateExtPurchaseOrder(order), FailsWith("unexpected head status num 0"));
  // An unset status is accepted, where a status of 0 is not.
  order.HeadStatusNum.reset();
  order.PurchaseHeadID = "00000000-0000-0000-0000-000000000000";
  EXPECT_THAT(vsys_.UpdateExtPurchaseOrder(order),
              FailsWith("unable to update order without headID"));
  EXPECT_THAT(vsys_.ActivateExtPurchaseOrder(nullptr),
              FailsWith("unable to activate order without headID"));
  // The row version "3" makes this an update, so the line id is checked first. Once that is set,
  // the missing head id is the next thing refused.
  SDExtPurchaseLine line{.LineID = "00000000-0000-0000-0000-000000000000", .RowVersion = "3"};
  EXPECT_THAT(vsys_.PersistExtPurchaseLine(line), FailsWith("cannot update line without line ID"));
  line.LineID = "pl-1";
  EXPECT_THAT(vsys_.PersistExtPurchaseLine(line), FailsWith("line missing head ID"));
  // Not one of the five refused calls reached the purchase order service.
  EXPECT_EQ(trade_.server().http().RequestCount("/vhx/api/v1/rest/io"), 0);

  // An empty id takes the order back to one that can be created.
  order.PurchaseHeadID.clear();
  // Without Once the fault stays in place until it is cleared, so a repeated request inside the
  // call would fail too.
  trade_.server().http().Inject(Fault::WithStatus(500, "down").On("/vhx/api/v1/rest/io"));
  EXPECT_THAT(vsys_.CreateExtPurchaseOrder(order), FailsWith("down"));
  // After the failure the order holds both lines, in their places, and the supply point still has
  // its old head id. Changes to the caller's object must wait until the server has accepted the
  // head.
  ASSERT_THAT(order.Products, SizeIs(2));
  EXPECT_EQ(order.Products[1].AssortmentNum, 2);
  EXPECT_EQ(order.SupplyPoints[0].HeadID, "old");
  trade_.server().http().ClearFaults();
  // The same object is sent again without repair, and this time its lines follow into the answer.
  ASSERT_OK_AND_ASSIGN(const auto created, vsys_.CreateExtPurchaseOrder(order));
  EXPECT_THAT(created.value.Products, SizeIs(2));
}

// Only the all-zero id stands for none: a real id may hold a run of zeros, and an answer that
// names the all-zero id has made no record.
TEST_F(VsysTest, OnlyTheAllZeroIdIsNoneAndAnAnswerCarryingItMadeNothing) {
  // Holds five zeros in a row in its first group. A check that looked for a run of zeros, and not
  // for the whole all-zero id, would refuse it.
  constexpr char kHead[] = "7c100000-2b3d-4e5f-9a8b-1c2d3e4f5a6b";
  constexpr char kLine[] = "5f0c0000-7d1e-4a2b-9c3d-2e4f6a8b0c1d";
  constexpr char kNone[] = "00000000-0000-0000-0000-000000000000";
  // The order is stored directly on the server with these ids, since the ids the server makes
  // itself would not have the runs of zeros.
  trade_.server().PutPurchaseOrder(
      ValueMap{{"PurchaseHeadId", kHead},
               {"OrderNum", 4712},
               {"PurchaseLine",
                ValueList{ValueMap{{"LineId", kLine}, {"HeadId", kHead}, {"RowVersion", "1"}}}}});
  ASSERT_OK_AND_ASSIGN(auto read, vsys_.GetExtPurchaseOrder(kHead));
  read.value.Message = "endret";
  // The update passes the check on the head id and reaches the server, as the changed message
  // shows.
  ASSERT_OK_AND_ASSIGN(const auto updated, vsys_.UpdateExtPurchaseOrder(read.value));
  EXPECT_EQ(updated.value.Message, "endret");
  SDExtPurchaseLine line = read.value.Products.at(0);
  line.Vol = 80;
  ASSERT_OK_AND_ASSIGN(const auto saved, vsys_.PersistExtPurchaseLine(line));
  EXPECT_EQ(saved.value.RowVersion, "1+");
  // A stored line whose id is empty has none to be updated by.
  line.LineID = "";
  // The row version is still there, so the line is not quietly created as a new one when its id is
  // lost.
  EXPECT_THAT(vsys_.PersistExtPurchaseLine(line), FailsWith("cannot update line without line ID"));

  // One body serves the heads and the line, because it carries both ids as all zeros.
  const std::string none = Sprintf(R"({"PurchaseHeadId": "%s", "LineId": "%s"})", kNone, kNone);
  SDExtPurchaseOrder order = NewPurchase();
  // The fault names the method as well as the path, so it meets the create and leaves other
  // requests alone.
  trade_.server().http().Inject(Fault::WithStatus(200, none).On("POST /vhx/api/v1/rest/io").Once());
  EXPECT_THAT(vsys_.CreateExtPurchaseOrder(order), FailsWith("without a record"));
  // A 200 that made no record counts as a failed create, and the caller's order is left as it was.
  EXPECT_THAT(order.Products, SizeIs(2));
  EXPECT_EQ(order.SupplyPoints[0].HeadID, "old");
  trade_.server().http().Inject(
      Fault::WithStatus(200, none).On("PUT /vhx/api/v1/rest/io/{head}").Once());
  EXPECT_THAT(vsys_.UpdateExtPurchaseOrder(read.value), FailsWith("without a record"));
  // No row version, so this line goes out as a create, which is the request the next fault waits
  // for.
  SDExtPurchaseLine added{.AssortmentNum = 3, .HeadID = kHead};
  trade_.server().http().Inject(
      Fault::WithStatus(200, none).On("POST /vhx/api/v1/rest/io/{head}/line").Once());
  EXPECT_THAT(vsys_.PersistExtPurchaseLine(added), FailsWith("without a record"));
}

// One supply point is created, changed and deleted, followed by the volumes, the local locations
// and the distance to the nearest of them.
TEST_F(VsysTest, SupplyPointsLocalLocationsAndTheNearestOne) {
  SDRetroSupplyPoint point{.Name = "Avlegg", .PickupPoint = {.Latitude = 60, .Longitude = 10.5}};
  ASSERT_OK_AND_ASSIGN(SDRetroSupplyPoint created, planner_.CreateSupplyPoint("ph-1", point));
  // The point had no head id; it comes from the argument. The group id below is given by the
  // server and is needed for each later change.
  EXPECT_EQ(created.HeadID, "ph-1");
  EXPECT_FALSE(created.GroupID.empty());
  created.Name = "Ny";
  ASSERT_OK(planner_.UpdateSupplyPoint(created));
  ASSERT_OK_AND_ASSIGN(const auto points, mobile_.GetRetroSupplyPoints("ph-1", {}));
  ASSERT_THAT(points, SizeIs(1));
  EXPECT_EQ(points[0].Name, "Ny");
  point.TurningPoint.ModifiedBy = "kari@skog.invalid";
  const auto ungrouped = planner_.UpdateSupplyPoint(point);
  // The point from the start of the test still has no group id, unlike the created one. The error
  // names the point so that it can be found, but leaves out who changed it last.
  EXPECT_THAT(ungrouped, FailsWith("unable to update supply points without group id"));
  EXPECT_THAT(ungrouped.error().text(), HasSubstr("Avlegg"));
  EXPECT_THAT(ungrouped.error().text(), ::testing::Not(HasSubstr("kari@skog")));
  // A 201 is a success in HTTP, but saving a supply point takes only the expected status, so this
  // must fail.
  trade_.server().http().Inject(
      Fault::WithStatus(201, "{}").On("/VHX/api/v1/rest/io/{head}/supplypoint").Once());
  EXPECT_THAT(planner_.CreateSupplyPoint("ph-1", point),
              FailsWith("unexpected status code saving new map points 201"));
  ASSERT_OK(planner_.DeleteSupplyPoint("ph-1", created.GroupID));
  EXPECT_THAT(trade_.server().SupplyPoints("ph-1"), SizeIs(0));

  // The volume delivered to road keeps what it does not name. The buyer may be a person, whose
  // name stays out of the log.
  trade_.server().PutVolumeDelivered("ph-1", "sp-7",
                                     ValueList{ValueMap{{"OrderLineId", "l1"},
                                                        {"VolumeShipped", 12.5},
                                                        {"NextBuyerName", "Ola Kjøper"},
                                                        {"Later", "kept"}}});
  const fixture::LogCapture log;
  ASSERT_OK_AND_ASSIGN(const auto groups, vsys_.GetVolumeDeliveredToRoadGroup("ph-1", "sp-7"));
  // The log gives the ids and the number of groups, not their contents.
  EXPECT_THAT(log.Text(), HasSubstr("GetVolumeDeliveredToRoadGroup for ph-1/sp-7 OK: 1 groups"));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Ola")));
  ASSERT_THAT(groups, SizeIs(1));
  EXPECT_EQ(groups[0].VolumeShipped, 12.5);
  // "Later" is no field of the group's type, so it survives only because unnamed fields are kept
  // and written back.
  EXPECT_THAT(ToJson(groups[0]).value(), HasSubstr("\"Later\":\"kept\""));
  // With an empty supply point id the call is refused.
  EXPECT_THAT(vsys_.GetVolumeDeliveredToRoadGroup("ph-1", ""),
              FailsWith("without headID or supplyPointID"));
  ASSERT_OK(vsys_.MarkEverythingDeliveredToRoad("ph-1", "sp-7"));
  EXPECT_THAT(trade_.server().MarkedDelivered(), ElementsAre("ph-1/sp-7"));

  ASSERT_OK_AND_ASSIGN(const auto none, planner_.GetRetroLocalLocation("ph-1", {}));
  // A head without stored locations gives an empty list and not an error.
  EXPECT_THAT(none, SizeIs(0));
  trade_.server().PutLocalLocations(
      "ph-1", ValueList{ValueMap{{"Latitude", 60.1}, {"Longitude", 10.0}, {"Name", "far"}},
                        ValueMap{{"Latitude", 60.0}, {"Longitude", 10.5}, {"Name", "near"}}});
  // The earlier empty answer must not hide the two locations that were stored after it.
  ASSERT_OK_AND_ASSIGN(const auto locations, mobile_.GetRetroLocalLocation("ph-1", {}));
  ASSERT_THAT(locations, SizeIs(2));
  geometry::PointGeometry here = rireroro::Point(locations[1]);
  // A location's point is in degrees, as spatial reference 4326, which the distance does not
  // accept. It is measured in 25833, where the unit is the metre.
  EXPECT_EQ(here.SpatialReference.Wkid, 4326);
  EXPECT_THAT(rireroro::MinDist(locations, here), FailsWith("unsupported wkid"));
  // The longitude comes first: x is 10.5 and y is 60.0, the coordinates of the location named
  // "near".
  const reproj::XY utm = reproj::Project4326To25833(10.5, 60.0);
  // Placed 30 m east and 40 m north of that location, so the distance is the square root of 900 +
  // 1600, which is 50 m. The other location lies many kilometres away.
  here = {.X = utm.x + 30, .Y = utm.y + 40, .SpatialReference = {.Wkid = 25833}};
  ASSERT_OK_AND_ASSIGN(const double nearest, rireroro::MinDist(locations, here));
  EXPECT_NEAR(nearest, 50, 1e-6);
  // With no locations the answer is the largest double and not an error, so a comparison with a
  // limit finds nothing near.
  EXPECT_EQ(rireroro::MinDist({}, here).value(), std::numeric_limits<double>::max());
}

// A delete without a head or a group would name the head's list, or no head at all.
TEST_F(VsysTest, ASupplyPointIsNotDeletedWithoutItsIds) {
  ASSERT_OK_AND_ASSIGN(const SDRetroSupplyPoint kept,
                       planner_.CreateSupplyPoint("ph-1", {.Name = "Avlegg"}));
  // The create above sent a request of its own; clearing it lets the count below be zero.
  trade_.server().http().ClearRequests();
  // Three cases: no group, no head, and neither. The pointer from c_str stays good because kept
  // outlives the loop.
  for (const auto& [head, group] : {std::pair{"ph-1", ""}, {"", kept.GroupID.c_str()}, {"", ""}}) {
    EXPECT_THAT(planner_.DeleteSupplyPoint(head, group),
                FailsWith("unable to delete supply point without headID or groupID"))
        << head << "/" << group;
  }
  // Counts requests to every path, so a delete sent to some other address would show as well.
  EXPECT_EQ(trade_.server().http().RequestCount(), 0);
  EXPECT_THAT(trade_.server().SupplyPoints("ph-1"), SizeIs(1));
}

// The reload of an order's features drops every local location that the read leaves out: an
// answer with no body at all is not "none". The trade system's own "none" is null.
TEST_F(VsysTest, AnEmptyAnswerIsNoListOfLocalLocations) {
  trade_.server().PutLocalLocations("ph-1", ValueList{ValueMap{{"Latitude", 60.0}}});
  // Asks the web without a stored copy, since a copy could answer in place of the injected faults.
  const OptParms web = tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache};
  trade_.server().http().Inject(
      Fault::WithStatus(200, "").On("/VHX/api/v1/rest/io/{head}/locallocation").Once());
  EXPECT_FALSE(mobile_.GetRetroLocalLocation("ph-1", web).has_value());
  // The fault was for one request. The same read now gets the stored location, which shows that
  // the failure came from the empty answer alone.
  ASSERT_OK_AND_ASSIGN(const auto kept, mobile_.GetRetroLocalLocation("ph-1", web));
  EXPECT_THAT(kept, SizeIs(1));
  trade_.server().http().Inject(
      Fault::WithStatus(204, "").On("/VHX/api/v1/rest/io/{head}/locallocation").Once());
  // A 204 has no body either, but its status says that there is nothing, so the list is empty and
  // the read succeeds.
  ASSERT_OK_AND_ASSIGN(const auto none, mobile_.GetRetroLocalLocation("ph-1", web));
  EXPECT_THAT(none, IsEmpty());
}

// An answer of success other than 200 fails the read; the groups name their buyers, who may be
// persons, and stay out of the error.
TEST_F(VsysTest, TheBuyersOfTheVolumeDeliveredToRoadStayOutOfItsError) {
  const std::string groups = R"([{"OrderLineId": "l1", "NextBuyerName": "Ola Kjøper"}])";
  // 203 is a success status that this read does not accept, so the body ends up in the hands of
  // the error path.
  trade_.server().http().Inject(Fault::WithStatus(203, groups)
                                    .On("/VHX/api/v1/rest/io/{head}/supplypoint/{sp}/"
                                        "VolumeDeliveredToRoadGroup")
                                    .Once());
  const auto read = vsys_.GetVolumeDeliveredToRoadGroup("ph-1", "sp-7");
  EXPECT_THAT(read, FailsWith("unexpected status code 203 saving new map points. Body: "));
  // The message has a place for the body, and the buyer's name must not appear there.
  EXPECT_THAT(read.error().text(), Not(HasSubstr("Ola")));
}

// Takes a connection from creation to deletion, then goes through the related calls that are
// reached by the underlying client.
TEST_F(VsysTest, ResaleConnectionsAreMadeReadAndDeleted) {
  ASSERT_OK_AND_ASSIGN(
      const auto made,
      vsys_.CreateExtResaleConnection(
          {.SaleHeadID = "S1", .SaleOrderLineID = "SL1", .PurchaseOrderLineID = "PL1"}));
  // The answer is a list of shipment ids; its one entry is what the delete below needs.
  ASSERT_THAT(made.value, SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const auto existing, vsys_.GetExtResaleExistingConnections("PL1"));
  ASSERT_THAT(existing.value.ShipmentList, SizeIs(1));
  EXPECT_EQ(existing.value.ShipmentList[0].SaleHeadID, "S1");
  ASSERT_OK(vsys_.DeleteExtResaleConnection(made.value[0], "S1"));
  // The delete sends its two ids in the query and a JSON null as its body. The path is matched
  // exactly, so the reads under its resale paths do not count here.
  const auto deletes = trade_.server().http().Requests("/vhx/api/v1/rest/shipment");
  ASSERT_THAT(deletes, SizeIs(1));
  EXPECT_EQ(deletes[0].method, "DELETE");
  EXPECT_EQ(deletes[0].body, "null");
  EXPECT_THAT(deletes[0].url, HasSubstr("shipmentId=" + made.value[0] + "&saleOrderId=S1"));
  ASSERT_OK_AND_ASSIGN(const auto after, vsys_.GetExtResaleExistingConnections("PL1"));
  EXPECT_THAT(after.value.ShipmentList, SizeIs(0));

  ASSERT_OK_AND_ASSIGN(const auto period, rireroro::CreateExtResalePeriodConnection(
                                              vsys_.trade(), {.VolConnected = 12}));
  EXPECT_TRUE(period.value.has_value());
  ASSERT_OK(vsys_.SaveShipmentConnection({.VolConnected = "12", .ShipmentID = "sh-1"}));
  // A 204 is refused for this call, although reads in the same module take it to mean that there
  // is nothing.
  trade_.server().http().Inject(
      Fault::WithStatus(204).On("/vhx/api/shipment/SaveShipmentConnection").Once());
  EXPECT_THAT(vsys_.SaveShipmentConnection({.VolConnected = "12"}),
              FailsWith("/vhx/api/shipment/SaveShipmentConnection got unexpected status code 204"));
  // A 200 counts whatever its body holds, JSON or not.
  for (const std::string_view body : {"", "lagret", "{\"ok\": tru"}) {
    trade_.server().http().Inject(Fault::WithStatus(200, std::string(body))
                                      .On("/vhx/api/shipment/SaveShipmentConnection")
                                      .Once());
    EXPECT_TRUE(vsys_.SaveShipmentConnection({.VolConnected = "12"}).has_value()) << body;
  }
  // An unknown head gives an empty list here, not an error.
  ASSERT_OK_AND_ASSIGN(const auto resale, rireroro::GetResale(vsys_.trade(), "ph-none"));
  EXPECT_THAT(resale.value, SizeIs(0));
  ASSERT_OK_AND_ASSIGN(const auto found, rireroro::FindOrderLinesForResale(vsys_.trade(), {}));
  // The timestamp is filled in even for an empty query, which shows that an answer was decoded and
  // not a default made up.
  EXPECT_NE(found.value.Timestamp, Time{});
  // The key is the path below /vhx/api/, so this answer belongs to /vhx/api/v1/rest/so/S1.
  trade_.server().PutRetroAnswer(
      "v1/rest/so/S1",
      ValueMap{{"OrderId", "S1"}, {"Lines", ValueList{ValueMap{{"LineId", "SL1"}}}}});
  ASSERT_OK_AND_ASSIGN(const auto sale, rireroro::GetExtSalesOrder(vsys_.trade(), "S1"));
  ASSERT_THAT(sale.value.Lines, SizeIs(1));
  EXPECT_EQ(sale.value.Lines[0].LineID, "SL1");
}

// The answer to a saved connection is not read, and may carry the shipment's trading chain with
// the names and addresses of its sellers and buyers: the log gives only its size.
TEST_F(VsysTest, TheAnswerToASavedConnectionStaysOutOfTheLog) {
  const fixture::LogCapture log;
  // The name and the address lie two lists deep, where a check of the outer fields alone would
  // miss them.
  const std::string saved = R"({"ShipmentId": "sh-1", "ShipmentDeliverySourceList": [
      {"DeliverySourceTradingChainList": [{"SellerName": "Kari Nordmann",
                                           "SellerEMail": "kari@skog.no"}]}]})";
  trade_.server().http().Inject(
      Fault::WithStatus(200, saved).On("/vhx/api/shipment/SaveShipmentConnection").Once());
  ASSERT_OK(vsys_.SaveShipmentConnection({.VolConnected = "12", .ShipmentID = "sh-1"}));
  // The size in bytes is logged, which still tells an empty answer from a full one.
  EXPECT_THAT(log.Text(),
              HasSubstr(Sprintf("SaveShipmentConnection sh-1 result %d bytes", saved.size())));
  EXPECT_THAT(log.Text(), Not(HasSubstr("Kari")));
  EXPECT_THAT(log.Text(), Not(HasSubstr("kari@skog.no")));
}

// A success without a body is no answer: the planner would show the defaults it decoded as the
// trade system's lists, a purchase with nothing to sell on and no connections made. 204 says
// there is nothing, and stays so.
TEST_F(VsysTest, AResaleReadAnsweredWithoutABodyFails) {
  // Turns reads with different result types into one Status, so that they fit in a single table.
  const auto status = [](const auto& read) -> Status {
    if (!read) return read.error();
    return {};
  };
  // The route says where a fault must be injected so that this read meets it.
  struct Read {
    std::string_view route;
    std::function<Status()> read;
  };
  // The lambdas capture by reference and run later in the loop, while status and the fixture are
  // still alive.
  const Read reads[] = {
      {"/vhx/api/v1/rest/shipment/resale/orderlines/{id}",
       [&] { return status(planner_.GetExtResaleOrderLines("PL1")); }},
      {"/vhx/api/v1/rest/shipment/resale/findSaleOrders/{id}",
       [&] { return status(planner_.GetExtResaleShipmentList("PL1")); }},
      {"/vhx/api/v1/rest/shipment/resale/findSaleOrderLines/{id}",
       [&] { return status(planner_.GetExtResaleOrderLinesAllPeriods("PL1")); }},
      {"/vhx/api/v1/rest/shipment/resale/{id}",
       [&] { return status(planner_.GetExtResaleExistingConnections("PL1")); }},
      {"/vhx/api/purchase/GetOrderLinesForResale",
       [&] { return status(rireroro::GetResale(vsys_.trade(), "PL1")); }},
      {"/vhx/api/shipment/GetShipmentsByPurchaseOrderDeliveryScheduleId",
       [&] {
         return status(
             rireroro::GetShipmentsByPurchaseOrderDeliveryScheduleId(vsys_.trade(), "PL1"));
       }},
      {"/vhx/api/shipment/FindSaleOrdersForPurchaseResale",
       [&] { return status(rireroro::FindOrderLinesForResale(vsys_.trade(), {})); }},
  };
  // These reads need a stored answer of the right shape for the first, sound call in the loop; the
  // others do without.
  trade_.server().PutRetroAnswer("v1/rest/shipment/resale/orderlines/PL1", ValueList{});
  for (const char* key :
       {"v1/rest/shipment/resale/findSaleOrders/PL1",
        "v1/rest/shipment/resale/findSaleOrderLines/PL1", "v1/rest/shipment/resale/PL1"}) {
    trade_.server().PutRetroAnswer(
        key, ValueMap{{"HitCount", 0}, {"Timestamp", "2026-12-30T10:00:00Z"}});
  }
  // Each read is made three times: against the stored answer, against a 200 without a body, and
  // against a 204. Each fault serves one request, so the steps do not disturb each other.
  for (const Read& r : reads) {
    EXPECT_OK(r.read()) << r.route;
    trade_.server().http().Inject(Fault::WithStatus(200, "").On(r.route).Once());
    EXPECT_FALSE(r.read()) << r.route;
    trade_.server().http().Inject(Fault::WithStatus(204, "").On(r.route).Once());
    EXPECT_OK(r.read()) << r.route;
  }

  // One sales order, asked for by its id: an answer without it is none.
  trade_.server().PutRetroAnswer("v1/rest/so/S1", ValueMap{{"OrderId", "S1"}});
  ASSERT_OK(rireroro::GetExtSalesOrder(vsys_.trade(), "S1"));
  // Here the 204 is an error too, since the caller asked for one order by its id. A null, an
  // object without an id and an empty id are refused in the same way.
  for (const auto& [code, body] : std::vector<std::pair<int, std::string>>{
           {200, ""}, {204, ""}, {200, "null"}, {200, "{}"}, {200, R"({"OrderId": ""})"}}) {
    trade_.server().http().Inject(
        Fault::WithStatus(code, body).On("/vhx/api/v1/rest/so/{id}").Once());
    EXPECT_FALSE(rireroro::GetExtSalesOrder(vsys_.trade(), "S1").has_value())
        << code << " " << body;
  }
}

// Every read against answers that cannot be its record: a clear error, no crash, and no row kept.
TEST_F(VsysTest, BrokenAnswersGiveClearErrors) {
  AddTimberOrder();
  trade_.server().PutPurchaseOrder(ValueMap{{"PurchaseHeadId", "ph-9"}});
  trade_.server().PutVolumeDelivered("ph-9", "sp-1", ValueList{ValueMap{{"OrderLineId", "l1"}}});
  // In turn: JSON that stops midway, a body cut short, a list of numbers, wrong types for known
  // fields, and numbers of 1e40, which no 64-bit integer can hold.
  const Fault faults[] = {
      Fault::WithStatus(200, "{\"orders\": [{"),
      Fault::CutShort(),
      Fault::WithResponse(http::JsonResponse(200, "[1, 2]")),
      Fault::WithResponse(http::JsonResponse(200, R"({"orders": 5, "OrderNum": "x", "order": 5})")),
      Fault::WithResponse(http::JsonResponse(200, R"({"OrderNum": 1e40, "order": {"orderNum": 1e40},
                   "orders": [{"orderNum": 1e40}]})")),
  };
  // Two rows, one for the sound round and one for the broken rounds, so that the check on stored
  // rows can tell which round left something behind.
  trade_.server().AddSearchRow(SearchRow("co-x", 5, 1));
  trade_.server().AddSearchRow(SearchRow("co-y", 6, 1));
  // Runs ten reads and keeps the outcome of each, so the same set can be judged as all sound or
  // all broken.
  const auto reads = [&](std::string_view row_id) {
    std::vector<bool> ok;
    // Skips stored copies; a good copy from the first round would otherwise hide the faults.
    const OptParms web = tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache};
    ok.push_back(vsys_.GetExtPurchaseOrder("ph-9", web).has_value());
    ok.push_back(vsys_.GetServiceOrder("so-1", web).has_value());
    ok.push_back(vsys_.GetContractorOrders("so-1", web).has_value());
    ok.push_back(vsys_.SearchContractorOrderFreetext("skog", "").has_value());
    ok.push_back(vsys_.GetContractorOrderWithCache("", row_id, web).has_value());
    ok.push_back(planner_.GetRetroSupplyPoints("ph-9", web).has_value());
    ok.push_back(vsys_.OrderNumBundleByServiceOrderID("so-1", web).has_value());
    ok.push_back(mobile_.AttachmentsForContractorOrderID("co-h", web).has_value());
    ok.push_back(mobile_.GetRetroLocalLocation("ph-9", web).has_value());
    ok.push_back(vsys_.GetVolumeDeliveredToRoadGroup("ph-9", "sp-1", web).has_value());
    return ok;
  };
  // The sound round comes first: without it a failure below might only mean that a record was not
  // set up.
  for (const bool ok : reads("co-x")) EXPECT_TRUE(ok);
  for (const Fault& fault : faults) {
    trade_.server().http().ClearFaults();
    // The fault names no route, so it meets the requests of all ten reads, the smaller reads
    // inside a bundle included.
    trade_.server().http().Inject(fault);
    const std::vector<bool> ok = reads("co-y");
    // The index tells which of the ten reads let a broken answer through.
    for (size_t i = 0; i < ok.size(); ++i) EXPECT_FALSE(ok[i]) << i;
  }
  trade_.server().http().ClearFaults();
  // A sound read stores its row, and a broken answer for co-y must leave nothing stored.
  EXPECT_TRUE(rireroro::persistedContractorOrder(vsys_.trade(), "co-x").has_value());
  EXPECT_FALSE(rireroro::persistedContractorOrder(vsys_.trade(), "co-y").has_value());

  // Random texts search as they are, and break nothing.
  std::mt19937 random(7);
  // The generator has a fixed seed, so a failure comes back with the same texts on the next run.
  for (int i = 0; i < 50; ++i) {
    std::string text;
    // A text has 0 to 11 bytes of any value from 0 to 255, so zero bytes and invalid UTF-8 occur
    // as well.
    for (int n = random() % 12; n > 0; --n) text += static_cast<char>(random() % 256);
    const auto rows = vsys_.SearchContractorOrderFreetext(text, text);
    // The search may refuse such a text, but then the error must say something.
    if (!rows) EXPECT_FALSE(rows.error().text().empty());
  }
}

TEST_F(VsysTest, TheVolumeOperationsReadTheOrdersVolumesAndWreckFigures) {
  // One pickup location and one line, so that each list in the joined answer should have exactly
  // one entry.
  trade_.server().AddContractorOrder({.id = "co-v",
                                      .locations = {{"g1", "Stikkvei"}},
                                      .lines = {{.id = "l1", .assortment_num = 5}}});
  // The wreck figures are stored by kind, per assortment here and in total below, and the two
  // operations must each read their own.
  trade_.server().PutWreckAndDowngrade(
      "Assortment", "co-v",
      ValueList{
          ValueMap{{"volPerReason", 2.5}, {"assortmentNum", 5}, {"reasonDescription", "Råte"}}});
  trade_.server().PutWreckAndDowngrade(
      "Total", "co-v", ValueList{ValueMap{{"vol", 4.0}, {"isClassifiedAsWreck", true}}});
  const tradeclient::MobileClient& mobile = vsys_;
  // Without parameters, to show that the optional may be left empty.
  ASSERT_OK_AND_ASSIGN(const auto volumes, mobile.FetchAllVolumeStructs("co-v", std::nullopt));
  EXPECT_THAT(volumes.PickupLocations, SizeIs(1));
  EXPECT_THAT(volumes.HarvestedTotal, SizeIs(1));
  // The key is the id of the pickup location. Using at makes a missing location an exception and
  // not a new empty entry.
  EXPECT_THAT(volumes.ShippedTotal.at("g1"), SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const auto per, mobile.WreckAndDowngradePerAssortment("co-v", std::nullopt));
  ASSERT_THAT(per.list, SizeIs(1));
  EXPECT_EQ(per.list[0].VolPerReason, 2.5);
  EXPECT_EQ(per.list[0].ReasonDescription, "Råte");
  // The HTTP answer travels with the list, so its status can be read here.
  EXPECT_EQ(per.answer.StatusCode, 200);
  ASSERT_OK_AND_ASSIGN(const auto total, mobile.WreckAndDowngradeTotal("co-v", std::nullopt));
  ASSERT_THAT(total.list, SizeIs(1));
  EXPECT_TRUE(total.list[0].IsClassifiedAsWreck);
  // An order without stored figures is a failure, not an empty list.
  EXPECT_FALSE(mobile.WreckAndDowngradeTotal("co-none", std::nullopt));
  // The fault names no route and stays, so the reads behind the joined volumes are cut short and
  // the whole call must fail.
  trade_.server().http().Inject(Fault::CutShort());
  EXPECT_FALSE(mobile.FetchAllVolumeStructs("co-v", tradeclient::ReqParms{.Mode = "WebNoCache"}));
}

// The reads that the test above leaves out, each sound on a good answer and failing clearly on a
// broken one, whether it is read through the proxy's copy or from the web.
TEST_F(VsysTest, EveryOtherReadFailsClearlyOnABrokenAnswer) {
  AddTimberOrder();
  // AddTimberOrder lists co-f as a row but gives it no contractor order of its own, which the
  // reads by head id also go through.
  trade_.server().AddContractorOrder({.id = "co-f", .head_id = "ph-9"});
  // The volume reads need an order with a pickup location g1 and a line, which the timber order's
  // own contractor orders do not have.
  trade_.server().AddContractorOrder({.id = "co-p",
                                      .head_id = "ph-9",
                                      .service_order_id = "so-1",
                                      .locations = {{"g1", "Stikkvei"}},
                                      .lines = {{.id = "l1", .assortment_num = 10}}});
  trade_.server().PutRegisterParty("CONTRACTOR",
                                   ValueMap{{"partyId", "p1"}, {"orgNum", "911222333"}});
  trade_.server().PutRetroParty("SELLER", ValueMap{{"PartyId", "p2"}, {"OrgNum", "912345678"}});
  trade_.server().PutSellerList("912345678", ParseJson(R"([{"SellNum": 3}])").value());
  trade_.server().PutBuyerList("912345678", ParseJson(R"([{"PartyId": "b1"}])").value());
  trade_.server().AddRetroPriceList(ParseJson(R"({"PricelistNum": 2})").value());
  trade_.server().PutPriceList(310, ParseJson(R"({"PriselistNum": 310})").value());
  trade_.server().PutMeasuringTickets("o1", ParseJson(R"([{"measuringTicketId": "t1"}])").value());
  trade_.server().PutMeasuringTicket("o1", "t1", ParseJson(R"({"numberOfLogs": 40})").value());
  // Empty objects are enough for these resale reads: it is the shape of the answer that is tested,
  // not its contents.
  for (const char* path :
       {"v1/rest/shipment/resale/findSaleOrders/PL1",
        "v1/rest/shipment/resale/findSaleOrderLines/PL1", "v1/rest/shipment/resale/PL1"}) {
    trade_.server().PutRetroAnswer(path, ValueMap{});
  }
  trade_.server().PutRetroAnswer("v1/rest/shipment/resale/orderlines/ph-9", ValueList{});
  // An upload comes first because the file's id is given by the server, and the download below
  // must ask by that id.
  ASSERT_OK(vsys_.UploadAttachment({.Filename = "a.json", .Data = "{}", .OrderID = "co-p"}));
  ASSERT_OK_AND_ASSIGN(const auto files, mobile_.AttachmentsForContractorOrderID("co-p", {}));
  ASSERT_THAT(files.value, SizeIs(1));
  const std::string file_id = files.value[0].FileID;

  const auto status = [](const auto& read) -> Status {
    if (!read) return read.error();
    return {};
  };
  // For the two register lists that answer a WithStatus: they have no failed state of their own,
  // so the error member is looked at instead.
  const auto listed = [](const auto& read) -> Status {
    if (read.error) return *read.error;
    return {};
  };
  const OptParms web = tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache};
  // The name of each operation stands beside its call, so that a failure in the loops below points
  // to the right one.
  const std::pair<std::string_view, std::function<Status()>> reads[] = {
      {"GetOrder", [&] { return status(planner_.GetOrder("co-h", web)); }},
      {"GetPickupLocations", [&] { return status(mobile_.GetPickupLocations("co-p", web)); }},
      {"GetProducedMessages", [&] { return status(mobile_.GetProducedMessages("co-p", web)); }},
      {"GetTotalShippedToRoadMessages",
       [&] { return status(mobile_.GetTotalShippedToRoadMessages("co-p", "g1", web)); }},
      {"GetReportedShippedToRoadMessages",
       [&] { return status(mobile_.GetReportedShippedToRoadMessages("co-p", "g1", web)); }},
      {"KeyFigures", [&] { return status(planner_.KeyFigures("co-p", web)); }},
      {"KeyFiguresVMJSON", [&] { return status(planner_.KeyFiguresVMJSON("co-p", true, web)); }},
      {"GetBuyersPerAssortment",
       [&] { return status(planner_.GetBuyersPerAssortment("co-p", web)); }},
      {"GetContractorOrderWithHead",
       [&] { return status(planner_.GetContractorOrderWithHead("co-h", web)); }},
      {"GetContractorOrdersForHeadID",
       [&] { return status(planner_.GetContractorOrdersForHeadID("ph-9", web)); }},
      {"GetServiceOrderForHeadID",
       [&] { return status(planner_.GetServiceOrderForHeadID("ph-9", web)); }},
      {"ServiceOrderIdAndHeadIdForOrderId",
       [&] { return status(planner_.ServiceOrderIdAndHeadIdForOrderId("co-p", web)); }},
      {"GetPurchaseHeadGridByParam",
       [&] { return status(planner_.GetPurchaseHeadGridByParam({}, tradeclient::kWebNoCache)); }},
      {"GetContractorOrderSearchNoCache",
       [&] { return status(planner_.GetContractorOrderSearchNoCache({}, std::nullopt)); }},
      {"SearchParties", [&] { return status(planner_.SearchParties("911222333", "CONTRACTOR")); }},
      {"RegisterParty",
       [&] { return status(planner_.RegisterParty("911222333", "CONTRACTOR", web)); }},
      {"GetRetroParty", [&] { return status(planner_.GetRetroParty("912345678", "", "SELLER")); }},
      {"GetVsysSellerList", [&] { return listed(planner_.GetVsysSellerList("912345678")); }},
      {"GetRegisterBuyers", [&] { return listed(planner_.GetRegisterBuyers("912345678")); }},
      {"GetRetroPriceLists",
       [&] { return status(planner_.GetRetroPriceLists({.price_list_num = 2})); }},
      {"GetPriceListDetails",
       [&] { return status(planner_.GetPriceListDetails({.price_list_num = 310}, web)); }},
      {"MeasuringTickets", [&] { return status(mobile_.MeasuringTickets("o1", web)); }},
      {"MeasuringTicketDetail",
       [&] { return status(mobile_.MeasuringTicketDetail("o1", "t1", web)); }},
      {"DownloadAttachmentFile",
       [&] { return status(mobile_.DownloadAttachmentFile(file_id, web)); }},
      {"LatestFileInfosForCoAndSo",
       [&] { return status(mobile_.LatestFileInfosForCoAndSo("co-p", web)); }},
      {"GetExtResaleOrderLines", [&] { return status(planner_.GetExtResaleOrderLines("ph-9")); }},
      {"GetExtResaleShipmentList",
       [&] { return status(planner_.GetExtResaleShipmentList("PL1")); }},
      {"GetExtResaleOrderLinesAllPeriods",
       [&] { return status(planner_.GetExtResaleOrderLinesAllPeriods("PL1")); }},
      {"GetExtResaleExistingConnections",
       [&] { return status(planner_.GetExtResaleExistingConnections("PL1")); }},
  };
  // A sound run of the whole table first, which also fills the stored copies that the loop below
  // has to clear.
  for (const auto& [name, read] : reads) EXPECT_OK(read()) << name;

  // The second one is a web page sent with status 200, as a service that is down may do.
  const Fault faults[] = {
      Fault::WithStatus(200, "{\"lines\": [{"),
      Fault::WithStatus(200, "<html>nede</html>"),
      Fault::CutShort(),
      Fault::WithResponse(http::JsonResponse(200, "[1, 2]")),
  };
  for (size_t i = 0; i < std::size(faults); ++i) {
    // The reads that go cache first find no copy, so they read the broken answer too.
    ASSERT_OK(trade_.proxy().DeleteCollection(fixture::TradeClient::kOrgNum));
    // Removes the fault of the previous round, so that each round is about one kind of broken
    // answer.
    trade_.server().http().ClearFaults();
    trade_.server().http().Inject(faults[i]);
    for (const auto& [name, read] : reads) {
      const Status failed = read();
      EXPECT_FALSE(failed) << name << " on fault " << i;
      // The error must come from reading the broken answer. One that says "not available" would
      // mean that the operation was not tried at all.
      if (!failed) EXPECT_THAT(failed.error().text(), Not(HasSubstr("not available"))) << name;
    }
  }
}

// A wrong password first, then the right one, with the server deciding in both cases.
TEST_F(VsysTest, ANewLoginIsVerifiedBeforeItIsStored) {
  const std::string user(fixture::TradeClient::kUser);
  const std::string org_num(fixture::TradeClient::kOrgNum);
  const tradeendpoints::Credential wrong{user, "feil", org_num};
  // The login route answers 400 once, so the refusal is used up when the right password is tried.
  trade_.server().http().Inject(
      Fault::WithStatus(400).On(standin::TimberTrade::kLoginRoute).Once());
  EXPECT_FALSE(
      vsys::ValidateAndPersistCredentials(trade_.env(), trade_.endpoint(), wrong).has_value());
  const tradeendpoints::Credential right{user, std::string(fixture::TradeClient::kPassword),
                                         org_num};
  ASSERT_OK_AND_ASSIGN(const VerifiedLogin login,
                       vsys::ValidateAndPersistCredentials(trade_.env(), trade_.endpoint(), right));
  // No stored token vouched for the login: the server was asked, which is what this test wants to
  // see.
  EXPECT_FALSE(login.cached);
  const tradeclient::PlannerClient& planner = *login.client;
  // The token from the check has been stored, so the new client can work without logging in again.
  EXPECT_TRUE(planner.HasCachedToken());
  EXPECT_EQ(planner.GetEmail(), fixture::TradeClient::kUser);
}

// Earlier paths through the operation sets: the login, files and parties.
TEST_F(VsysTest, TheLoginFilesAndPartiesAnswerThroughTheSets) {
  ASSERT_OK_AND_ASSIGN(const ITokenPtr token, mobile_.GetToken(false));
  EXPECT_EQ(token->GetPhone(), "90000000");
  EXPECT_TRUE(planner_.HasCachedToken());
  EXPECT_EQ(planner_.GetBearerSource(), "sd");
  EXPECT_EQ(planner_.GetOrgNum(), fixture::TradeClient::kOrgNum);
  // Through the const reference of a set, and the next check sees the change at once.
  ASSERT_OK(planner_.RemoveCachedToken());
  EXPECT_FALSE(planner_.HasCachedToken());

  // Quotes and Norwegian letters in one name: the quotes would end a quoted file name in a request
  // header early, so they are encoded, while the letters must come through unchanged.
  ASSERT_OK(vsys_.UploadAttachment({.Filename = "kontrakt \"æøå\".pdf",
                                    .Data = "%PDF-1",
                                    .OrderID = "co-1",
                                    .MimeType = "application/pdf"}));
  ASSERT_OK_AND_ASSIGN(const auto files, mobile_.AttachmentsForContractorOrderID("co-1", {}));
  ASSERT_THAT(files.value, SizeIs(1));
  EXPECT_EQ(files.value[0].Filename, "kontrakt %22æøå%22.pdf");
  // The query is a list of alternatives, and a file that meets one of them is enough; here the one
  // alternative is a prefix.
  ASSERT_OK_AND_ASSIGN(const auto newest,
                       vsys_.NewestAttachmentMatching("co-1", {.Ors = {{.Prefix = "kontrakt"}}}));
  ASSERT_TRUE(newest.has_value());
  ASSERT_OK_AND_ASSIGN(const auto raw, planner_.DownloadAttachment("co-1", newest->FileID, {}));
  EXPECT_EQ(raw.Data, "%PDF-1");
  // The file's name starts with the same word in lower case, so this deletes it only when case is
  // ignored.
  ASSERT_OK(vsys_.DeleteAttachmentsWithPrefix("co-1", "KONTRAKT"));
  EXPECT_THAT(trade_.server().Files("co-1"), SizeIs(0));

  trade_.server().PutRegisterParty(
      "CONTRACTOR", ValueMap{{"partyId", "p1"}, {"orgNum", "911222333"}, {"name", "Hogst AS"}});
  ASSERT_OK_AND_ASSIGN(const auto parties, planner_.SearchParties("Hogst", "CONTRACTOR"));
  EXPECT_THAT(parties, SizeIs(1));
  // The party is asked for by organisation number and role, where the search above used a part of
  // its name.
  ASSERT_OK_AND_ASSIGN(const auto party, vsys_.RegisterParty("911222333", "CONTRACTOR"));
  EXPECT_EQ(party.Name, "Hogst AS");

  trade_.server().PutRetroParty(
      "SELLER", ValueMap{{"PartyId", "p2"}, {"OrgNum", "912345678"}, {"Name", "Ola"}});
  ASSERT_OK_AND_ASSIGN(const auto sellers, planner_.GetRetroParty("912345678", "", "SELLER"));
  // The role is handed over again, since it becomes part of the id of each feature.
  const auto features = rireroro::Features(sellers, "SELLER");
  ASSERT_THAT(features, SizeIs(1));
  EXPECT_EQ(features[0].Attributes.Result.PartyId, "p2_S");  // Marked with the role.

  trade_.server().SetCodebook(
      ValueMap{{"Municipalities", ValueList{ValueMap{{"Key", 3001}, {"Value", "Halden"}}}}},
      /*older=*/true);
  ASSERT_OK_AND_ASSIGN(const auto book, planner_.GetCodeBookJson());
  // A lookup by number in the decoded book, with the JSON text of the same answer checked beside
  // it.
  EXPECT_EQ(rireroro::MuniNameFor(*book.value, 3001), "Halden");
  EXPECT_THAT(book.json, HasSubstr("\"Municipalities\""));
}

// Reference data, the older register's lists and the older interface's token through the sets,
// so that an implementation that leaves them to the interfaces' defaults is caught.
TEST_F(VsysTest, ReferenceDataAndTheOlderRegisterAnswerThroughTheSets) {
  EXPECT_EQ(planner_.GetEndpoint().OrgNum, fixture::TradeClient::kOrgNum);
  // Compares the whole endpoint, so a set that answered a default one would be caught.
  EXPECT_EQ(mobile_.GetEndpoint(), trade_.endpoint());

  trade_.server().SetTransportCodebook(
      ParseJson(R"({"TrAdms": [{"OrgNum": "1", "Key": 2, "Value": "Adm"}]})").value());
  ASSERT_OK_AND_ASSIGN(const auto transport, planner_.GetCodebookTransport());
  EXPECT_EQ(transport.value->TrAdms[0].OrgNum, "1");
  // No list is stored for these two reads in this test; the server has lists of its own, and it is
  // enough that they are not empty.
  ASSERT_OK_AND_ASSIGN(const auto methods, planner_.GetMeasurementMethods());
  EXPECT_THAT(methods.value, Not(IsEmpty()));
  ASSERT_OK_AND_ASSIGN(const auto points, planner_.GetMeasuringPoints());
  EXPECT_THAT(points.value, Not(IsEmpty()));
  trade_.server().PutPriceList(310, ParseJson(R"({"PriselistNum": 310})").value());
  ASSERT_OK_AND_ASSIGN(const auto details,
                       planner_.GetPriceListDetails({.price_list_num = 310}, {}));
  // The field is "PriselistNum" in the JSON, and 310 here shows that this spelling is the one
  // being decoded.
  EXPECT_EQ(details.value.PriseListNum, 310);

  trade_.server().PutSellerList("912345678", ParseJson(R"([{"SellNum": 3}])").value());
  trade_.server().PutBuyerList("912345678", ParseJson(R"([{"PartyId": "b1"}])").value());
  // These lists come with a status beside the value, so the status is checked before an entry is
  // used.
  const auto sellers = planner_.GetVsysSellerList("912345678");
  EXPECT_EQ(sellers.status, 200);
  ASSERT_THAT(sellers.value, SizeIs(1));
  EXPECT_EQ(sellers.value[0].SellNum, 3);
  const auto buyers = planner_.GetRegisterBuyers("912345678");
  ASSERT_THAT(buyers.value, SizeIs(1));
  EXPECT_EQ(buyers.value[0].PartyID, "b1");
  trade_.server().AddRetroPriceList(
      ParseJson(R"({"PricelistNum": 2, "Description": "Gran"})").value());
  ASSERT_OK_AND_ASSIGN(const auto lists, planner_.GetRetroPriceLists({.price_list_num = 2}));
  ASSERT_THAT(lists, SizeIs(1));
  EXPECT_EQ(lists[0].Description, "Gran");

  trade_.server().SetAssortmentCodebook(
      ParseJson(R"({"Assortments": [{"Key": 1, "Value": "Sagtømmer"}]})").value());
  // Two sets offer this book, and the loop makes sure that both give the same answer.
  for (const auto& book :
       {planner_.GetRetroCodebookAssortment(), mobile_.GetRetroCodebookAssortment()}) {
    ASSERT_OK(book);
    ASSERT_THAT(book->book.Assortments, SizeIs(1));
    EXPECT_EQ(book->book.Assortments[0].Value, "Sagtømmer");
  }
  ASSERT_OK_AND_ASSIGN(const std::string url, planner_.GetRetroCodebookAssortmentUrl());
  EXPECT_THAT(url, HasSubstr("/api/v1/Register/GetCodebookAssortment"));

  trade_.server().PutMeasuringTickets("o1", ParseJson(R"([{"measuringTicketId": "t1"}])").value());
  trade_.server().PutMeasuringTicket("o1", "t1", ParseJson(R"({"numberOfLogs": 40})").value());
  ASSERT_OK_AND_ASSIGN(const auto tickets, mobile_.MeasuringTickets("o1", {}));
  ASSERT_THAT(tickets.value, SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const auto ticket, mobile_.MeasuringTicketDetail("o1", "t1", {}));
  EXPECT_EQ(ticket.value.NumberOfLogs, 40);

  // This token belongs to the older interface and is separate from the one that GetToken answers.
  ASSERT_OK_AND_ASSIGN(const rireroro::SDRetroToken retro,
                       mobile_.GetRetroToken(tradeclient::kWebThenCache));
  EXPECT_FALSE(retro.AccessToken.empty());

  // The close must reach the server, which counts it once.
  planner_.CloseMock();
  EXPECT_EQ(trade_.server().CloseCount(), 1);
}

// The same service order as in the bundle tests, but read by way of the set that the form is
// given.
TEST_F(VsysTest, TheForestFireFormReadsItsOrderThroughItsSet) {
  AddTimberOrder();
  ASSERT_OK_AND_ASSIGN(const model::OrderNumBundle bundle,
                       form_.OrderNumBundleByServiceOrderID("so-1", {}));
  EXPECT_EQ(bundle.ContractorOrderID, "co-h");
  ASSERT_OK_AND_ASSIGN(const auto order, form_.GetOrder("co-h", {}));
  // The order comes back with the spaces in the seller's name. They are trimmed in the bundle's
  // summary, not in the order itself.
  EXPECT_EQ(order.value.SellerParty.Name, " Hogst AS ");
  // The form takes an order that the trade system does not know for none.
  const auto unknown = form_.GetOrder("co-unknown", {});
  ASSERT_FALSE(unknown);
  // The kind of the error lets the form tell an unknown order from a read that failed.
  EXPECT_NE(unknown.error().As<EmptyResult>(), nullptr);

  // The file is attached to the service order and not to a contractor order; the listing and the
  // download below use the same id so-1.
  ASSERT_OK(form_.UploadAttachment({.Filename = "SKOGBRANNBEREDSKAP__4711.PDF",
                                    .Data = "%PDF-1",
                                    .OrderID = "so-1",
                                    .MimeType = "application/pdf"}));
  ASSERT_OK_AND_ASSIGN(const auto files, form_.AttachmentsForContractorOrderID("so-1", {}));
  ASSERT_THAT(files.value, SizeIs(1));
  ASSERT_OK_AND_ASSIGN(const auto pdf, form_.DownloadAttachment("so-1", files.value[0].FileID, {}));
  EXPECT_EQ(pdf.Data, "%PDF-1");
  EXPECT_EQ(form_.GetOrgNum(), fixture::TradeClient::kOrgNum);
}

}  // namespace
}  // namespace ovra::vsys
