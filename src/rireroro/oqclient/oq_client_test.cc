#include "rireroro/oqclient/oq_client.h"

#include <gmock/gmock.h>

#include <atomic>

#include "base/oqtime/fake_clock.h"
#include "base/task/event.h"
#include "base/value/json.h"
#include "org/companies/registry.h"
#include "services/cloudstorage/providers.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/cloudstorage/cloud_storage.h"
#include "testing/collection/collection.h"
#include "testing/config_server/config_server.h"
#include "testing/proxy/proxy.h"
#include "testing/registry/registry.h"

namespace ovra::oqclient {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace std::chrono_literals;

// The planner as a test sets it up: an open order, a counter, no registry and no login.
class TestPlanner final : public FromPlanner {
 public:
  // Counts up before answering, so the first number handed out is 101. The failing branch returns
  // first and uses up no number.
  Result<int64_t> GetAtomicOrderInt() const override {
    if (counter_down) return Errorf("Unable to get atomic int: down");
    return ++counter;
  }
  std::shared_ptr<auth::Auth> GetAuth() const override { return nullptr; }
  std::string GetClientId() const override { return "client-1"; }
  // Answers a copy, as the interface asks, so a test may replace the order while a caller still
  // holds an earlier answer.
  std::optional<purchaseorder::SDPurchaseOrder> GetCurrentPurchaseOrder() const override {
    return order;
  }
  std::string GetEnv() const override { return env; }
  syncdbs::SyncDbsPtr GetSyncDbs() const override { return dbs; }

  std::optional<purchaseorder::SDPurchaseOrder> order;
  // Null until a fixture or test sets it, which is how the planner says it has no registry.
  syncdbs::SyncDbsPtr dbs;
  std::string env;
  bool counter_down = false;
  // Mutable because the interface's method is const, and atomic because threads may share a
  // planner.
  mutable std::atomic<int64_t> counter = 100;
};

// An order with nothing but its two identities, the head id and the number. Pass nullopt for an
// order not yet numbered.
purchaseorder::SDPurchaseOrder Order(std::string head_id, std::optional<int64_t> num) {
  purchaseorder::SDPurchaseOrder order;
  order.Head.PurchaseHeadID = std::move(head_id);
  order.Head.OrderNum = num;
  return order;
}

class OqClientTest : public ::testing::Test {
 protected:
  // Only 910000001 is in these lists. The tests use 910000009 as the number that neither list
  // knows, so adding it here would turn their "not found" checks around.
  OqClientTest() {
    config_.Put("parties.json", R"([
      {"orgNum": "910000001", "name": "Hogst AS", "phoneNum1": "99999999",
       "Departments": [{"DepartmentNum": 1}, {"DepartmentNum": 2}]}])");
    config_.Put("sellers.json", R"({"910000001": [{"PartyId": "p7"}]})");
    proxy_->Start();
  }

  // Each call builds a new client over the same planner, proxy and configuration server. Since a
  // client holds no state of its own, tests may call this repeatedly and treat the results as one
  // client.
  std::shared_ptr<OqClient> Client(const companies::Company& company = companies::EstateE()) {
    return NewOqClient(proxy_.server(), "kari@eikvoll.invalid", "hemmelig", company.orgnum(),
                       planner_, config_.url())
        .value();
  }

  // Members are built in the order they are declared, so the log capture exists before the servers
  // and outlives them.
  const fixture::LogCapture log_;
  standin::ConfigServer config_;
  fixture::Proxy proxy_;
  const std::shared_ptr<TestPlanner> planner_ = std::make_shared<TestPlanner>();
};

TEST_F(OqClientTest, AnOrganisationTheRegistryLacksGetsNoClient) {
  EXPECT_THAT(NewOqClient(proxy_.server(), "ola", "x", "999999999", planner_, config_.url()),
              FailsWith("config error (prefix missing) for 999999999"));
  EXPECT_THAT(NewOqClient(proxy_.server(), "ola", "x", "", planner_, config_.url()),
              FailsWith("config error (prefix missing) for "));
  // A null planner is refused here with an error of its own, which is what lets the client use its
  // planner pointer without checking it.
  EXPECT_THAT(NewOqClient(proxy_.server(), "ola", "x", "100000009", nullptr, config_.url()),
              FailsWith("needs the planner"));
}

