#include "services/matrikkel/matrikkel.h"

#include "base/http/client.h"
#include "base/oqtime/device_location.h"
#include "base/oqtime/fake_clock.h"
#include "base/value/json.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/registers/registers.h"

namespace ovra::matrikkel {
namespace {

using standin::Fault;
using standin::Registers;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Titles = std::vector<std::string>;

class MatrikkelTest : public ::testing::Test {
 protected:
  MatrikkelTest() { clock_.SkipSleeps(); }

  void AddParcel(std::string_view attributes, double x = 0) {
    registers_.AddParcel({.attributes = ParseJson<ValueMap>(attributes).value(), .x = x});
  }

  Titles Find(const MatrikkelRequest& request) {
    const auto hits = cadastre_.Query(request);
    if (!hits) return {hits.error().text()};
    Titles titles;
    for (const MatrikkelQueryResult& hit : *hits) titles.push_back(hit.Title);
    return titles;
  }

  standin::HttpServer& server() { return registers_.server(); }

  const fixture::LogCapture log_;
  FakeClock clock_;
  Registers registers_;
  const ScopedSettings settings_{[this](Settings& s) { registers_.Configure(s); }};
  Result<std::string> token_ = Registers::kToken;
  const Matrikkel cadastre_{std::make_shared<http::Client>(),
                            [this](std::string_view) { return token_; }, clock_};
};

TEST_F(MatrikkelTest, FindsOwnersByPropertyNameOrPoint) {
  AddParcel(R"({"eiernavn": "Åse Li", "eierfornavn": "Åse", "eieretternavn": "Li",
                "bruksnavn": " Nordli ", "adresse": "Liveien 1", "kommunenr": "0301",
                "kommunenavn": "Oslo", "gardsnr": 12, "bruksnr": 5})");
  AddParcel(R"({"eiernavn": "Per O'neill", "adresse": "Åsen 2", "kommunenr": "0301",
                "gardsnr": 12, "bruksnr": 6})",
            1000);
  AddParcel(R"({"bruksnavn": "Almenningen", "kommunenr": "3420"})", 2000);
  AddParcel(R"({"eiernavn": "Bo Dal", "kommunenr": "3420"})", 2000);
  AddParcel(R"({"eiernavn": "Tenant", "eierforhold": "Fester", "kommunenr": "3420"})", 2000);

  const std::pair<MatrikkelRequest, Titles> cases[] = {
      {{.KomNr = "301", .KomNavn = "Elverum", .Gnr = 12, .Bnr = 5}, {"Åse Li, Nordli"}},
      {{.KomNr = "0301", .Gnr = 12}, {"Per O'neill, Åsen 2", "Åse Li, Nordli"}},
      {{.KomNavn = "OSLO"}, {"Åse Li, Nordli"}},
      {{.FirstName = "ås", .LastName = "l"}, {"Åse Li, Nordli"}},
      {{.Name = "per o'neill"}, {"Per O'neill, Åsen 2"}},
      {{.KomNr = "x' or kommunenr='3420"}, {}},
      {{.X = 2050, .Y = 50}, {"Almenningen", "Bo Dal"}},
  };
  for (const auto& [request, titles] : cases) EXPECT_EQ(Find(request), titles);
}

TEST_F(MatrikkelTest, AsksForTheWantedFieldsWithoutLettingThemChangeTheQuery) {
  Find({.KomNr = "3420", .ReturnFields = {{"eiernavn", "x&where=1"}}});
  EXPECT_THAT(
      server().Requests().at(0).url,
      EndsWith("/8/query?spatialRel=esriSpatialRelIntersects&returnGeometry=true&outSR=25833&f=json"
               "&outFields=eiernavn,x%26where%3D1,kommunenr,kommunenavn,gardsnr,bruksnr,bruksnavn,"
               "eierfornavn,eieretternavn,adresse,festenr,eierfodselsdato,eiernavn,eierpostadresse,"
               "teigid&where=eierforhold%3D"
               "%27Hjemmelshaver%27+and+matrikkeltype%3D%27Grunneiendom%27+and+kommunenr%3D%273420"
               "%27&resultRecordCount=50&token=register-t0ken"));
}

