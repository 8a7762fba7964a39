// The library's own trade client as the planner gets it for an organisation without the trade
// system, over the core's proxy and registry and the stand-ins of the sync server, cloud storage,
// the configuration server and the production-data service.
#include <gmock/gmock.h>

#include <chrono>
#include <random>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "base/value/json_util.h"
#include "org/companies/registry.h"
#include "planner/lifecycle/trade_client.h"
#include "planner/localorders/store.h"
#include "planner/orderdocs/service_order_files.h"
#include "rireroro/oqclient/oq_client.h"
#include "rireroro/records/purchase_order_rules.h"
#include "sync/assignments/assignments.h"
#include "testing/check/check.h"
#include "testing/check/eventually.h"
#include "testing/check/log_capture.h"
#include "testing/planner/planner.h"
#include "testing/production_data/production_data.h"

namespace ovra::planner {
namespace {

using rireroro::SDContractorOrder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;

// The collection that the organisation's configuration ties to the "Ordre" feature, both in the
// file on the configuration server and in the planner's state.
constexpr char kOrders[] = "EKPOrdre";
constexpr char kHead[] = "ph-1";
constexpr char kBucket[] = "oqpjobassignment-test";  // The planner runs outside production.
// The contractors' organisation numbers. Their length of nine digits matters to Id(), which cuts
// at a fixed position.
constexpr char kA[] = "910000001";
constexpr char kB[] = "910000002";
constexpr char kC[] = "910000003";

// Derives the collection's fields from a default assignment, so that a field added to the model is
// opened here without a change: text becomes "String", jobNumber "Integer" and the rest "Double".
// The global id is left out of the list.
std::vector<fixture::FieldSpec> AssignmentFields() {
  std::vector<fixture::FieldSpec> fields;
  for (const auto& [name, value] : StructToMap(model::OQPJobAssignment()).value()) {
    if (name == "_globalId") continue;
    fields.push_back({name, value.IfText()        ? "String"
                            : name == "jobNumber" ? "Integer"
                                                  : "Double"});
  }
  return fields;
}

// A contractor order as the planner first sends it, without an order id; the save hands one out.
// `item` is the kind of work: 1 is stored as "hogst", 2 as "lass" and other numbers as both.
SDContractorOrder Contractor(std::string org_num, int64_t item) {
  SDContractorOrder order;
  order.ServiceOrderID = kHead;
  order.ServiceItemNum = item;
  order.Order.SellerParty.OrgNum = std::move(org_num);
  return order;
}

class OwnClient : public ::testing::Test {
 protected:
  OwnClient() {
    app_.app().servers().storage();
    // The planner's own organisation is listed beside the three contractors, so that the buyer's
    // and planner's names can be found as well as theirs.
    app_.app().servers().config().Put("parties.json", Sprintf(R"([
      {"orgNum": "%v", "name": "Hogst AS"}, {"orgNum": "%v", "name": "Lass AS"},
      {"orgNum": "%v", "name": "Ny Hogst AS"}, {"orgNum": "%v", "name": "Eikvoll Gods"}])",
                                                              kA, kB, kC, org_num_));
    app_.app().servers().config().Put("sellers.json", "{}");
    // Contractor A is in the party list and also an organisation, while 920000001 is an
    // organisation only. The test of merged parties depends on that difference.
    app_.app().servers().auth().AddOrganisation(kA, "Hogst AS");
    app_.app().servers().auth().AddOrganisation("920000001", "Skogselskapet");
    app_.app().servers().config().Put(
        "planner-" + companies::EstateE().configname() + "-beta.json",
        Sprintf(R"({"sync": {"collections": [{"name": "%v", "appFeature": "Ordre"}]}})", kOrders));
    app_.app().Open(kOrders);
    app_.app().Open(std::string(assignments::kJobAssignmentCollection), AssignmentFields());
    // The number that the order collection hands out next is fixed, so draws begin at a known
    // value.
    app_.app().servers().sync().SetNextAtomicInt(kOrders, 4711);
    app_.Update([&](PlannerState& state) {
      state.orgNum = org_num_;
      state.email = "kari@eikvoll.invalid";
      // The configuration is reached through a shared pointer, so the change is made to a copy
      // that then takes its place.
      auto config = std::make_shared<pb::Config>(*state.orgConfig);
      pb::ConfigSyncCollection* orders = config->mutable_sync()->add_collections();
      orders->set_name(kOrders);
      orders->set_appfeature("Ordre");
      state.orgConfig = std::move(config);
    });
    client_ = LogIn();
  }