TEST_F(OqClientTest, IsItsOwnTokenAndKnowsItsOrganisation) {
  const companies::Company& estate = companies::EstateE();  // A forest owner.
  const auto client = Client(estate);
  EXPECT_EQ(client->GetOrgNum(), estate.orgnum());
  EXPECT_EQ(client->GetRole(), "planner");
  // Roles are compared without regard to case, here and for the contractor below.
  EXPECT_TRUE(client->HasRole("PLANNER"));
  EXPECT_FALSE(client->HasRole("contractor"));
  // The password itself is the token, whatever the URL, even an empty one.
  EXPECT_EQ(client->GetTokenForURL(""), "hemmelig");
  EXPECT_EQ(client->GetTokenForURL("https://any.invalid/vhx/"), "hemmelig");
  EXPECT_EQ(client->GetBearerSource(), "oq");
  EXPECT_FALSE(client->Expired());
  EXPECT_FALSE(client->HasCachedToken());
  // Without a login the user's own record is out of reach: the user name stands in.
  EXPECT_EQ(client->GetEmail(), "kari@eikvoll.invalid");
  // Forcing a new token still hands out the client itself, as there is nothing to renew.
  ASSERT_OK_AND_ASSIGN(const ITokenPtr token, client->GetToken(true));
  // The client has several bases, and the IToken part may lie at another address than the whole
  // object, so both sides are compared as IToken pointers.
  EXPECT_EQ(token.get(), static_cast<tradeclient::IToken*>(client.get()));
  // The role in the payload is not the one from GetRole(): this client is a "planner" there and
  // "Entreprenør" here. Code that decides on rights must know which of the two it reads.
  EXPECT_EQ(token->Payload().value(),
            (ValueMap{{"email", Value("kari@eikvoll.invalid")}, {"role", Value("Entreprenør")}}));
  EXPECT_EQ(client->GetCredential()->GetPassword(), "hemmelig");

  const tradeendpoints::Endpoint& endpoint = client->GetEndpoint();
  EXPECT_EQ(endpoint.EndpointURL, "https://" + estate.orgnum());
  EXPECT_EQ(endpoint.ClientName, estate.name());
  EXPECT_EQ(endpoint.Type, 1);

  const auto contractor = Client(companies::ContractorB());
  EXPECT_EQ(contractor->GetRole(), "contractor");
  EXPECT_TRUE(contractor->HasRole("Contractor"));
  // Checked last so that it covers the making of both clients and every call above.
  EXPECT_THAT(log_.Text(), Not(HasSubstr("hemmelig")));
}