TEST_F(MatrikkelTest, KeepsOwnersApartWhenOnlySomeFieldsAreAskedFor) {
  AddParcel(R"({"eiernavn": "Åse Li", "eierpostadresse": "Liveien 1", "teigid": 1,
                "kommunenr": "3420"})");
  AddParcel(R"({"eiernavn": "Åse Li", "eierpostadresse": "Liveien 1", "teigid": 2,
                "kommunenr": "3420"})",
            1000);
  AddParcel(R"({"eiernavn": "Åse Li", "eierpostadresse": "Fjellet", "teigid": 3,
                "kommunenr": "3420"})",
            2000);
  AddParcel(R"({"eiernavn": "Bo Dal", "teigid": 4, "kommunenr": "3420"})", 3000);
  ASSERT_OK_AND_ASSIGN(const auto hits,
                       cadastre_.Query({.KomNr = "3420", .ReturnFields = {{"kjopesum"}}}));
  std::vector<std::string> summaries;
  for (const MatrikkelQueryResult& hit : hits) {
    ASSERT_OK_AND_ASSIGN(const auto polygon, ParseJson<geometry::PolygonGeometry>(hit.Geometry));
    summaries.push_back(Sprintf("%s %v", hit.Title, polygon.Rings.size()));
  }
  EXPECT_THAT(summaries, ::testing::UnorderedElementsAre("Bo Dal 1", "Åse Li 2", "Åse Li 1"));
}

TEST_F(MatrikkelTest, MergesTheParcelsOfOneOwnerUnderTheMainHolding) {
  server().Route("", http::JsonResponse(200, R"({"features": [
      {"attributes": {"eiernavn": "Li", "teigid": 1}},
      {"attributes": {"eiernavn": "Li", "teigid": 2}, "geometry": {"rings": [[[2, 2]]]}},
      {"attributes": {"eiernavn": "Li", "teigid": 3, "hovedteig": 1, "bruksnavn": "Gården",
                      "hovedbruk_matrikkelenhetid": 9, "hovedbruk_kommunenr": 301,
                      "hovedbruk_gardsnr": 7, "hovedbruk_bruksnr": 8, "gardsnr": 1},
       "geometry": {"rings": [[[3, 3]]]}},
      {"attributes": {"eiernavn": "Li", "teigid": 2}, "geometry": {"rings": [[[2, 2]]]}},
      {"attributes": {"eiernavn": "Li", "eierpostadresse": "Elsewhere", "teigid": 2,
                      "kommunenr": "3420", "gardsnr": 1, "bruksnr": 2, "festenr": 3}}]})"));
  ASSERT_OK_AND_ASSIGN(const auto hits, cadastre_.Query({}));
  std::vector<std::string> summaries;
  for (const MatrikkelQueryResult& hit : hits) {
    summaries.push_back(
        Sprintf("%s %s-%v-%v-%v %s", hit.Title, hit.Knr, hit.Gnr, hit.Bnr, hit.Fnr, hit.Geometry));
  }
  EXPECT_THAT(summaries, ElementsAre("Li 3420-1-2-3 ",
                                     R"(Li, Gården 0301-7-8-0 {"rings":[[[2,2]],[[3,3]]],)"
                                     R"("spatialReference":{"wkid":25833,"latestWkid":25833}})"));
}

TEST_F(MatrikkelTest, RetriesTransientFailuresAndNeverShowsTheToken) {
  server().Inject(Fault::WithStatus(500).Once());
  server().Inject(Fault::WithStatus(200, R"({"error": {"code": 503, "message": "busy"}})").Once());
  EXPECT_THAT(Find({}), IsEmpty());
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(500ms, 1000ms));

  for (const Fault& fault :
       {Fault::WithStatus(502), Fault::WithStatus(200, "<html>"), Fault::CutShort()}) {
    server().ClearRequests();
    server().Inject(fault.Times(3));
    EXPECT_THAT(Find({}), ElementsAre(Not(HasSubstr(Registers::kToken))));
    EXPECT_EQ(server().RequestCount(), 3);
  }
  EXPECT_THAT(log_.Text(), HasSubstr("(attempt 2/3): geodata API error 503: busy"));
  EXPECT_THAT(log_.Text(), Not(HasSubstr(Registers::kToken)));
}