  // Goes through the planner's login and takes the client from its state. The cast gives null when
  // the planner chose a client of another kind, which the tests check for.
  std::shared_ptr<oqclient::OqClient> LogIn() {
    EXPECT_OK(LogInToTradeSystem(app_.planner(), "kari@eikvoll.invalid", "passord"));
    return std::dynamic_pointer_cast<oqclient::OqClient>(app_.state()->sdClient);
  }
  // Stores the order locally, which makes it the planner's current order.
  void Open(std::string json) {
    ASSERT_EQ(
        localorders::PersistPurchaseOrderLocally(app_.env(), app_.state(), kHead, json).Failure,
        "");
  }
  // Saves the orders one after another, as the planner does, keeping what each save answers.
  void Save(std::vector<SDContractorOrder>& orders) {
    // The answer replaces the order in the caller's vector, so the order id it was given goes
    // along with the next save. A later Save() of the same vector therefore updates instead of
    // adding.
    for (SDContractorOrder& order : orders) {
      ASSERT_OK_AND_ASSIGN(const auto saved, client_->HandleContractorOrder(order));
      ASSERT_TRUE(saved);
      order = *saved;
    }
  }
  // "CONTRACTOR KIND GLOBAL_ID" of the order's live assignments.
  std::vector<std::string> Assignments() {
    // Read back through the client and not from the database, so what the tests compare is what
    // the planner would be shown. The strings carry the id, so equal lists mean that no assignment
    // was replaced by a new one.
    std::vector<std::string> shown;
    for (const SDContractorOrder& order :
         client_->GetContractorOrdersForHeadID(kHead, {})->orders) {
      shown.push_back(Sprintf("%v %d %v", order.Order.SellerParty.OrgNum, order.ServiceItemNum,
                              order.OrderID.value_or("")));
    }
    return shown;
  }
  // Nine digits, a blank, a one-digit kind and a blank make the 12 characters before the id. A
  // kind of two digits would shift it.
  std::string Id(int index) { return Assignments().at(index).substr(12); }
  // Waits for the background sync of an upload to reach the bucket. An upload while the sync of
  // an earlier one still runs joins that run and goes up with the next, which a listing starts.
  void AwaitObject(const std::string& name) {
    // Real time, not the application's clock, which stands where a test has set it and would never
    // let the half second pass.
    Duration listed = SystemClock().Monotonic();
    const bool arrived = Eventually([&] {
      const auto names = app_.app().servers().storage().Names(kBucket);
      if (std::ranges::find(names, name) != names.end()) return true;
      // A listing goes out at most once per 500 ms, which leaves a running sync time to finish
      // before the next is asked for.
      if (SystemClock().Monotonic() - listed >= 500ms) {
        (void)client_->AttachmentsForContractorOrderID(kHead, {});
        listed = SystemClock().Monotonic();
      }
      return false;
    });
    if (!arrived) FAIL() << name << " never reached the bucket";
  }
  // The same for a deletion, which a listing's sync takes to the bucket: the sync of an upload
  // that runs still may have listed the file before it was deleted.
  void AwaitDeleted(const std::string& name) {
    const bool flagged = Eventually([&] {
      // A deleted object stays in the bucket and gets a "deleted" entry in its metadata, so its
      // absence is not what to wait for.
      if (app_.app().servers().storage().Metadata(kBucket, name).contains("deleted")) return true;
      (void)client_->AttachmentsForContractorOrderID(kHead, {});
      return false;
    });
    if (!flagged) FAIL() << name << " was never flagged deleted in the bucket";
  }

  const fixture::LogCapture log_;
  fixture::PlannerApp app_;
  const std::string org_num_ = companies::EstateE().orgnum();
  // The order of the members matters. The service takes the application's clock and the settings
  // point to the service, so each follows what it uses. Being members, both are in place before
  // the constructor's body logs in, and client_, declared last, is let go first at the end.
  standin::ProductionData production_{app_.app().clock()};
  const ScopedSettings settings_{[this](Settings& s) { production_.Configure(s); }};
  std::shared_ptr<oqclient::OqClient> client_;
};

TEST_F(OwnClient, IsThePlannersClientAtLoginAndAtEachSetUp) {
  ASSERT_NE(client_, nullptr);
  ASSERT_NE(app_.state()->sdCtrl, nullptr);
  EXPECT_EQ(client_->GetOrgNum(), org_num_);
  EXPECT_EQ(client_->GetEnv(), "stg.");
  EXPECT_EQ(client_->jobAssignmentsBucket(), kBucket);

  // Setting up again builds a new client from the state instead of keeping the one that the login
  // made.
  ConnectTradeClient(app_.planner());
  const auto again = std::dynamic_pointer_cast<oqclient::OqClient>(app_.state()->sdClient);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, client_);
  // The full name falls back on the address the user logged in with.
  EXPECT_EQ(again->GetFullName(), "kari@eikvoll.invalid");
  // The user's own record gives the e-mail.
  EXPECT_FALSE(again->GetEmail().empty());

  // An organisation with the trade system gets none of this kind.
  app_.Update([](PlannerState& s) { s.orgNum = companies::Ulvmark().orgnum(); });
  ConnectTradeClient(app_.planner());
  // The earlier client does not linger: for an organisation with the trade system the pointer is
  // cleared.
  EXPECT_EQ(app_.state()->sdClient, nullptr);
  // The password typed at login must not turn up in the captured log.
  EXPECT_THAT(log_.Text(), Not(HasSubstr("passord")));
}

TEST_F(OwnClient, ALoginLetsTheClientItReplacesGo) {
  // Weak pointers, since a strong one held by the test would itself keep the old objects alive.
  const std::weak_ptr<oqclient::OqClient> first = client_;
  const std::weak_ptr<tradeclient::OrderController> orders = app_.state()->sdCtrl;
  // While the login runs, client_ still holds the old client. The assignment drops that reference,
  // so if either pointer is still alive afterwards, something in the planner is holding on to it.
  client_ = LogIn();
  ASSERT_NE(client_, nullptr);
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(orders.expired());
}