TEST_F(OqClientTest, CodeBooksAreBuiltInAndAnsweredByteForByte) {
  const auto client = Client();
  ASSERT_OK_AND_ASSIGN(const auto book, client->GetCodeBookJson());
  EXPECT_EQ(book.value->Municipalities.size(), 926u);
  // Inactive entries stay in the book: of 926 municipalities 525 are inactive, which leaves 401
  // active. Whoever offers them for choice has to filter.
  EXPECT_EQ(std::ranges::count_if(book.value->Municipalities, &rireroro::SDIntKV::Inactive), 525);
  EXPECT_EQ(book.value->Municipalities.front().Value, "INGEN KOMMUNE");
  EXPECT_EQ(book.value->Counties.size(), 23u);
  EXPECT_EQ(book.value->Counties[1].Value, "* Ukjent");
  EXPECT_EQ(book.value->Roles[4].Value, "Entrepenør");
  EXPECT_EQ(book.value->Currencies[1].Key, "NOK");
  // The app gets the file as it is, spacing and key order included.
  EXPECT_THAT(book.json, HasSubstr("{\n  \"ReadFromRegister\": "));
  // A second request must give the same bytes, not just an equal value.
  EXPECT_EQ(client->GetCodeBookJson()->json, book.json);

  ASSERT_OK_AND_ASSIGN(const auto assortments, client->GetRetroCodebookAssortment());
  EXPECT_EQ(assortments.book.Assortments.size(), 319u);
  EXPECT_EQ(assortments.book.Assortments[0].Key, 11);
  EXPECT_EQ(assortments.book.Assortments[0].Value, "3-årig bonus avt");
  EXPECT_EQ(assortments.book.Assortments[0].TreespeciesGrp2Num, 10);
  EXPECT_THAT(assortments.book.BarkfunctionCodes, IsEmpty());
  EXPECT_EQ(assortments.book.TreespeciesGrp1S.size(), 7u);

  ASSERT_OK_AND_ASSIGN(const auto transport, client->GetCodebookTransport());
  EXPECT_EQ(transport.value->TrAccountables.size(), 77u);
  EXPECT_EQ(transport.value->TreatmentOfTransportAssignments[1].Value, "Manuelt");

  std::vector<std::string> methods;
  for (const auto& method : client->GetMeasurementMethods()->value) {
    methods.push_back(Sprintf("%d %v", method.Key, method.Value));
  }
  // Key 4 is missing, so key and position part ways: "Rotmålt" has key 5 but stands at index 3.
  // Look methods up by key.
  EXPECT_THAT(methods, ElementsAre("1 Stokkmålt", "2 Stablemålt", "3 Valgfri", "5 Rotmålt",
                                   "6 Vektmålt", "7 Bilmålt", "8 Løsmålt", "9 Toppmålt"));
  ASSERT_OK_AND_ASSIGN(const auto points, client->GetMeasuringPoints());
  ASSERT_EQ(points.value.size(), 10u);
  EXPECT_EQ(points.value[9].Value, "Sjø");
}

TEST_F(OqClientTest, PriceListsAreTheFixedPlaceholderAndTheExample) {
  const auto client = Client();
  // The query does not narrow the answer: an order type of "x" still gets the one fixed list.
  ASSERT_OK_AND_ASSIGN(const auto lists, client->GetRetroPriceLists({.order_type = "x"}));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].PricelistNum, 1);
  EXPECT_EQ(lists[0].Description, "Test");

  // The number asked for is not looked up either. Even -5 gets the example, which carries its own
  // number.
  ASSERT_OK_AND_ASSIGN(const auto details,
                       client->GetPriceListDetails({.price_list_num = -5}, std::nullopt));
  const auto& lines = details.value.PriceListAssortments;
  ASSERT_EQ(lines.size(), 84u);
  EXPECT_EQ(lines[0].Sortnr, 100);
  EXPECT_EQ(lines[0].SortNavn, "Gran mv");
  EXPECT_TRUE(std::ranges::all_of(lines, [](const auto& line) { return line.Pris == 0; }));
  // Assortment numbers repeat: 84 lines share 64 numbers, so 20 lines carry a number that an
  // earlier line has. A map keyed by Sortnr would lose them.
  std::set<int64_t> numbers;
  for (const auto& line : lines) numbers.insert(line.Sortnr);
  EXPECT_EQ(numbers.size(), 64u);
  EXPECT_EQ(details.value.Description, "STANDARD KR 0,-");
  EXPECT_EQ(details.value.PriseListNum, 2024000000);
  // The JSON that goes with the value must itself parse as a price list, since callers may pass on
  // either form.
  EXPECT_EQ(ParseJson<rireroro::SDPriceListDetails>(details.json)->CurrencyCode, "NOK");
}

