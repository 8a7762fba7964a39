#include "rireroro/productiondata/production_data.h"

#include <mutex>

#include "base/oqtime/fake_clock.h"
#include "base/oqtime/zone.h"
#include "base/settings/settings.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/production_data/production_data.h"
#include "testing/proxy/proxy.h"

namespace ovra::productiondata {
namespace {

using rireroro::SDPostShippedToRoadMessage;
using standin::Fault;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kOrgNum[] = "999000111";

// The proxy, with the headers of each request that reached it.
class RecordingHandler : public cache::CacheRequestHandler {
 public:
  explicit RecordingHandler(std::shared_ptr<cache::CacheRequestHandler> inner)
      : inner_(std::move(inner)) {}

  // The request is copied into the list before it is moved on. The lock covers the copy alone, so
  // a slow answer from the inner handler does not hold up other callers or Last.
  Result<cache::CacheServerResponse> HandleRequest(http::Request request) override {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request);
    }
    return inner_->HandleRequest(std::move(request));
  }
  int Port(std::optional<std::string_view> name) override { return inner_->Port(name); }

  // Returns a copy made under the lock. At least one request must have been seen, since back() on
  // an empty vector is undefined.
  http::Request Last() const {
    std::lock_guard lock(mutex_);
    return seen_.back();
  }

 private:
  const std::shared_ptr<cache::CacheRequestHandler> inner_;
  mutable std::mutex mutex_;
  std::vector<http::Request> seen_;
};

// Drops the value and keeps the error, so that calls with different result types fit the one
// std::function<Status()> of the case table.
template <class T>
Status Outcome(const Result<T>& result) {
  if (result) return {};
  return result.error();
}

// The order id in the body is fixed at co-1, the order that the posts here go to. Seven fields are
// set, as many as the keys one test counts in the body.
SDPostShippedToRoadMessage Shipped(std::string line, std::string geo, int64_t volume) {
  return {.ContractorOrderID = "co-1",
          .TradeOrderLineID = std::move(line),
          .GeoPositionID = std::move(geo),
          .ConnectedTradeOrderID = "to-9",
          .Volume = volume,
          .AssortmentNum = 110,
          .VolumeDeliveredToRoadGroupID = "grp-1"};
}

class ProductionDataTest : public ::testing::Test {
 protected:
  // The client is made in the body, after the members are initialised, because NewCachedClient
  // reads the settings that settings_ has put in place.
  ProductionDataTest() { client_ = NewCachedClient("", recorder_, kOrgNum).value(); }

  FakeClock clock_{oqtime::Date(2025, 9, 1, 10, 30, 0, oqtime::Zone::Utc())};
  standin::ProductionData service_{clock_};
  // The callback uses service_, so this must be declared after it; being destroyed first, the
  // override ends while the service still exists. Likewise recorder_ must follow proxy_, whose
  // server it wraps.
  const ScopedSettings settings_{[this](Settings& s) { service_.Configure(s); }};
  const fixture::Proxy proxy_{clock_};
  const std::shared_ptr<RecordingHandler> recorder_ =
      std::make_shared<RecordingHandler>(proxy_.server());
  std::shared_ptr<const ProductionFileClient> client_;
  const Context ctx_;
};

TEST_F(ProductionDataTest, KeepsBothFlagsPerContractorOrder) {
  EXPECT_EQ(client_->GetProduced(ctx_, "co-1"), false);
  ASSERT_OK(client_->SetProduced(ctx_, "co-1", true));
  EXPECT_EQ(service_.server().Requests("PUT /v1/contractorOrder/{id}/produced").at(0).url,
            "/v1/contractorOrder/co-1/produced?val=true");
  // The first read of this address answered false. Getting true now shows that the service is
  // asked again and the older answer is not reused.
  EXPECT_EQ(client_->GetProduced(ctx_, "co-1"), true);
  EXPECT_EQ(client_->GetDeliveredToRoad(ctx_, "co-1"), false);
  EXPECT_EQ(client_->GetProduced(ctx_, "co-2"), false);

  ASSERT_OK(client_->SetDeliveredToRoad(ctx_, "co-1", true));
  // The two flags end up with opposite values, so a mix-up of their paths would show in the checks
  // that follow.
  ASSERT_OK(client_->SetProduced(ctx_, "co-1", false));
  EXPECT_TRUE(service_.DeliveredToRoad("co-1"));
  EXPECT_FALSE(service_.Produced("co-1"));
  EXPECT_EQ(client_->GetDeliveredToRoad(ctx_, "co-1"), true);
}