TEST_F(OwnClient, TwoClientsDrawDifferentOrderNumbers) {
  // The first client stays alive beside the second, as with two devices, and both draw from the
  // same counter.
  const auto other = LogIn();
  ASSERT_NE(other, client_);
  rireroro::SDExtPurchaseOrder first, second;
  ASSERT_OK(client_->CreateExtPurchaseOrder(first));
  ASSERT_OK(other->CreateExtPurchaseOrder(second));
  ASSERT_TRUE(first.OrderNum && second.OrderNum);
  EXPECT_NE(*first.OrderNum, *second.OrderNum);
}

TEST_F(OwnClient, ContractorOrdersKeepTheirAssignmentsAcrossSaves) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711, "SellerName": "Ola Skog"},
           "additionalFields": {"nickName": "Teig 7"}})");
  std::vector<SDContractorOrder> orders = {Contractor(kA, 1), Contractor(kB, 2)};
  Save(orders);
  // The ids are kept from the first save, to compare with after the later ones.
  const std::vector<std::string> first = Assignments();
  EXPECT_THAT(first, UnorderedElementsAre(HasSubstr(Sprintf("%v 1 ", kA)),
                                          HasSubstr(Sprintf("%v 2 ", kB))));
  // The numbers and names that the planner then shows.
  EXPECT_EQ(orders[0].Order.OrderNum, 47111);
  // The contractor's number is the order's with the kind of work as a last digit: 4711 and kind 2
  // give 4711 * 10 + 2 = 47112.
  EXPECT_EQ(orders[1].Order.OrderNum, 47112);
  EXPECT_EQ(orders[0].Order.Message, "Teig 7");
  EXPECT_EQ(orders[0].Order.BuyerParty.OrgNum, org_num_);
  ASSERT_TRUE(orders[0].OrderID);
  EXPECT_EQ(orders[0].OrderID->size(), 36u);

  // Saving twice more changes neither the assignments nor their ids.
  Save(orders);
  Save(orders);
  EXPECT_EQ(Assignments(), first);

  const SDContractorOrder read = client_->GetContractorOrdersForHeadID(kHead, {})->orders.at(0);
  EXPECT_EQ(read.Order.OrderTypeNum, 4);
  EXPECT_EQ(read.Order.OrderStatusNum, 2);
  ASSERT_OK_AND_ASSIGN(const auto contract, client_->GetOrder(*read.OrderID, {}));
  EXPECT_EQ(contract.value.SellerParty.Name, read.Order.SellerParty.Name);
  EXPECT_THAT(client_->GetOrder("no-such-order", {}), FailsWith("No job assignment"));

  // C takes over A's harvesting: B and C remain.
  orders[0].Order.SellerParty.OrgNum = kC;
  // The order still carries the id it had under A. A's assignment must go, though nothing asked
  // for its deletion.
  Save(orders);
  EXPECT_THAT(Assignments(), UnorderedElementsAre(HasSubstr(Sprintf("%v 1 ", kC)),
                                                  HasSubstr(Sprintf("%v 2 ", kB))));
  // The list has no fixed order, so B's entry is picked by its number: index 0 if it stands first,
  // otherwise 1. It must be there unchanged, id included.
  EXPECT_THAT(Assignments(), ::testing::Contains(first[first[0].starts_with(kB) ? 0 : 1]));

  // The search of purchase heads lists the order once, by its head id and number.
  rireroro::PGetVPurchaseHeadGridByParamQuery query;
  query.SearchOrderNum = "4711";
  ASSERT_OK_AND_ASSIGN(const auto grid, client_->GetPurchaseHeadGridByParam(query, std::nullopt));
  // Two assignments share the head id, yet the order gives one row.
  ASSERT_EQ(grid.VPurchaseHeadGrid.size(), 1u);
  EXPECT_EQ(grid.VPurchaseHeadGrid[0].PurchaseHeadID, kHead);
  EXPECT_EQ(grid.VPurchaseHeadGrid[0].OrderNum, 4711);
  query.SearchOrderNum = std::nullopt;
  // The seller is "Ola Skog", so "TEIG" can match only through the nickname "Teig 7", and only
  // when case is ignored.
  query.SearchSellerName = "TEIG";
  EXPECT_EQ(client_->GetPurchaseHeadGridByParam(query, std::nullopt)->VPurchaseHeadGrid.size(), 1u);
  // With neither a number nor a name to search for, the answer is empty rather than the whole
  // list.
  query.SearchSellerName = std::nullopt;
  EXPECT_THAT(client_->GetPurchaseHeadGridByParam(query, std::nullopt)->VPurchaseHeadGrid,
              IsEmpty());
}