TEST_F(OqClientTest, OrderNumbersComeFromTheCounterOnlyForAnUnnumberedHead) {
  const auto client = Client();
  rireroro::SDExtPurchaseOrder head;
  EXPECT_EQ(client->CreateExtPurchaseOrder(head)->value.OrderNum, 101);
  // Zero counts as no number, just like an absent one, so the counter moves on to 102.
  head.OrderNum = 0;
  EXPECT_EQ(client->CreateExtPurchaseOrder(head)->value.OrderNum, 102);
  head.OrderNum = 4711;
  EXPECT_EQ(client->CreateExtPurchaseOrder(head)->value.OrderNum, 4711);
  // The head numbered 4711 kept its number and took none from the counter, which still stands at
  // 102.
  EXPECT_EQ(planner_->counter, 102);

  planner_->counter_down = true;
  rireroro::SDExtPurchaseOrder fresh;
  EXPECT_THAT(client->CreateExtPurchaseOrder(fresh), FailsWith("Unable to get atomic int"));
  // When the counter fails, the caller's order is left without a number, so a later attempt can
  // still get one.
  EXPECT_FALSE(fresh.OrderNum);
}

TEST_F(OqClientTest, SupplyPointsAreCompletedAndCheckedAgainstTheCurrentOrder) {
  const auto client = Client();
  // Completed the same whether or not H1 is open.
  for (const bool open : {false, true}) {
    planner_->order.reset();
    if (open) planner_->order = Order("H1", 4711);
    ASSERT_OK_AND_ASSIGN(const auto point, client->CreateSupplyPoint("H1", {}));
    // Missing ids are derived from the head id with "-2" added, and both geo relations get the
    // same value as the group.
    EXPECT_EQ(point.GroupID, "H1-2");
    EXPECT_EQ(point.HeadID, "H1");
    EXPECT_EQ(point.PickupPoint.GeoRelationID, "H1-2");
    EXPECT_EQ(point.TurningPoint.GeoRelationID, "H1-2");
  }
  // One id of each kind: a given group and pickup relation, which must be kept, and a turning
  // relation of blanks, which counts as missing.
  rireroro::SDRetroSupplyPoint set{.GroupID = "g", .PickupPoint = {.GeoRelationID = "r"}};
  set.TurningPoint.GeoRelationID = "  ";
  ASSERT_OK_AND_ASSIGN(const auto kept, client->CreateSupplyPoint("4711", set));
  EXPECT_EQ(kept.GroupID, "g");
  EXPECT_EQ(kept.PickupPoint.GeoRelationID, "r");
  // The derived id uses the id as the caller gave it. Here that is the order number, so the result
  // is "4711-2" and not "H1-2", though both name the same open order.
  EXPECT_EQ(kept.TurningPoint.GeoRelationID, "4711-2");
  EXPECT_THAT(client->CreateSupplyPoint("H2", {}), FailsWith("H2 not found"));

  // The repeated group "a" is deliberate: the points are answered as they stand, so three come
  // back, not two.
  planner_->order->Head.SupplyPoints = {{.GroupID = "a"}, {.GroupID = "b"}, {.GroupID = "a"}};
  EXPECT_EQ(client->GetRetroSupplyPoints("4711", {})->size(), 3u);
  EXPECT_EQ(client->GetRetroSupplyPoints("H1", {})->size(), 3u);
  // "47" is only the beginning of 4711. An order is matched by its whole number or whole head id.
  EXPECT_THAT(client->GetRetroSupplyPoints("47", {}), FailsWith("47 not found"));
  EXPECT_OK(client->DeleteSupplyPoint("H1", "a"));
  EXPECT_THAT(client->DeleteSupplyPoint("", "a"), FailsWith("deleteSupplyPoint"));
  // A point whose group is in the open order comes back as sent. One with an unknown group is not
  // an error but gives an empty point, so the caller sees the difference only in the content.
  EXPECT_EQ(client->UpdateSupplyPoint({.GroupID = "b", .Name = "ny"})->Name, "ny");
  EXPECT_EQ(client->UpdateSupplyPoint({.GroupID = "x", .Name = "ny"})->Name, "");

  // With no order open there is nothing to check against, so the same calls turn lenient: the list
  // is empty, deleting succeeds, an update echoes its input, and the head is answered without a
  // number.
  planner_->order.reset();
  EXPECT_THAT(client->GetRetroSupplyPoints("H1", {}).value(), IsEmpty());
  EXPECT_OK(client->DeleteSupplyPoint("H1", "a"));
  EXPECT_EQ(client->UpdateSupplyPoint({.GroupID = "b", .Name = "ny"})->Name, "ny");
  EXPECT_FALSE(client->GetExtPurchaseOrder("H1", {})->value.OrderNum);
}

