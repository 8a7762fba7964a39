#include "services/propertyinfo/property_boundaries.h"

#include "base/oqtime/fake_clock.h"
#include "base/task/task.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "geo/reproj/reproj.h"
#include "services/propertyinfo/boundary.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/map_services/token_service.h"
#include "testing/proxy/proxy.h"
#include "testing/registers/registers.h"

namespace ovra::propertyinfo {
namespace {

using standin::Fault;
using standin::Registers;
using ::testing::HasSubstr;
using ::testing::Not;

// Patterns that aim a fault or a request count at one of the two sources, which share a server.
constexpr char kCadastre[] = "/arcgis/{rest...}";
constexpr char kFarmMap[] = "/backend/{rest...}";

class PropertyBoundariesTest : public ::testing::Test {
 protected:
  PropertyBoundariesTest() {
    // The token service hands out the token that the registers accept. Both parcels added below
    // name 301-12-1 as their main holding, so asking for holding 5 should find 5 and 1.
    tokens_.SetToken("ovragis", Registers::kToken);
    AddParcel(5, R"("hovedteig": 1, "hovedbruk_kommunenr": 301, "hovedbruk_gardsnr": 12,
                    "hovedbruk_bruksnr": 1)");
    AddParcel(1, R"("festenr": 2, "hovedbruk_kommunenr": 301, "hovedbruk_gardsnr": 12,
                    "hovedbruk_bruksnr": 1)");
  }
  // Runs after each test, so that all of them also check that the token stays out of the log.
  ~PropertyBoundariesTest() override {
    EXPECT_THAT(log_.Text(), Not(HasSubstr(Registers::kToken)));
  }

  // Of farm 12 in municipality 301, a kilometre further east for each holding number.
  void AddParcel(int holding, std::string_view more) {
    // `more` is pasted in as further JSON members, so it must hold at least one and have no
    // trailing comma.
    const std::string json =
        Sprintf(R"({"kommunenr": "0301", "gardsnr": 12, "bruksnr": %d, %s})", holding, more);
    registers_.AddParcel({.attributes = ParseJson<ValueMap>(json).value(), .x = holding * 1000.0});
  }

  Result<PropertyBoundaries> Get(const model::GBNR& property) {
    return GetPropertyBoundaries(property, proxy_.server(), tokens_.url(), {}, clock_);
  }

  // The holding numbers of the parcels found, or the error.
  std::string Holdings(int holding, std::string municipality = "301") {
    const Result<PropertyBoundaries> found = Get({std::move(municipality), 12, holding});
    if (!found) return found.error().text();
    // Holds for each successful search: an extent exists exactly when there is something to draw.
    EXPECT_EQ(found->extent.has_value(), !found->graphics.empty());
    TextList numbers;
    for (const std::string& graphic : found->graphics) {
      numbers.push_back(std::to_string(ParseJson<PropertyBoundary>(graphic)->Attributes.Bnr));
    }
    return text::Join(numbers, " ");
  }

  standin::HttpServer& server() { return registers_.server(); }

  // Declared first, so that it is there before the other members are built and outlives them.
  const fixture::LogCapture log_;
  FakeClock clock_;
  Registers registers_;
  standin::MapTokenService tokens_{clock_};
  const ScopedSettings settings_{[this](Settings& s) { registers_.Configure(s); }};
  const fixture::Proxy proxy_;
};

TEST_F(PropertyBoundariesTest, DrawsTheWholeMainHolding) {
  ASSERT_OK_AND_ASSIGN(const PropertyBoundaries found, Get({"301", 12, 5}));
  // The parcels start at x = 1000 and 5000 and are 100 wide. With the margin of 200, x runs from
  // 1000 - 200 = 800 to 5100 + 200 = 5300, and y from -200 to 300.
  EXPECT_EQ(found.extent, (geometry::Extent{5300, 800, 300, -200, {.Wkid = 25833}}));
  ASSERT_EQ(found.graphics.size(), 2u);
  EXPECT_THAT(found.graphics[0], HasSubstr(R"("attributes":{"bnr":5,"gnr":12,"area_m2":0,)"));

  const Value leased = ParseJson(found.graphics[1]).value();
  EXPECT_EQ(leased.Get("attributes").Get("fnr"), 2.0);
  EXPECT_EQ(leased.Get("attributes").Get("municipality_nr"), 301.0);
  EXPECT_EQ(leased.Get("geometry").Get("spatialReference").String(), "map[wkid:25833]");
  EXPECT_EQ(leased.Get("symbol").Get("type"), "CIMLineSymbol");
  EXPECT_EQ(leased.Get("symbol").Get("symbolLayers").AsList().size(), 2u);
  // When the cadastre answers, the farm map must not be asked at all.
  EXPECT_EQ(server().RequestCount(kFarmMap), 0u);
}

TEST_F(PropertyBoundariesTest, FallsBackOnThePropertysOwnParcels) {
  AddParcel(6, R"("hovedteig": 1, "hovedbruk_kommunenr": null)");
  EXPECT_EQ(Holdings(6), "6");  // It has no main holding.
  EXPECT_EQ(Holdings(1), "1");  // It has no main parcel to ask about.

  // Its main holding has no parcels, or asking for them fails.
  const auto belongs_to = [](int farm) {
    return Fault::WithStatus(200, Sprintf(R"({"features": [{"attributes": {"hovedbruk_kommunenr":
      301, "hovedbruk_gardsnr": %d, "hovedbruk_bruksnr": 1}}]})",
                                          farm))
        .Once();
  };
  AddParcel(7, R"("hovedteig": 1)");
  // Farm 97 has no parcels, so the search goes back to the parcel of holding 7 itself.
  server().Inject(belongs_to(97));
  EXPECT_EQ(Holdings(7), "7");
  // The two faults are used up in order: the first names the main holding, the second fails the
  // request for its parcels.
  server().Inject(belongs_to(98));
  server().Inject(Fault::WithStatus(500).Once());
  EXPECT_EQ(Holdings(5), "5");

  // With no parcels of its own either, the first failure is the answer.
  server().Inject(belongs_to(99));
  server().Inject(Fault::WithStatus(500).Once());
  EXPECT_THAT(Holdings(8), HasSubstr("unexpected status 500 from "));
  // Here nothing fails and nothing is found, so the result is a success without graphics and the
  // string is empty.
  server().Inject(belongs_to(96));
  EXPECT_EQ(Holdings(9), "");
}