TEST_F(OwnClient, ANewOrderTakesItsNumberNameAndKindFromThePurchaseOrder) {
  // One row per way of filling in a new order. The expected values after `message` are what the
  // save answers, what the stored assignment holds and what reading it back gives.
  const struct {
    std::string order;  // The purchase order's JSON.
    int64_t item;
    // A message that is empty or blank is filled from the purchase order: the nickname if there is
    // one, else the seller's name, else nothing. "Egen" is the order's own text and stays.
    std::string message;
    // The purchase order's number times ten plus the item: 12 and 5 give 125. Without a number the
    // order keeps the 5 it came with. The last row's 9 * 10^18 still fits a signed 64-bit integer
    // but ten times that does not, so it also keeps 5.
    int64_t orderNum;  // Of the contractor order.
    // Empty in the rows where the contractor order's number could not be derived from the purchase
    // order.
    std::string parent;
    std::string job_type;
    std::string name;
    int64_t read_item;
  } kCases[] = {
      {R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711, "SellerName": "Ola"},
           "additionalFields": {"nickName": "Teig 7"}})",
       1, " ", 47111, "4711", "hogst", "Teig 7", 1},
      {R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711, "SellerName": "Ola"}})", 2, "",
       47112, "4711", "lass", "Ola", 2},
      {R"({"head": {"PurchaseHeadId": "ph-1", "SellerName": "Ola"}})", 0, "Egen", 5, "",
       "hogst+lass", "Egen", 3},
      {R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 12}})", 5, "", 125, "12", "hogst+lass",
       "", 3},
      // A number too large to take the kind of work is left as it is.
      {R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 9000000000000000000}})", 1, "", 5, "",
       "hogst", "", 1},
  };
  for (const auto& c : kCases) {
    Open(c.order);
    SDContractorOrder order = Contractor(kB, c.item);
    // A number of its own, to tell a derived one from one left alone.
    order.Order.OrderNum = 5;
    order.Order.Message = c.message;
    ASSERT_OK_AND_ASSIGN(const auto saved, client_->HandleContractorOrder(order));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Order.OrderNum, c.orderNum) << c.order;
    EXPECT_EQ(saved->Order.Message, c.name) << c.order;
    const auto all = assignments::JobAssignmentsForParentGlobalID(app_.app().dbs(), kHead).value();
    // Looked up by order id, because the cases share one head and assignments of earlier rows may
    // still be listed under it.
    const auto mine = std::ranges::find(all, *saved->OrderID, &model::OQPJobAssignment::P_ORDERID);
    ASSERT_NE(mine, all.end());
    EXPECT_EQ(mine->PARENTJOBNUMBER, c.parent) << c.order;
    EXPECT_EQ(mine->JOBTYPE, c.job_type) << c.order;
    EXPECT_EQ(mine->WORKTEAMORGNAME, "Lass AS");
    EXPECT_EQ(mine->PLANNERORGNAME, "Eikvoll Gods");
    EXPECT_EQ(mine->P_SUBCOLLECTION, "EKPTommerdrift");
    // Converts the stored assignment back, to show which kind survives the round trip.
    EXPECT_EQ(rireroro::ToContractorOrder(*mine).ServiceItemNum, c.read_item) << c.order;
  }
}

TEST_F(OwnClient, AContractorWithBothWorksKeepsOneWhenTheOtherIsDeleted) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711}})");
  std::vector<SDContractorOrder> orders = {Contractor(kA, 1), Contractor(kA, 2)};
  Save(orders);
  ASSERT_EQ(Assignments().size(), 2u);
  SDContractorOrder gone = orders[0];
  // Sent straight to the client and not through Save(), which demands an order in the answer. A
  // deletion succeeds with an empty one.
  gone.Deleted = true;
  ASSERT_OK_AND_ASSIGN(const auto answer, client_->HandleContractorOrder(gone));
  EXPECT_FALSE(answer);
  // The same contractor has both assignments, so matching on the organisation number alone would
  // have taken the loading too.
  EXPECT_THAT(Assignments(), ElementsAre(HasSubstr(Sprintf("%v 2 ", kA))));

  // Without an id nothing is deleted.
  SDContractorOrder nameless = Contractor(kA, 2);
  // The kind and the contractor match a live assignment, but that is not enough without an order
  // id.
  nameless.Deleted = true;
  EXPECT_FALSE(client_->HandleContractorOrder(nameless).value());
  EXPECT_EQ(Assignments().size(), 1u);
}

// A deletion that reaches no live assignment of the order, as one sent again does, takes none of
// the contractor's other work.
TEST_F(OwnClient, AnOrderDeletedAgainLeavesTheContractorsOtherWork) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711}})");
  std::vector<SDContractorOrder> orders = {Contractor(kA, 1), Contractor(kA, 2)};
  Save(orders);
  SDContractorOrder gone = orders[0];
  gone.Deleted = true;
  ASSERT_OK(client_->HandleContractorOrder(gone));
  // The first call has removed the assignment, so this one finds its id no longer live. It must
  // succeed without falling back on the contractor's loading.
  ASSERT_OK(client_->HandleContractorOrder(gone));
  EXPECT_THAT(Assignments(), ElementsAre(HasSubstr(Sprintf("%v 2 ", kA))));
  // One the device never stored takes the contractor's assignment of its own kind only.
  SDContractorOrder unknown = Contractor(kA, 1);
  // An id without a stored assignment falls back on contractor and kind. Kind 1 is already gone,
  // so the first attempt removes nothing.
  unknown.OrderID = "co-unknown";
  unknown.Deleted = true;
  ASSERT_OK(client_->HandleContractorOrder(unknown));
  EXPECT_THAT(Assignments(), ElementsAre(HasSubstr(Sprintf("%v 2 ", kA))));
  // Kind 2 is still live, so now the fallback finds an assignment and removes it.
  unknown.ServiceItemNum = 2;
  ASSERT_OK(client_->HandleContractorOrder(unknown));
  EXPECT_THAT(Assignments(), IsEmpty());
}