TEST_F(OqClientTest, OneIdStandsForTheHeadItsServiceOrderAndItsDocuments) {
  const auto client = Client();
  const auto ids = client->ServiceOrderIdAndHeadIdForOrderId("X", {}).value();
  EXPECT_EQ(ids.ContractorOrderID, "X");
  EXPECT_EQ(ids.ServiceOrderID, "X");
  EXPECT_EQ(ids.HeadID, "X");
  // All three ids of the bundle are the head id, so code that takes any of them works with the
  // same value. Only the forwarder's order stays unset.
  const model::OrderNumBundle bundle = client->OrderNumBundleByHeadID("H1", {}).value();
  EXPECT_EQ(bundle.ContractorOrderID, "H1");
  EXPECT_EQ(bundle.ServiceOrderID, "H1");
  EXPECT_EQ(bundle.PurchaseOrderHeadId, "H1");
  EXPECT_FALSE(bundle.ForwarderOrderID);
  const auto service = client->GetServiceOrderForHeadID("H1", {}).value();
  EXPECT_EQ(service.value.Order.ServiceOrderID, "H1");
  EXPECT_THAT(service.body, HasSubstr(R"("orderId":"H1")"));
  EXPECT_EQ(client->ActivateServiceOrder(service.value)->Order.OrderStatusNum, 1);

  planner_->order = Order("H1", 4711);
  // The order number finds the order too, and the answer carries its real head id.
  EXPECT_EQ(client->GetExtPurchaseOrder("4711", {})->value.PurchaseHeadID, "H1");
  EXPECT_THAT(client->GetExtPurchaseOrder("H9", {}), FailsWith("headID H9 not found"));
  rireroro::SDExtPurchaseOrder head = Order("H1", 4711).Head;
  head.HeadStatusNum = 1;
  // Activation raises the status from 1 to 2 in the answer alone. The input is const, so the
  // update below still sends, and gets back, status 1.
  EXPECT_EQ(client->ActivateExtPurchaseOrder(&head)->value.HeadStatusNum, 2);
  EXPECT_THAT(client->ActivateExtPurchaseOrder(nullptr), FailsWith("no order"));
  EXPECT_EQ(client->UpdateExtPurchaseOrder(head)->value.HeadStatusNum, 1);
  EXPECT_OK(client->DeleteExtOrderLine("H1", "none"));
}

// An order's documents over a registry of sync databases and the cloud-storage stand-in.
class OqClientFilesTest : public OqClientTest {
 protected:
  // Members are built before this body runs, so the server and registry declared below are ready
  // here. The planner still has no registry: Upload() or the test hands it over.
  OqClientFilesTest() {
    server_.SetLayer(kJobAssignments, fixture::LayerWith({{"jobNumber"}}));
    registry_.Add(kJobAssignments);
  }

  // Uploads as the app does, and waits for the sync that the upload starts in the background.
  Status Upload(std::string_view order_id, std::string_view filename, std::string data) {
    // This handle does not own the registry: its deleter only signals the event, while the fixture
    // keeps the object alive. The event is therefore set once the last copy is gone, including the
    // one held by the background sync.
    planner_->dbs = {registry_.shared().get(), [this](syncdbs::SyncDbs*) { returned_.Set(); }};
    const Status uploaded = Client()->UploadAttachment({.Filename = std::string(filename),
                                                        .Data = std::move(data),
                                                        .OrderID = std::string(order_id)});
    // The planner's own copy has to go first. Were it kept, the count would not reach zero and the
    // wait below could not succeed.
    planner_->dbs = nullptr;
    EXPECT_OK(returned_.Take({}));
    // Later calls get the ordinary shared handle, with no event tied to it.
    planner_->dbs = registry_.shared();
    return uploaded;
  }