// An answer that lists no features at all says nothing, not that nobody owns such a parcel.
TEST_F(MatrikkelTest, AnAnswerWithoutAFeatureListIsNoSearchResult) {
  for (const char* body : {"null", "{}", R"({"features": null})"}) {
    server().ClearRequests();
    server().Inject(Fault::WithStatus(200, body).Times(3));
    EXPECT_THAT(cadastre_.Query({}), FailsWith("answered without features")) << body;
    EXPECT_EQ(server().RequestCount(), 3);
  }
  server().Inject(Fault::WithStatus(200, R"({"features": []})").Once());
  EXPECT_THAT(Find({}), IsEmpty());
  server().Inject(Fault::WithStatus(200, R"({"error": {"code": 400, "message": "bad"}})").Once());
  EXPECT_THAT(Find({}), ElementsAre("geodata API error 400: bad"));
}

TEST_F(MatrikkelTest, TheNamesSearchedForReachNoLogAndNoError) {
  AddParcel(R"({"eiernavn": "Tjodolf Brandvold", "eierfornavn": "Tjodolf",
                "eieretternavn": "Brandvold", "kommunenr": "0301"})");
  const MatrikkelRequest by_name = {.FirstName = "tjodolf", .LastName = "brandvold"};
  const MatrikkelRequest by_full_name = {.Name = "tjodolf brandvold"};
  EXPECT_THAT(Find(by_name), ElementsAre("Tjodolf Brandvold"));
  EXPECT_THAT(Find(by_full_name), ElementsAre("Tjodolf Brandvold"));
  EXPECT_THAT(log_.Text(), HasSubstr("Matrikkel query "));

  Titles failures;
  for (const Fault& fault : {Fault::WithStatus(502), Fault::CutShort()}) {
    server().Inject(fault.Times(3));
    failures.push_back(Find(by_name).front());
  }
  server().SetDown(true);
  failures.push_back(Find(by_full_name).front());
  EXPECT_THAT(failures[0], HasSubstr("got unexpected status code 502"));
  for (const std::string& text : failures) {
    EXPECT_THAT(text, testing::AllOf(Not(HasSubstr("jodolf")), Not(HasSubstr("randvold"))));
  }
  EXPECT_THAT(log_.Text(), testing::AllOf(Not(HasSubstr("jodolf")), Not(HasSubstr("randvold"))));
}

TEST_F(MatrikkelTest, FailsAtOnceWithoutAValidToken) {
  token_ = Errorf("not logged in");
  EXPECT_THAT(Find({}), ElementsAre("not logged in"));
  token_ = "expired";
  EXPECT_THAT(Find({}), ElementsAre("geodata API error 498: Invalid Token"));
  EXPECT_EQ(server().RequestCount(), 1);
}

TEST(CleanAttributes, ListsWhatIsFilledInUnderTheDeclaredNames) {
  const oqtime::ScopedDeviceLocation norway(oqtime::Zone::Fixed("CET", 3600));
  ASSERT_OK_AND_ASSIGN(const auto attributes, ParseJson<Attributes>(R"({
      "teigid": 259914522, "adresse": "", "eiernavn": "Li", "festenr": 0, "postnavn": null,
      "postnr": 2406, "antallfester": 0, "datafangstdato": 1609457400000, "skyld": 0.25})"));
  EXPECT_EQ(Sprint(CleanAttributes(attributes)),
            "[{Antallfester 0} {Datafangstdato 2021-01-01} {Eiernavn Li} {Postnr 2406} "
            "{Skyld 0.25} {Teigid 259914522}]");
}

TEST(MatrikkelRequest, MustSayWhoAsksAndForWhat) {
  MatrikkelRequest request{.X = 1, .KomNr = "3420", .Gnr = 12};
  EXPECT_THAT(request.IsValid(), FailsWith("missing clientid"));
  request.ClientId = "c";
  EXPECT_THAT(request.IsValid(), FailsWith("missing email"));
  request.Email = "e";
  EXPECT_THAT(request.IsValid(), FailsWith("missing gdoaccount"));
  request.GdoAccount = "g";
  EXPECT_THAT(request.IsValid(), FailsWith("gbnr, geometry or name must be provided"));
  request.Bnr = 5;
  EXPECT_OK(request.IsValid());
}

}  // namespace
}  // namespace ovra::matrikkel