// A file's name may hold the forest owner's name, as a filed forest-fire form's does.
TEST_F(OwnClient, AFilesNameStaysOutOfTheLogAndTheErrors) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1"}})");
  const std::string name = "Kari Nordmann - 4711 - skogbrann.pdf";
  // The name reaches the client in an upload, two downloads, two searches and two deletions below,
  // and each could write it to the log or an error.
  ASSERT_OK(client_->UploadAttachment({.Filename = name, .Data = "%PDF-1", .OrderID = kHead}));
  AwaitObject("ph-1/" + name);
  ASSERT_OK(client_->DownloadAttachment("", name, {}));
  // A file that does not exist, since the error's text is a second way for the name to get out.
  const Result<rireroro::SDAttachmentDownload> missing =
      client_->DownloadAttachment("", "Kari Nordmann.pdf", {});
  ASSERT_THAT(missing, FailsWith("attachment missing for"));
  EXPECT_THAT(missing.error().text(), Not(HasSubstr("Nordmann")));
  // An older work order's name is looked for by the seller's name.
  for (const rireroro::AttachmentQuery& query :
       {rireroro::AttachmentQuery{{{.Contains = "Nordmann"}}},
        rireroro::AttachmentQuery{{{.Prefix = "kari nordmann - 4711 - "}}}}) {
    // Both queries have to find the file, so that the search gets as far as reporting its find.
    // The prefix is in lower case and matches all the same.
    ASSERT_TRUE(client_->NewestAttachmentMatching(kHead, query, {}).value());
  }
  // The prefix of a file name holds the name too, as that of a pre-notice holds the seller's.
  ASSERT_OK(client_->DeleteAttachmentsWithPrefix(kHead, "Kari Nordmann - 4711"));
  // The prefix above already covers this file; deleting it once more still succeeds.
  ASSERT_OK(client_->DeleteAttachment(name));
  // Only the client's own lines and those about deletions are examined, as other parts of the
  // fixture may name the object.
  for (const std::string& line : log_.Lines()) {
    if (line.contains("OQCL") || line.contains("Deleted attachment")) {
      EXPECT_THAT(line, Not(HasSubstr("Nordmann")));
    }
  }
  // Without these two the loop could pass simply because no such line had been logged.
  EXPECT_TRUE(log_.Holds("OQCL DownloadAttachment"));
  EXPECT_TRUE(log_.Holds("OQCL SD Found newest attachment"));
}

TEST_F(OwnClient, TheDocumentsOfAnOrderGoThroughTheBucket) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1"}})");
  // 18:08:06 UTC is 19:08:06 in Norway in February, the time expected for the first file below.
  // The 90 seconds added later give 09:36 past the hour for the second.
  app_.app().clock().Set(oqtime::Date(2025, 2, 25, 18, 8, 6, oqtime::Zone::Utc()));
  ASSERT_OK(client_->UploadAttachment({.Filename = "æøå.pdf", .Data = "%PDF-1", .OrderID = kHead}));
  // Waiting before the clock moves lets the upload finish at the time that was set for it.
  AwaitObject("ph-1/æøå.pdf");
  app_.app().clock().Advance(90s);
  ASSERT_OK(client_->UploadAttachment(
      {.Filename = "Avtale_æøå.txt", .Data = "avtale", .OrderID = kHead}));
  AwaitObject("ph-1/Avtale_æøå.txt");

  ASSERT_OK_AND_ASSIGN(const auto listed, client_->AttachmentsForContractorOrderID(kHead, {}));
  ASSERT_EQ(listed.value.size(), 2u);
  // The older file comes first, although its name would sort after "Avtale" by bytes.
  EXPECT_EQ(listed.value[0].Filename, "æøå.pdf");
  EXPECT_EQ(listed.value[0].FileID, "æøå.pdf");
  EXPECT_EQ(listed.value[0].OrderID, kHead);
  EXPECT_EQ(listed.value[0].Created, "2025-02-25T19:08:06.000");
  EXPECT_THAT(listed.value[1].LastModified, MatchesRegex("2025-02-25T[0-9][0-9]:09:36\\.000"));

  // The order argument is empty: the file is looked up by its name under the current order.
  ASSERT_OK_AND_ASSIGN(const auto pdf, client_->DownloadAttachment("", "æøå.pdf", {}));
  EXPECT_EQ(pdf.Data, "%PDF-1");
  // The upload named no content type, so it is worked out along the way.
  EXPECT_EQ(pdf.ContentType, "application/pdf");
  EXPECT_THAT(client_->DownloadAttachment("", "mangler.pdf", {}),
              FailsWith("attachment missing for <redacted>"));

  const auto newest = [&](rireroro::AttachmentQuery query) {
    const auto found = client_->NewestAttachmentMatching(kHead, query, {}).value();
    return found ? found->Filename : "none";
  };
  // Both names contain these letters once case is ignored, beyond ASCII too, and the later upload
  // wins.
  EXPECT_EQ(newest({{{.Contains = "ØÅ"}}}), "Avtale_æøå.txt");
  EXPECT_EQ(newest({{{.Prefix = "æø"}}}), "æøå.pdf");
  // Both names contain "øå" but neither begins with it.
  EXPECT_EQ(newest({{{.Prefix = "ØÅ"}}}), "none");
  // The conditions are alternatives: the first fits the older file and the second the newer, no
  // file fits both, and the newest of those that fit any is answered.
  EXPECT_EQ(newest({{{.Contains = "PDF"}, {.Prefix = "avtale"}}}), "Avtale_æøå.txt");

  // Deleting by prefix takes every file that begins with it in any case, and reaches the bucket
  // with the next sync.
  ASSERT_OK(
      client_->UploadAttachment({.Filename = "ÆØÅ kart.png", .Data = "png", .OrderID = kHead}));
  AwaitObject("ph-1/ÆØÅ kart.png");
  // An empty prefix begins every name and would clear the whole order, so it is refused.
  EXPECT_THAT(client_->DeleteAttachmentsWithPrefix(kHead, ""), FailsWith("prefix missing"));
  // Takes "æøå.pdf" and "ÆØÅ kart.png". "Avtale_æøå.txt" has the letters further in and stays.
  ASSERT_OK(client_->DeleteAttachmentsWithPrefix(kHead, "ÆØ"));
  ASSERT_OK_AND_ASSIGN(const auto left, client_->AttachmentsForContractorOrderID(kHead, {}));
  ASSERT_EQ(left.value.size(), 1u);
  EXPECT_EQ(left.value[0].Filename, "Avtale_æøå.txt");
  AwaitDeleted("ph-1/æøå.pdf");
  AwaitDeleted("ph-1/ÆØÅ kart.png");
  // Checked after both deletions have arrived, when a wrong flag on this file would have had its
  // chance to arrive too.
  EXPECT_FALSE(
      app_.app().servers().storage().Metadata(kBucket, "ph-1/Avtale_æøå.txt").contains("deleted"));
}