  // The bucket's clock is ahead of the device's.
  FakeClock bucket_clock_{oqtime::Add(SystemClock().Now(), 1h)};
  // Takes the bucket's clock by reference, so it must be declared after it.
  standin::CloudStorage storage_{bucket_clock_};
  const ScopedSettings settings_{[this](Settings& s) { storage_.Configure(s); }};
  standin::SyncServer server_;
  fixture::Registry registry_{
      server_, [](syncdbs::SyncDbsOptions& options) {
        // Attachments go through a service on the system clock, while the bucket runs an hour
        // ahead. The difference is what the test of a repeated upload relies on.
        options.AttachmentTargetProvider =
            std::make_shared<cloudstorage::CloudStorageAttachmentTargetProvider>(
                std::make_shared<cloudstorage::Service>(SystemClock()));
      }};
  task::Event returned_;
};

// A document uploaded where nothing reaches the bucket exists only in the database until a sync
// sends it, and a logout that keeps unsent work keeps it.
TEST_F(OqClientFilesTest, AnUploadThatDidNotReachTheBucketIsKeptUntilSent) {
  // The bucket refuses requests from here on, yet the upload below succeeds, because success means
  // saved in the local database and not sent.
  storage_.server().Inject(standin::Fault::WithStatus(503));
  ASSERT_OK(Upload("H1", "contract.pdf", "signed"));
  EXPECT_THAT(storage_.Names("oqpjobassignment"), IsEmpty());
  EXPECT_THAT(registry_->PendingLocalChangeCollections().value(), ElementsAre(kJobAssignments));
  // It is listed as created when it was saved.
  ASSERT_OK_AND_ASSIGN(const auto unsent,
                       Client()->AttachmentsForContractorOrderID(
                           "H1", tradeclient::ReqParms{.Mode = tradeclient::kCacheOnly}));
  ASSERT_EQ(unsent.value.size(), 1U);
  EXPECT_EQ(unsent.value[0].Created, unsent.value[0].LastModified);

  // The bucket is still failing at this point, so the document can get through the logout and
  // restart only by way of the database. Clearing the fault earlier could let a sync send it and
  // hide a loss.
  registry_->NukeUnlessPending();
  registry_.Restart();
  storage_.server().ClearFaults();
  // The planner needs the registry's handle again after the restart.
  planner_->dbs = registry_.shared();
  // Nothing is uploaded anew: the listing itself syncs the order's files, and that sends the
  // waiting document. Afterwards the bucket holds it and no change is pending.
  ASSERT_OK_AND_ASSIGN(const auto listed, Client()->AttachmentsForContractorOrderID("H1", {}));
  ASSERT_EQ(listed.value.size(), 1U);
  EXPECT_EQ(listed.value[0].Filename, "contract.pdf");
  EXPECT_EQ(storage_.Data("oqpjobassignment", "H1/contract.pdf"), "signed");
  EXPECT_THAT(registry_->PendingLocalChangeCollections().value(), IsEmpty());
}

// The bucket dates the first version by its own clock, later than the device's.
TEST_F(OqClientFilesTest, ADocumentUploadedAgainReplacesTheOneInTheBucket) {
  planner_->order = Order("H1", 4711);
  ASSERT_OK(Upload("H1", "contract.pdf", "draft"));
  ASSERT_EQ(storage_.Data("oqpjobassignment", "H1/contract.pdf"), "draft");
  // By the clocks this version looks older than the first: if the draft was saved at 12:00, the
  // bucket dated it 13:00, and this one is saved moments after 12:00. Choosing the newer date
  // would bring the draft back, so an unsent local change has to win.
  ASSERT_OK(Upload("H1", "contract.pdf", "signed"));
  EXPECT_EQ(storage_.Data("oqpjobassignment", "H1/contract.pdf"), "signed");
  EXPECT_EQ(Client()->DownloadAttachment("H1", "contract.pdf", {})->Data, "signed");
}