TEST_F(ProductionDataTest, SendsEachOperationInTheOrganisationsCollectionAndItsMode) {
  // Handed to the three reads that must ignore it: if one of them passed it on, the recorded mode
  // header would differ from kWebThenCache.
  const Modes cache_only = {cache::kCacheOnly};
  struct Case {
    std::function<Status()> call;
    std::string method;
    std::string mode;
  };
  const std::vector<Case> cases = {
      {[&] { return Outcome(client_->GetProduced(ctx_, "co-1", cache_only)); }, "GET",
       cache::kWebThenCache},
      {[&] { return client_->SetProduced(ctx_, "co-1", true); }, "PUT", cache::kWebNoCache},
      {[&] { return Outcome(client_->GetDeliveredToRoad(ctx_, "co-1", cache_only)); }, "GET",
       cache::kWebThenCache},
      {[&] { return client_->SetDeliveredToRoad(ctx_, "co-1", false); }, "PUT", cache::kWebNoCache},
      {[&] {
         return Outcome(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g1", 3)));
       },
       "POST", cache::kWebNoCache},
      {[&] {
         return Outcome(client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g1", cache_only));
       },
       "GET", cache::kWebThenCache},
      {[&] { return Outcome(client_->KeyFigures(ctx_, "o-1", kPriceVolume)); }, "GET",
       cache::kWebThenCache},
  };
  for (const Case& c : cases) {
    ASSERT_OK(c.call());
    // Must be taken right after the call, as the next case replaces the last request.
    const http::Request sent = recorder_->Last();
    SCOPED_TRACE(sent.url);
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.headers.Get(cache::kModeHeader), c.mode);
    EXPECT_EQ(sent.headers.Get(cache::kCollectionHeader), kOrgNum);
  }

  // Key figures alone take the caller's mode; here the copy stored by the read above.
  service_.server().SetDown(true);
  ASSERT_OK(client_->KeyFigures(ctx_, "o-1", kPriceVolume, cache_only));
  EXPECT_EQ(recorder_->Last().headers.Get(cache::kModeHeader), cache::kCacheOnly);
}

TEST_F(ProductionDataTest, AnswersEachMessageAndAddsThemUpPerOrderLineAndPickupLocation) {
  // Only l1 is made known to the service. Messages for l2 are posted later without this, and must
  // still get a total of their own.
  service_.AddOrderLine("co-1", {.trade_order_line_id = "l1",
                                 .assortment_num = 110,
                                 .assortment_name = "Gran sagtømmer",
                                 .contracted_volume = 400,
                                 .price_list_num = 12});
  service_.SetCreator("u-7", "Kari Kjører");

  ASSERT_OK_AND_ASSIGN(auto first,
                       client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g1", 30)));
  EXPECT_EQ(first.ShippedToRoadMessageID, "stm-1");
  EXPECT_EQ(first.TradeOrderLineID, "l1");
  EXPECT_EQ(first.Volume, 30);
  EXPECT_EQ(first.AssortmentName, "Gran sagtømmer");
  EXPECT_EQ(first.Created, "2025-09-01T10:30:00Z");
  EXPECT_EQ(first.CreatedBy, "u-7");
  EXPECT_EQ(first.CreatedByName, "Kari Kjører");

  // The body holds the message's seven keys and nothing else.
  const std::string body =
      service_.server().Requests("POST /v1/contractorOrder/{id}/shippedtoroad").at(0).body;
  ASSERT_OK_AND_ASSIGN(const Value sent, ParseJson(body));
  EXPECT_EQ(sent.AsMap().size(), 7u) << body;
  EXPECT_THAT(body, HasSubstr(R"("volumeDeliveredToRoadGroupId":"grp-1")"));

  clock_.Advance(1h);
  ASSERT_OK_AND_ASSIGN(auto second,
                       client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g1", 12)));
  EXPECT_EQ(second.ShippedToRoadMessageID, "stm-2");
  EXPECT_EQ(second.Created, "2025-09-01T11:30:00Z");
  ASSERT_OK(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l2", "g1", 5)));
  ASSERT_OK(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g2", 8)));

  // At g1, line l1 has 30 and 12, which makes 42, and l2 has 5. The 8 posted for l1 at g2 must
  // stay out of the 42 and turns up in the second read instead.
  ASSERT_OK_AND_ASSIGN(auto totals, client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g1"));
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0].TradeOrderLineID, "l1");
  EXPECT_EQ(totals[0].TotalVolume, 42);
  // The contracted volume and the price list come from the order line added at the top, the
  // connected trade order from the messages themselves.
  EXPECT_EQ(totals[0].ContractedVolume, 400);
  EXPECT_EQ(totals[0].PriceListNum, 12);
  EXPECT_EQ(totals[0].ConnectedTradeOrderID, "to-9");
  EXPECT_EQ(totals[1].TradeOrderLineID, "l2");
  EXPECT_EQ(totals[1].TotalVolume, 5);
  ASSERT_OK_AND_ASSIGN(auto elsewhere, client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g2"));
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0].TotalVolume, 8);
}

TEST_F(ProductionDataTest, AsksKeyFiguresByOrderAndCategory) {
  // The space and the & in the id are there to test the escaping: the figures are found only if
  // the service gets the id whole.
  service_.SetKeyFigures("o 1&x", "price",
                         {{.ProductKey = 110, .ProductName = "Gran sagtømmer", .Volume = 41.5},
                          {.ProductKey = 120, .ProductName = "Gran massevirke", .Volume = 7}});
  ASSERT_OK_AND_ASSIGN(auto figures, client_->KeyFigures(ctx_, "o 1&x", kPriceVolume));
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].ProductKey, 110);
  EXPECT_EQ(figures[0].Volume, 41.5);
  EXPECT_EQ(figures[1].ProductName, "Gran massevirke");
  // A category without figures is an empty list, not an error. It also shows that the category
  // reaches the service, as the same order has two figures under price.
  EXPECT_THAT(client_->KeyFigures(ctx_, "o 1&x", "produced"), ::testing::Optional(ElementsAre()));
}

TEST_F(ProductionDataTest, AnIdStaysOneSegmentOfThePath) {
  // Unescaped, the slash would split this id and the question mark would start the query early,
  // with val=false in it. The write must set the flag of the whole id and leave order a alone.
  ASSERT_OK(client_->SetProduced(ctx_, "a/b?val=false", true));
  EXPECT_TRUE(service_.Produced("a/b?val=false"));
  EXPECT_FALSE(service_.Produced("a"));
  // The location id travels in the body when posted and in the path when read; both must name the
  // same place for the total to be found.
  ASSERT_OK(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g/1", 4)));
  EXPECT_THAT(client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g/1"),
              ::testing::Optional(::testing::SizeIs(1)));
  // Climbing out of the service's paths is refused before anything is sent.
  EXPECT_FALSE(client_->SetProduced(ctx_, "../../admin", true).has_value());
  // The one request is the write to a/b?val=false above; the refused call added none.
  EXPECT_EQ(service_.server().RequestCount("PUT /v1/contractorOrder/{id}/produced"), 1u);
}

TEST_F(ProductionDataTest, WithTheServiceDownReadsAnswerCopiesAndWritesFail) {
  service_.SetKeyFigures("o-1", "price", {{.ProductKey = 110, .Volume = 3}});
  ASSERT_OK(client_->SetProduced(ctx_, "co-1", true));
  ASSERT_OK(client_->SetDeliveredToRoad(ctx_, "co-1", true));
  ASSERT_OK(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g1", 30)));
  // These four reads leave the copies that answer once the service is down. They come after the
  // writes, so the copies hold the new values: true, true and a total of 30.
  ASSERT_OK(client_->GetProduced(ctx_, "co-1"));
  ASSERT_OK(client_->GetDeliveredToRoad(ctx_, "co-1"));
  ASSERT_OK(client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g1"));
  ASSERT_OK(client_->KeyFigures(ctx_, "o-1", kPriceVolume));

  service_.server().SetDown(true);
  EXPECT_EQ(client_->GetProduced(ctx_, "co-1"), true);
  EXPECT_EQ(client_->GetDeliveredToRoad(ctx_, "co-1"), true);
  ASSERT_OK_AND_ASSIGN(auto totals, client_->GetTotalShippedToRoadMessages(ctx_, "co-1", "g1"));
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].TotalVolume, 30);
  ASSERT_OK_AND_ASSIGN(auto figures, client_->KeyFigures(ctx_, "o-1", kPriceVolume));
  ASSERT_EQ(figures.size(), 1u);

  // The same writes again: none may be answered by the copy of the earlier one.
  EXPECT_FALSE(client_->SetProduced(ctx_, "co-1", true).has_value());
  EXPECT_FALSE(client_->SetDeliveredToRoad(ctx_, "co-1", true).has_value());
  EXPECT_FALSE(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l1", "g1", 30)).has_value());

  service_.server().SetDown(false);
  // Only the post made before the outage is there: the failed one was not held back by the proxy
  // and delivered later.
  EXPECT_EQ(service_.Messages("co-1").size(), 1u);
}

TEST_F(ProductionDataTest, BadAnswersAreClearFailures) {
  struct Case {
    std::string name;
    Fault fault;
    std::string error;
  };
  // The body of the 404 has 13 characters, and the expected error tells that size without quoting
  // the text.
  const std::vector<Case> cases = {
      {"status", Fault::WithStatus(404, "no such order"),
       "got unexpected status code 404 (resp body 13 bytes)"},
      {"not json", Fault::WithStatus(200, "<html>down</html>"), "Unable to parse response from"},
      {"dropped", Fault::Drop(), ""},
      {"cut", Fault::CutShort(), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault stays in force until it is cleared, so the one injected next answers all four calls
    // below, and the one from the previous case must go first.
    service_.server().ClearFaults();
    service_.server().Inject(c.fault);
    // A fresh id each time, so that no copy can answer.
    const std::string id = Sprintf("bad-%d", n++);
    EXPECT_THAT(client_->GetProduced(ctx_, id), FailsWith(c.error));
    EXPECT_THAT(client_->SetDeliveredToRoad(ctx_, id, true), FailsWith(c.error));
    EXPECT_THAT(client_->KeyFigures(ctx_, id, kPriceVolume), FailsWith(c.error));
    EXPECT_THAT(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped(id, "g1", 1)),
                FailsWith(c.error));
  }
  service_.server().ClearFaults();

  // Answers of the wrong kind: a list where an object belongs, and the other way round.
  service_.server().Inject(Fault::WithStatus(200, R"({"val":"yes"})"));
  EXPECT_THAT(client_->GetDeliveredToRoad(ctx_, "co-9"), FailsWith("cannot read a text as bool"));
  // The same body is a proper object, so it can be read as a message record; it fails because it
  // holds no message id. This covers the check made after parsing.
  EXPECT_THAT(client_->AddShippedToRoadMessage(ctx_, "co-1", Shipped("l9", "g1", 1)),
              FailsWith("without shippedToRoadMessageId"));
  service_.server().ClearFaults();
  service_.server().Inject(Fault::WithStatus(200, R"({"totalVolume":3})"));
  EXPECT_THAT(client_->GetTotalShippedToRoadMessages(ctx_, "co-9", "g1"),
              FailsWith("Unable to parse response from"));
  service_.server().ClearFaults();
  service_.server().Inject(Fault::WithStatus(200, "[]"));
  EXPECT_THAT(client_->GetProduced(ctx_, "co-9"), FailsWith("Unable to parse response from"));
  service_.server().ClearFaults();

  // A flag answer that holds no flag says neither yes nor no.
  int n_flag = 0;
  // The last body has its flag under another key. Reading any of these as false would report an
  // order as not produced when the service has not said so.
  for (const char* body : {"null", "{}", R"({"val":null})", R"({"value":true})"}) {
    SCOPED_TRACE(body);
    service_.server().ClearFaults();
    service_.server().Inject(Fault::WithStatus(200, body));
    const std::string id = Sprintf("flagless-%d", n_flag++);
    EXPECT_THAT(client_->GetProduced(ctx_, id), FailsWith("an answer without val"));
    EXPECT_THAT(client_->GetDeliveredToRoad(ctx_, id), FailsWith("an answer without val"));
  }
  service_.server().ClearFaults();
}

TEST_F(ProductionDataTest, AStalledAnswerEndsWithTheCallersContext) {
  service_.server().Inject(Fault::Stall());
  // The stalled answer is cut off by this 200 ms limit, set on a context derived from ctx_. No
  // earlier read has left a copy for co-1, so the call has nothing to fall back on.
  const CancelContext attempt = ctx_.WithTimeout(200ms);
  EXPECT_FALSE(client_->GetProduced(attempt, "co-1").has_value());
  service_.server().ClearFaults();
}

TEST(ProductionDataClientTest, TakesTheTestServiceOutsideProduction) {
  const ScopedSettings settings([](Settings& s) {
    s.TimberTrade.ProductionData = "https://prod.example.invalid/";
    s.TimberTrade.ProductionDataTest = "";
  });
  // No request is made while the client is built, so a null handler will do. The test environment
  // must fail although the production address is set: there is no falling back from one to the
  // other.
  EXPECT_OK(NewCachedClient("", nullptr, kOrgNum));
  EXPECT_FALSE(NewCachedClient("test", nullptr, kOrgNum).has_value());
}

}  // namespace
}  // namespace ovra::productiondata