// The own client keys a file by its name: a document uploaded again under the day's name takes
// the place of the first, and the replacement must not then delete it as the earlier copy.
TEST_F(OwnClient, ADocumentReplacedOnItsOwnDayIsKept) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1"}})");
  ASSERT_OK(client_->UploadAttachment(
      {.Filename = "OVRAKONTROLL__DRIFT__20250225.pdf", .Data = "%PDF-0", .OrderID = kHead}));
  // A copy from the day before, which the replacement does have to remove.
  ASSERT_OK(client_->UploadAttachment(
      {.Filename = "OVRAKONTROLL__DRIFT__20250224.pdf", .Data = "%PDF-1", .OrderID = kHead}));
  // The new document has the same name as the first upload, and both names match the prefix that
  // marks earlier copies. The file just written must be spared while the one of the 24th goes.
  ASSERT_OK(ReplaceServiceOrderFiles(
      *app_.state(),
      PlannerUpload(*app_.state(), kHead, "OVRAKONTROLL__DRIFT__20250225.pdf", "%PDF-2",
                    "application/pdf"),
      "OVRAKONTROLL__DRIFT"));
  ASSERT_OK_AND_ASSIGN(const auto left, client_->AttachmentsForContractorOrderID(kHead, {}));
  ASSERT_EQ(left.value.size(), 1u);
  EXPECT_EQ(left.value[0].Filename, "OVRAKONTROLL__DRIFT__20250225.pdf");
  // The content shows that the replacement was kept and not the first upload under that name.
  EXPECT_EQ(client_->DownloadAttachment("", "OVRAKONTROLL__DRIFT__20250225.pdf", {})->Data,
            "%PDF-2");
}

// A file's times are Norway's on the file's own date, whatever the season of the listing.
TEST_F(OwnClient, FileTimesAreNorwaysTimeOnTheirOwnDate) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1"}})");
  // The times given are UTC. Norway is one hour ahead in winter and two in summer: 12:00 becomes
  // 13:00 in January and 14:00 in July. The rows for March, April and November also cross
  // midnight, so the date has to change with the hour; 22:15 on 1 April becomes 00:15 on the 2nd.
  const struct {
    std::string file;
    Time at;
    std::string shown;
  } files[] = {
      {"januar.pdf", oqtime::Date(2025, 1, 15, 12, 0, 0), "2025-01-15T13:00:00.000"},
      {"mars.pdf", oqtime::Date(2025, 3, 29, 23, 30, 5), "2025-03-30T00:30:05.000"},
      {"april.pdf", oqtime::Date(2025, 4, 1, 22, 15, 0), "2025-04-02T00:15:00.000"},
      {"juli.pdf", oqtime::Date(2025, 7, 15, 12, 0, 0), "2025-07-15T14:00:00.000"},
      {"november.pdf", oqtime::Date(2025, 11, 2, 23, 0, 0), "2025-11-03T00:00:00.000"},
  };
  for (const auto& f : files) {
    app_.app().clock().Set(f.at);
    ASSERT_OK(client_->UploadAttachment({.Filename = f.file, .Data = "x", .OrderID = kHead}));
    // The clock moves on for the next file only after this one has arrived, so that each gets its
    // own time.
    AwaitObject("ph-1/" + f.file);
  }
  // One listing day in winter and one in summer: an offset taken from today instead of from the
  // file's date would be wrong for some files on either day.
  for (const Time today : {oqtime::Date(2026, 1, 10), oqtime::Date(2026, 6, 10)}) {
    app_.app().clock().Set(today);
    ASSERT_OK_AND_ASSIGN(const auto listed,
                         client_->AttachmentsForContractorOrderID(
                             kHead, tradeclient::ReqParms{.Mode = tradeclient::kCacheOnly}));
    // Keyed by name, so the order of the listing does not matter. A file that is not listed reads
    // as an empty time below and fails there.
    std::map<std::string, std::string> shown;
    for (const auto& info : listed.value) {
      EXPECT_EQ(info.Created, info.LastModified) << info.Filename;
      shown[info.Filename] = info.Created;
    }
    for (const auto& f : files) {
      EXPECT_EQ(shown[f.file], f.shown)
          << f.file << " listed " << oqtime::Format(today, "2006-01-02", oqtime::Zone::Utc());
    }
  }
}