// The purchase-head search over the job assignments of a registry.
class OqClientSearchTest : public OqClientTest {
 protected:
  OqClientSearchTest() {
    server_.SetLayer(kJobAssignments, fixture::LayerWith({{"plannerOrgNum"},
                                                          {"_headId"},
                                                          {"_parentGlobalId"},
                                                          {"jobName"},
                                                          {"parentJobNumber"},
                                                          {"jobNumber", "Integer"}}));
    registry_.Add(kJobAssignments);
    // Set for the whole fixture, since the search reads job assignments from the registry.
    planner_->dbs = registry_.shared();
  }

  // "HEAD NUMBER" of each row that the search answers.
  std::vector<std::string> Found(const OqClient& client, std::optional<std::string> num,
                                 std::optional<std::string> name) {
    rireroro::PGetVPurchaseHeadGridByParamQuery query;
    query.SearchOrderNum = std::move(num);
    query.SearchSellerName = std::move(name);
    std::vector<std::string> rows;
    for (const auto& row :
         client.GetPurchaseHeadGridByParam(query, std::nullopt)->VPurchaseHeadGrid) {
      // Head id and number are joined so that one string comparison checks both.
      rows.push_back(Sprintf("%v %v", row.PurchaseHeadID, row.OrderNum));
    }
    return rows;
  }

  standin::SyncServer server_;
  fixture::Registry registry_{server_};
};

TEST_F(OqClientSearchTest, PurchaseHeadsAreTheOrdersOfTheOrganisationsAssignments) {
  const auto client = Client();
  const std::string org = client->GetOrgNum();
  // The parent number is the job number without its last two digits, by integer division: 71201
  // and 71202 both give 712. A record without a head gets an empty parent number.
  const auto assignment = [&](std::string id, std::string org_num, std::string head,
                              std::string name, int64_t job) {
    registry_.Save(kJobAssignments, id,
                   {{"plannerOrgNum", Value(std::move(org_num))},
                    {"_headId", Value(head)},
                    {"_parentGlobalId", Value(head)},
                    {"jobName", Value(std::move(name))},
                    {"parentJobNumber", Value(head.empty() ? "" : Sprintf("%d", job / 100))},
                    {"jobNumber", Value(job)}});
  };
  // An order with both works, another organisation's order, and a record of no order at all.
  assignment("a1", org, "ph-1", "Nordberg", 71201);
  // The second work of the same order. Both records match the searches, yet the order must appear
  // as one row.
  assignment("a2", org, "ph-1", "Nordberg", 71202);
  // Same name and job number as the first record, so only the organisation's number keeps it out.
  assignment("a3", "910000009", "ph-9", "Nordberg", 71201);
  // Built to match if it were let in: 1200 contains "12" and the name contains "berg". Its absence
  // from those rows shows that records without a head are dropped.
  assignment("a4", org, "", "Nordbergseter", 1200);

  // An absent or empty text searches for nothing, so the last two cases expect no rows rather than
  // all of them.
  const struct {
    std::optional<std::string> num, name;
    std::vector<std::string> rows;
  } kCases[] = {
      {"12", std::nullopt, {"ph-1 712"}},    // Within a job's number.
      {"712", std::nullopt, {"ph-1 712"}},   // The order's own number.
      {std::nullopt, "BERG", {"ph-1 712"}},  // Within the name, in any case.
      {"99", "seter", {}},                   // Only the record of no order has it.
      {std::nullopt, std::nullopt, {}},
      {"", "", {}},
  };
  // The message names the search texts, with "-" for an absent one, as the cases have no names.
  for (const auto& c : kCases) {
    EXPECT_EQ(Found(*client, c.num, c.name), c.rows)
        << c.num.value_or("-") << " / " << c.name.value_or("-");
  }
}

