#include "services/propertyinfo/forest_area.h"

#include "base/error/kinds.h"
#include "base/http/client.h"
#include "testing/check/check.h"
#include "testing/proxy/proxy.h"
#include "testing/registers/registers.h"

namespace ovra::propertyinfo {
namespace {

using standin::Fault;
using standin::Registers;

class ForestAreaTest : public ::testing::Test {
 protected:
  ForestAreaTest() {
    registers_.SetAreas("3420-12-5-0", Registers::PropertyKind::kFarm,
                        {{1000, {{"3", 1}, {"4", 10}, {"04", 20}, {"8", 100}}},
                         {5000, {{"7", 2000}, {"9", 400}, {"10", 800}}}});
  }
  standin::HttpServer& server() { return registers_.server(); }

  const model::GBNR farm_{"3420", 12, 5};
  // Productive: 10 + 2000 = 2010. All forest: that and 100 + 400, which is 2510. Total: 1000 +
  // 5000 = 6000. The codes "3", "04" and "10" add to neither forest sum.
  const AreaCalculations farm_areas_{2010, 2510, 6000};
  Registers registers_;
  // Declared after registers_, which its function uses, and therefore also destroyed before it.
  const ScopedSettings settings_{[this](Settings& s) { registers_.Configure(s); }};
  ForestAreaService service_{.Client = std::make_shared<http::Client>()};
};

TEST_F(ForestAreaTest, SumsFarmsAndOtherPropertiesByLandCover) {
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_), farm_areas_);
  const http::Request request = server().Requests().at(0);
  EXPECT_EQ(request.url, "/gardskart_ws_04/gpiareastat?bnr=5&fnr=0&gnr=12&komm=3420");
  // A week in seconds: 7 * 24 * 3600.
  EXPECT_EQ(request.headers.Get("Expiration"), "604800");

  registers_.SetAreas("3420-12-5-2", Registers::PropertyKind::kOther, {{70, {{"5", 30}}}});
  EXPECT_EQ(service_.GetAllAreasFromAPI({"3420", 12, 5, 2}), (AreaCalculations{30, 30, 70}));

  // No areas were set for this property, so the service answers without properties, and that must
  // be an EmptyResult.
  const auto unknown = service_.GetAllAreasFromAPI({"3420", 99, 1});
  ASSERT_THAT(unknown, FailsWith("no properties found for 3420-99-1"));
  EXPECT_NE(unknown.error().As<EmptyResult>(), nullptr);
}

TEST_F(ForestAreaTest, ShowsItsTokenOnlyToTheService) {
  service_.Token = Registers::kToken;
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_), farm_areas_);
  EXPECT_EQ(server().Requests().at(0).url,
            "/gardskart_ws_04/gpiareastat/v2?bnr=5&fnr=0&gnr=12&komm=3420&token=" + service_.Token);

  http::Request forwarded;
  // Plays the forwarding proxy: it records what it was sent and fetches the target URL itself, so
  // that the sums can still be checked.
  const auto forwarder = std::make_shared<http::FunctionClient>([&](http::Request request) {
    forwarded = request;
    return service_.Client->Do({.url = request.headers.Get("oq-proxy-target-url")});
  });
  service_.Proxy = {"https://forward.invalid/proxy", forwarder, "UM_Ordre"};
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_), farm_areas_);
  EXPECT_EQ(forwarded.url, "https://forward.invalid/proxy?3420-12-5");
  EXPECT_EQ(forwarded.headers.Get("oq-proxy-auth-collection"), "UM_Ordre");
  EXPECT_FALSE(forwarded.headers.Get("oq-proxy-target-url").contains("token"));

  // The proxy route is still in use. Even there the error must be the general text, because the
  // service holds a token.
  server().SetDown(true);
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_).error().text(),
            "gpiareastat request failed: NIBIO Gårdskart transport request failed");
}

// An answer without a body said that the property had no areas, and the proxy kept it for a week.
TEST_F(ForestAreaTest, AnEmptyAnswerIsNoAnswer) {
  const fixture::Proxy proxy;
  service_.Client = proxy.server();
  // Only the first answer is blank, so the retry within the same call gets the figures. The second
  // call shows that the blank one was not kept.
  server().Inject(Fault::WithStatus(200).Once());
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_), farm_areas_);
  EXPECT_EQ(service_.GetAllAreasFromAPI(farm_), farm_areas_);

  // Now each answer is blank, the retry's too. The property is a new one, since the proxy already
  // holds an answer for the farm.
  server().Inject(Fault::WithStatus(200));
  const auto empty = service_.GetAllAreasFromAPI({"3420", 12, 6});
  ASSERT_THAT(empty, FailsWith("The area statistics answered without content"));
  EXPECT_EQ(empty.error().As<EmptyResult>(), nullptr);
}

// The broken settings pile up towards the end, which also tests the order of the checks: the
// missing token is reported although the proxy is still incomplete.
TEST_F(ForestAreaTest, NamesEachFailure) {
  // No token is set here, so the cause of a transport failure may be shown, as the last case
  // expects.
  const std::pair<Fault, std::string> cases[] = {
      {Fault::WithStatus(502), "unexpected status code 502 from gpiareastat API"},
      {Fault::WithStatus(200, "<html>"), "invalid JSON"},
      {Fault::CutShort(), "gpiareastat request failed: Get "},
  };
  for (const auto& [fault, error] : cases) {
    server().Inject(fault.Once());
    EXPECT_THAT(service_.GetAllAreasFromAPI(farm_), FailsWith(error));
  }
  EXPECT_THAT(service_.GetAllAreasFromAPI({"3420", 0, 5}), FailsWith("invalid gbnr: 3420-0-5"));
  service_.Proxy = {.URL = "https://forward.invalid", .Client = service_.Client};
  EXPECT_THAT(service_.GetAllAreasFromAPI(farm_), FailsWith("requires an authenticated client"));
  service_.RequireToken = true;
  EXPECT_THAT(service_.GetAllAreasFromAPI(farm_), FailsWith("token is not configured"));
}

}  // namespace
}  // namespace ovra::propertyinfo