// Without a current order there is no file to give: an empty one would be saved without a name.
TEST_F(OwnClient, ADownloadWithoutACurrentOrderFails) {
  // Naming the head in the first argument does not help: no order was opened, and the current
  // order is what counts.
  const Result<rireroro::SDAttachmentDownload> file =
      client_->DownloadAttachment(kHead, "kart.pdf", {});
  ASSERT_THAT(file, FailsWith("missing current purchase order"));
  // The error carries a Norwegian text for the user beside the English one for the log.
  const LocalizedError* shown = OwnLocalizedError(file.error());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Norwegian, "Mangler gjeldende innkjøpsordre");
  EXPECT_THAT(client_->DeleteAttachment("kart.pdf"), FailsWith("missing current purchase order"));
}

TEST_F(OwnClient, PartiesAreMergedWithTheOrganisations) {
  // Three empty criteria ask for everything.
  ASSERT_OK_AND_ASSIGN(const auto all, client_->GetRetroParty("", "", ""));
  std::vector<std::string> numbers;
  for (const auto& party : all.ResultSet) numbers.push_back(party.OrgNum);
  // Each party once, the organisations that the list lacks after them.
  EXPECT_EQ(std::ranges::count(numbers, kA), 1);
  // Its position at the very end shows that the organisations follow the party list.
  EXPECT_EQ(std::ranges::count(numbers, "920000001"), 1);
  EXPECT_EQ(numbers.back(), "920000001");
  // Part of a name is enough, and it finds a party that is known only as an organisation.
  ASSERT_OK_AND_ASSIGN(const auto found, client_->GetRetroParty("", "selskap", ""));
  ASSERT_EQ(found.ResultSet.size(), 1u);
  EXPECT_EQ(found.ResultSet[0].Name, "Skogselskapet");
  // An organisation has no party id of its own here, so its number stands in.
  EXPECT_EQ(found.ResultSet[0].PartyId, "920000001");
  // By number only the list counts.
  EXPECT_THAT(client_->GetRetroParty("920000001", "", ""), FailsWith(""));
}

TEST_F(OwnClient, KeyFiguresAreRoundedAndProductionGoesToTheService) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711}})");
  std::vector<SDContractorOrder> orders = {Contractor(kA, 1)};
  Save(orders);
  const std::string id =
      client_->GetContractorOrdersForHeadID(kHead, {})->orders.at(0).OrderID.value();
  // Halves of both signs, since they tell the ways of rounding apart: 12.5 becomes 13 and -12.5
  // becomes -13, away from zero. Rounding to even would give 12 and -12.
  production_.SetKeyFigures(id, "price",
                            {{.ProductKey = 110, .ProductName = "Gran", .Volume = 12.5},
                             {.ProductKey = 120, .ProductName = "Furu", .Volume = -12.5}});
  ASSERT_OK_AND_ASSIGN(const auto figures, client_->KeyFigures(id, {}));
  ASSERT_EQ(figures.figures.Lines.size(), 2u);
  EXPECT_EQ(figures.figures.Lines[0].ProducedVolume, 13);
  EXPECT_EQ(figures.figures.Lines[1].ProducedVolume, -13);
  // The contractor order's number, 4711 with kind 1 as its last digit, and not the purchase
  // order's.
  EXPECT_EQ(figures.figures.OrderNum, 47111);
  ASSERT_OK_AND_ASSIGN(const std::string table, client_->KeyFiguresVMJSON(id, true, {}));
  EXPECT_THAT(table, HasSubstr("Gran"));
  EXPECT_THAT(client_->KeyFigures("no-such-order", {}), FailsWith("No job assignment"));
  // With the service down a read answers the proxy's copy, unless the caller wants the web only.
  production_.server().Inject(standin::Fault::Drop());
  // The successful read above left the copy that answers here.
  EXPECT_EQ(client_->KeyFigures(id, {})->figures.Lines.at(0).ProducedVolume, 13);
  EXPECT_THAT(client_->KeyFigures(id, tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache}),
              FailsWith(""));
  // The writes below have to reach the service again.
  production_.server().ClearFaults();

  ASSERT_OK(client_->SetDeliveredToRoad(id, true));
  EXPECT_TRUE(production_.DeliveredToRoad(id));
  production_.server().Inject(standin::Fault::WithStatus(503));
  EXPECT_THAT(client_->SetDeliveredToRoad(id, false), FailsWith(""));
  // The refused write leaves the earlier value: the caller gets the failure, and the service still
  // says true.
  EXPECT_TRUE(production_.DeliveredToRoad(id));
}