TEST_F(PropertyBoundariesTest, TheFarmMapAnswersReprojectedWhenTheCadastreFails) {
  server().Inject(Fault::WithStatus(503).On(kCadastre));
  registers_.AddFarmMapParcel(
      "301-12-5-0", {.attributes = {{"bnr", 5}, {"area_m2", 1e4}}, .x = 600'000, .y = 6'650'000});

  ASSERT_OK_AND_ASSIGN(const PropertyBoundaries found, Get({"301", 12, 5}));
  ASSERT_OK_AND_ASSIGN(const auto boundary, ParseJson<PropertyBoundary>(found.graphics.at(0)));
  // Uses the same projection as the code under test. What is checked is that it is applied once,
  // to the right numbers, and that the result is labelled 25833.
  const reproj::XY corner = reproj::Project25832To25833(600'000, 6'650'000);
  EXPECT_EQ(boundary.Geometry.Rings.at(0).at(0), (geometry::Position{corner.x, corner.y}));
  EXPECT_EQ(boundary.Geometry.SpatialReference.Wkid, 25833);
  EXPECT_EQ(boundary.Attributes.AreaM2, 1e4);
  // The margin is taken after projection, in the coordinates of the result.
  EXPECT_EQ(found.extent->Xmin, corner.x - 200);
}

TEST_F(PropertyBoundariesTest, TellsTheFarmMapsFailuresFromItsFindingNothing) {
  const auto typed = [](const char* type, const char* body) {
    return Fault::WithResponse({.headers = {{"Content-Type", type}}, .body = body});
  };
  // In the first two cases the farm map finds nothing, so the error is the cadastre's. In the
  // others the farm map itself fails and its own error is returned. "application/JSON" passes the
  // check of the type, so that case gets as far as parsing the features.
  const std::pair<Fault, const char*> cases[] = {
      {Fault::WithStatus(404), "no features found for GBNR 301-12-"},
      {typed("application/json", R"({"jsonMapDoc": ""})"), "no features found for GBNR 301-12-"},
      {Fault::WithStatus(500), "gårdskart-tjenesten svarte med HTTP 500"},
      {typed("text/html", "{}"), R"(svarte med uventet innholdstype "text/html")"},
      {typed("application/JSON", R"({"jsonMapDoc": "{\"features\": 1}"})"),
       "features: cannot read"},
  };
  int holding = 20;  // The proxy remembers some of these.
  for (const auto& [fault, error] : cases) {
    server().Inject(fault.On(kFarmMap).Once());
    EXPECT_THAT(Holdings(++holding), HasSubstr(error));
  }

  server().Inject(Fault::Stall().On(kFarmMap));
  task::Group caller;
  // Runs beside the test because the call blocks until the clock is moved.
  caller.Spawn([&] { EXPECT_THAT(Holdings(30), HasSubstr("deadline exceeded")); });
  // The request must be waiting before the clock moves. Advanced earlier, the time limit would
  // start from the later time and not run out.
  server().AwaitStalled();
  // Exactly the time limit of the farm map.
  clock_.Advance(5s);
}

TEST_F(PropertyBoundariesTest, StoredBoundariesAnswerWithoutAToken) {
  // Fills the proxy with the answers that the second call for holding 5 relies on.
  EXPECT_EQ(Holdings(5), "5 1");
  tokens_.server().SetDown(true);
  server().ClearRequests();
  EXPECT_EQ(Holdings(5), "5 1");
  // Holding 1 has not been asked for before, so its request needs a token, and the token's error
  // comes out.
  EXPECT_THAT(Holdings(1), HasSubstr("unable to get token for ovragis: failed to make request"));
  // Neither call reached the cadastre: one was served from the proxy, the other stopped for want
  // of a token.
  EXPECT_EQ(server().RequestCount(kCadastre), 0u);
  EXPECT_THAT(text::Join(proxy_->GetKeysFromColl("mapcache").value(), " "),
              Not(HasSubstr("token")));
}

TEST_F(PropertyBoundariesTest, AStoredErrorIsNotTheLastWord) {
  // The registers refuse this token, which gives an error as the answer to the query.
  tokens_.SetToken("ovragis", "revoked");
  EXPECT_EQ(Holdings(5), "geodata API error 498: Invalid Token");
  // Without a token, the earlier error 498 must not be served as if it were a stored answer. The
  // call reports the token's failure instead.
  tokens_.server().Inject(Fault::WithStatus(500).Once());
  EXPECT_THAT(Holdings(5), HasSubstr("unable to get token"));
  // With a valid token the same query succeeds, so the refusal has not stuck.
  tokens_.SetToken("ovragis", Registers::kToken);
  EXPECT_EQ(Holdings(5), "5 1");
}

// An answer without a body is none. Read as a layer without features, it said that the property
// belonged to no main holding, and the proxy kept it as that for a week.
TEST_F(PropertyBoundariesTest, AnEmptyAnswerOfTheCadastreIsNoAnswer) {
  // Blank only once: the first call recovers by itself, and the second shows that the proxy kept
  // the good answer.
  server().Inject(Fault::WithStatus(200).On(kCadastre).Once());
  EXPECT_EQ(Holdings(5), "5 1");
  EXPECT_EQ(Holdings(5), "5 1");

  // Answered so every time, it is a failure, which the farm map finding nothing does not hide.
  server().Inject(Fault::WithStatus(200).On(kCadastre));
  EXPECT_EQ(Holdings(2), "The cadastre map answered without content");
  // The farm map was asked once, for holding 2; the calls for holding 5 did not need it.
  EXPECT_EQ(server().RequestCount(kFarmMap), 1u);
}

// Of the farm map likewise: the property seemed to have no boundary, for a week.
TEST_F(PropertyBoundariesTest, AnEmptyAnswerOfTheFarmMapIsNoAnswer) {
  // Holding 40 exists only in the farm map, so the cadastre finds nothing and the fallback is
  // used.
  registers_.AddFarmMapParcel("301-12-40-0",
                              {.attributes = {{"bnr", 40}}, .x = 600'000, .y = 6'650'000});
  // The type is JSON and only the body is missing, so it is the test for content that must catch
  // this.
  const Fault empty = Fault::WithResponse({.headers = {{"Content-Type", "application/json"}}});
  server().Inject(empty.On(kFarmMap).Once());
  EXPECT_EQ(Holdings(40), "40");
  EXPECT_EQ(Holdings(40), "40");

  server().Inject(empty.On(kFarmMap));
  EXPECT_EQ(Holdings(41), "The farm map answered without content");
}

// A farm map that knows no parcel of the property does not make a failed cadastre a success.
TEST_F(PropertyBoundariesTest, TheFarmMapFindingNoParcelDoesNotHideTheCadastresFailure) {
  // The map is quoted with %q because jsonMapDoc is a string that contains JSON, not a nested
  // object.
  const auto document = [](const char* map) {
    return Fault::WithResponse({.headers = {{"Content-Type", "application/json"}},
                                .body = Sprintf(R"({"jsonMapDoc": %q, "srid": 25833})", map)});
  };
  server().Inject(Fault::WithStatus(503).On(kCadastre));
  int holding = 50;  // The proxy remembers the farm map's answers.
  // Three ways for a map to hold no parcels. After each, the 503 of the cadastre must come out.
  for (const char* map : {R"({"type": "FeatureCollection", "features": []})", "{}", "null"}) {
    server().Inject(document(map).On(kFarmMap).Once());
    EXPECT_THAT(Holdings(++holding), HasSubstr("unexpected status 503 from ")) << map;
  }

  // Without a failure, nothing found is an empty result.
  server().ClearFaults();
  server().Inject(document("{}").On(kFarmMap).Once());
  const Result<PropertyBoundaries> none = Get({"301", 12, 60});
  // Either an error or a list without graphics is accepted here; what matters is that no boundary
  // appears.
  EXPECT_TRUE(!none || none->graphics.empty());
}

TEST_F(PropertyBoundariesTest, ThePropertyNumberCannotChangeTheQuery) {
  // Zero is not a valid farm number. The property is refused before a token is fetched or a source
  // is asked, as the count below shows.
  EXPECT_THAT(Get({"301", 0, 5}), FailsWith("invalid gbnr request"));
  EXPECT_EQ(server().RequestCount() + tokens_.server().RequestCount(), 0u);
  // Put into the query unescaped, this text would match municipality 0301 and find holding 5.
  // Finding nothing shows that it did not become part of the condition.
  EXPECT_THAT(Holdings(5, "0301' and kommunenr='0301"), HasSubstr("no features found"));
}

}  // namespace
}  // namespace ovra::propertyinfo