TEST_F(OqClientTest, PartiesComeFromTheConfigurationServersLists) {
  const auto client = Client();
  ASSERT_OK_AND_ASSIGN(const auto party, client->RegisterPartyRetro("910000001"));
  EXPECT_EQ(party.Name, "Hogst AS");
  EXPECT_EQ(party.PhoneNum1, Value("99999999"));
  EXPECT_EQ(party.Departments.size(), 2u);
  EXPECT_THAT(client->RegisterParty("910000009", "", {}), FailsWith(""));
  // An unknown number gives an EmptyResult error, which lets callers tell "no such party" from a
  // failed request.
  EXPECT_THAT(client->GetRetroParty("910000009", "", "").error().As<EmptyResult>(), Not(nullptr));
  EXPECT_EQ(client->GetVsysSellerList("910000001").value.size(), 1u);
  // The seller list treats the same unknown number as an empty list, not as an error.
  EXPECT_THAT(client->GetVsysSellerList("910000009").value, IsEmpty());
  // Without the authentication service only the list's parties are found.
  ASSERT_OK_AND_ASSIGN(const auto found, client->GetRetroParty("", "HOGST", "1"));
  ASSERT_EQ(found.ResultSet.size(), 1u);
  EXPECT_EQ(found.ResultSet[0].OrgNum, "910000001");

  // Free text is not matched against anything: the answer is the client's own company.
  const auto own = client->SearchParties("anything", "SELLER").value();
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].OrgNum, companies::EstateE().orgnum());
  EXPECT_EQ(own[0].Name, companies::EstateE().name());
  // Asked for another organisation by its number, the own company is no answer for it: a job's
  // work team or an order's seller would take the own company's name.
  EXPECT_THAT(client->SearchParties("910 000 001", "CONTRACTOR").value(), IsEmpty());
  // The own number written with a space, as a user may type it, must still count as the own
  // number.
  std::string spaced = companies::EstateE().orgnum();
  spaced.insert(3, " ");
  EXPECT_EQ(client->SearchParties(spaced, "SELLER").value().size(), 1u);

  // A proxy without copies, with the server down.
  config_.http().SetDown(true);
  const fixture::Proxy empty;
  empty->Start();
  const auto cut_off = NewOqClient(empty.server(), "kari", "x", companies::EstateE().orgnum(),
                                   planner_, config_.url())
                           .value();
  EXPECT_THAT(cut_off->RegisterParty("910000001", "", {}), FailsWith(""));
  // Searches degrade to empty answers, while looking up one party by number, as above, fails.
  EXPECT_THAT(cut_off->GetRetroParty("", "hogst", "")->ResultSet, IsEmpty());
  EXPECT_THAT(cut_off->GetVsysSellerList("910000001").value, IsEmpty());
}

TEST_F(OqClientTest, NoPartyIsFoundForAnEmptyOrganisationNumber) {
  // A private forest owner in the list has no organisation number.
  config_.Put("parties.json", R"([{"name": "Kari Privat", "phoneNum1": "41234567"},
                                  {"orgNum": "910000001", "name": "Hogst AS"}])");
  // The list set above replaces the fixture's, and no client of this test has read the earlier
  // one.
  const auto client = Client();
  // A party without a number would equal an empty search number in a plain comparison, and its
  // name and phone would then be taken for the contractor's.
  const Result<rireroro::SDMergedParty> none = client->RegisterParty("", "CONTRACTOR", {});
  // If a party is found after all, the message shows which one.
  ASSERT_FALSE(none) << none->Name;
  EXPECT_NE(none.error().As<EmptyResult>(), nullptr);
  EXPECT_FALSE(client->RegisterPartyRetro(""));
  // The entry without a number must not keep the others in the list from being found.
  EXPECT_EQ(client->RegisterParty("910000001", "", {})->Name, "Hogst AS");
}

}  // namespace
}  // namespace ovra::oqclient