// Empty, garbled and random input to every operation that takes some, and answers that are cut or
// no JSON: each fails or answers nothing, changes nothing and does not crash.
TEST_F(OwnClient, BadInputAndBadAnswersChangeNothing) {
  Open(R"({"head": {"PurchaseHeadId": "ph-1", "OrderNum": 4711}})");
  std::vector<SDContractorOrder> orders = {Contractor(kA, 1)};
  Save(orders);
  ASSERT_OK(client_->UploadAttachment({.Filename = "a.pdf", .Data = "x", .OrderID = kHead}));
  AwaitObject("ph-1/a.pdf");
  const std::vector<std::string> assignments = Assignments();

  // A fixed seed gives the same byte strings in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::string> inputs = {
      "",       " ",   "../../etc/passwd",    "\xff\xfe", std::string(5000, 'x'),
      "%s%v%d", "æøå", std::string("a\0b", 3)};
  for (int i = 0; i < 8; ++i) {
    // Between 0 and 39 bytes of any value, so zero bytes and broken UTF-8 are likely among them.
    std::string bytes(static_cast<size_t>(random() % 40), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    inputs.push_back(bytes);
  }
  // The answers are dropped, as failing and answering nothing are both fine here. What counts is
  // that each call returns and that the checks after the loop find the order unchanged.
  for (const std::string& in : inputs) {
    (void)client_->GetExtPurchaseOrder(in, {});
    (void)client_->GetRetroSupplyPoints(in, {});
    (void)client_->CreateSupplyPoint(in, {.GroupID = in});
    (void)client_->DeleteSupplyPoint(in, in);
    (void)client_->DeleteExtOrderLine(in, in);
    (void)client_->GetServiceOrderForHeadID(in, {});
    (void)client_->GetOrder(in, {});
    (void)client_->KeyFigures(in, {});
    (void)client_->KeyFiguresVMJSON(in, false, {});
    (void)client_->GetTotalShippedToRoadMessages(in, in);
    (void)client_->AddShippedToRoadMessage(in, {.ContractorOrderID = in, .TradeOrderLineID = in});
    (void)client_->SetDeliveredToRoad(in, true);
    (void)client_->GetContractorOrdersForHeadID(in, {});
    (void)client_->UpdateSupplyPoint({.HeadID = in, .GroupID = in});
    (void)client_->CreateServiceOrder(in);
    (void)client_->OrderNumBundleByServiceOrderID(in, {});
    (void)client_->RegisterPartyRetro(in);
    (void)client_->GetRetroParty(in, in, in);
    (void)client_->RegisterParty(in, in, {});
    (void)client_->SearchParties(in, in);
    (void)client_->GetVsysSellerList(in);
    (void)client_->DownloadAttachment(in, in, {});
    (void)client_->NewestAttachmentMatching(in, {{{.Contains = in, .Prefix = in}}}, {});
    (void)client_->AttachmentsForContractorOrderID(in, tradeclient::ReqParms{.Mode = in});
    // An empty prefix is refused with an error, and "a" would rightly delete "a.pdf", which has to
    // be there after the loop.
    if (!in.empty() && in != "a") {
      EXPECT_OK(client_->DeleteAttachmentsWithPrefix(in, in));
      EXPECT_OK(client_->DeleteAttachment(in));
    }
    rireroro::PGetVPurchaseHeadGridByParamQuery query;
    query.SearchOrderNum = in;
    query.SearchSellerName = in;
    (void)client_->GetPurchaseHeadGridByParam(query, in);
    // The head is the real one, so the deletion below is aimed at an order with a live assignment.
    // It must miss it, as neither the contractor nor the id is known.
    SDContractorOrder garbled = Contractor(in, static_cast<int64_t>(random()));
    garbled.OrderID = in;
    garbled.Deleted = true;
    (void)client_->HandleContractorOrder(garbled);
  }
  EXPECT_THAT(client_->UploadAttachment({.Filename = "", .Data = "x", .OrderID = kHead}),
              FailsWith("file name"));
  EXPECT_THAT(client_->UploadAttachment({.Filename = "b.pdf", .Data = "x"}), FailsWith("order id"));
  EXPECT_EQ(Assignments(), assignments);
  ASSERT_OK_AND_ASSIGN(const auto files, client_->AttachmentsForContractorOrderID(kHead, {}));
  // The uploaded file is still there and none of the inputs has become a file.
  ASSERT_EQ(files.value.size(), 1u);

  // Answers that are no list, cut short or not there: a clear failure.
  const std::string id = Id(0);
  for (const standin::Fault& fault :
       {standin::Fault::WithStatus(200, "{not json"), standin::Fault::CutShort(),
        standin::Fault::WithStatus(500), standin::Fault::Drop()}) {
    // Removes the previous fault first, so that each is tried alone.
    production_.server().ClearFaults();
    production_.server().Inject(fault);
    // Only the mode that bypasses the proxy's copy shows the bad answer; a plain read could be
    // served from an earlier one.
    EXPECT_THAT(client_->KeyFigures(id, tradeclient::ReqParms{.Mode = tradeclient::kWebNoCache}),
                FailsWith(""));
    EXPECT_THAT(client_->SetDeliveredToRoad(id, true), FailsWith(""));
  }
}

TEST_F(OwnClient, AGarbledPartyListIsAFailure) {
  // Replaced after the login, so the client has to read the list when it is asked and not just
  // once at set-up.
  app_.app().servers().config().Put("parties.json", R"({"garbled": [)");
  EXPECT_THAT(client_->RegisterParty(kA, "", {}), FailsWith("failed to parse parties JSON"));
  // The lookup by number depends on the list, so it fails with it and does not answer that the
  // party is unknown.
  EXPECT_THAT(client_->GetRetroParty(kA, "", ""), FailsWith("failed to parse parties JSON"));
  // By name the organisations are still found.
  EXPECT_THAT(client_->GetRetroParty("", "Skogselskapet", "")->ResultSet, Not(IsEmpty()));
}

}  // namespace
}  // namespace ovra::planner
