#include "planner/mapsearch/mapsearch.h"

#include <gmock/gmock.h>

#include "base/value/json.h"
#include "schema/json/message_json.h"
#include "schema/wire/wire.h"
#include "testing/check/check.h"
#include "testing/map_services/token_service.h"
#include "testing/map_services/vector_front.h"
#include "testing/planner/planner.h"
#include "testing/planner_client/planner_client.h"
#include "testing/registers/registers.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Goes through JSON, with %q quoting both strings, so titles such as "Gårdsnummer" and the values
// need no escaping by the test.
pb::PBMapSearchFieldValue Value(std::string_view title, std::string_view value) {
  return ParseJson<pb::PBMapSearchFieldValue>(
             Sprintf(R"({"field": {"title": %q, "type": "text"}, "value": {"text": %q}})", title,
                     value))
      .value();
}

// The number is put in the "int" member and not in "text", matching the field's declared type.
pb::PBMapSearchFieldValue Number(std::string_view title, int64_t value) {
  return ParseJson<pb::PBMapSearchFieldValue>(
             Sprintf(R"({"field": {"title": %q, "type": "int"}, "value": {"int": %d}})", title,
                     value))
      .value();
}

class PlannerMapSearchTest : public ::testing::Test {
 protected:
  PlannerMapSearchTest() {
    tokens_.SetToken("ovragis", standin::Registers::kToken);
    // Two holdings of the same farm, 1000 apart: holding 5 lies at x 405000 and holding 6 at
    // 406000. They are registered under "0301" while the tests ask for "301", so a hit also shows
    // that the short form finds them.
    for (int holding : {5, 6}) {
      registers_.AddParcel({.attributes = {{"kommunenr", "0301"},
                                           {"gardsnr", 12},
                                           {"bruksnr", holding},
                                           {"hovedteig", 1},
                                           {"hovedbruk_kommunenr", nullptr}},
                            .x = 400'000.0 + 1000 * holding,
                            .y = 6'800'000});
    }
    // Both words begin with "Gra" but only one with "Grans", which lets the tests tell a wide
    // prefix from a narrow one.
    front_.AddFeature("Stand", {.attributes = {{"kind", "Granskog"}}});
    front_.AddFeature("Stand", {.attributes = {{"kind", "Grasmark"}}});
    app_.sync().matrikkel().AddUnit({.knr = "3001",
                                     .gnr = 5,
                                     .bnr = 12,
                                     .title = "Lia",
                                     .first_name = "Åse",
                                     .last_name = "Lie"});
    // Done after app_ is up, since the sync server's URL is taken from app_ itself. The
    // configuration is copied, changed and swapped in as a whole, so the shared one is left as it
    // was.
    app_.Update([&](PlannerState& state) {
      auto config = std::make_shared<appconfig::Config>(*state.appConfig);
      config->SyncServerRoot = app_.sync().url();
      state.appConfig = std::move(config);
      auto trade = std::make_shared<standin::InMemoryPlannerClient>();
      trade->SetCachedToken(std::make_shared<standin::TradeToken>());
      state.sdClient = std::move(trade);
    });
  }

  // The titles and subtitles of the search's hits, or the error.
  std::vector<std::string> Hits(const std::string& id,
                                const std::vector<pb::PBMapSearchFieldValue>& values) {
    pb::PBMapSearchRequest request;
    request.set_searchid(id);
    for (const auto& value : values) *request.add_searchfieldvalues() = value;
    const Result<std::string> answer =
        MapSearch(app_.env(), app_.state(), wire::Encode(request).value());
    if (!answer) return {answer.error().text()};
    std::vector<std::string> hits;
    for (const auto& hit : wire::Decode<pb::PBMapSearchResults>(*answer)->geometryresults()) {
      hits.push_back(hit.title() + "|" + hit.subtitle());
    }
    return hits;
  }

  standin::Registers registers_;
  standin::MapTokenService tokens_;
  standin::VectorFront front_;
  const ScopedSettings settings_{[this](Settings& s) {
    registers_.Configure(s);
    s.Servers.OqAuthPrefix = "hello";
    s.Servers.OqAuthKey = "6B6c316e";
  }};
  // "Uten" uses the same layer as "Skog" but names no autocomplete field, so it is the search for
  // which suggestions have to be refused.
  fixture::PlannerApp app_{
      {.org_config = Sprintf(R"({"search": [
          {"title": "Eiendom", "type": "gardskart"},
          {"title": "Eier", "type": "matrikkel"},
          {"title": "Skog", "type": "vtfront", "url": "%s", "autocompleteField": "kind",
           "fields": [{"title": "kind"}]},
          {"title": "Uten", "type": "vtfront", "url": "%s"}]})",
                             front_.LayerUrl("Stand"), front_.LayerUrl("Stand")),
       .app_config = Sprintf(R"({"name": "Planner", "arcGisTokenUrl": "%s"})", tokens_.url())}};
};

TEST_F(PlannerMapSearchTest, ListsAndFindsTheConfiguredSearchesByTheirExactTitle) {
  ASSERT_OK_AND_ASSIGN(const std::string listed, GetMapSearches(app_.env(), app_.state()));
  std::vector<std::string> titles;
  for (const auto& search : wire::Decode<pb::PBMapSearchTypes>(listed)->searchtypes()) {
    titles.push_back(search.title());
  }
  EXPECT_THAT(titles, ElementsAre("Eiendom", "Eier", "Skog", "Uten"));
  // Differs from the configured title only in its first letter, which is enough to miss it.
  EXPECT_THAT(Hits("eiendom", {}), ElementsAre("unknown searchId 'eiendom'"));
  EXPECT_THAT(MapSearchAutoComplete(app_.env(), app_.state(), "Uten", "gr"),
              FailsWith("searchId 'Uten' missing config for auto complete"));

  // What the host hands over may be empty, noise or cut short: a clear failure each time.
  pb::PBMapSearchRequest whole;
  whole.set_searchid("Eiendom");
  *whole.add_searchfieldvalues() = Value("Kommune", "301");
  const std::string bytes = wire::Encode(whole).value();
  // Empty input decodes to an empty message, so its failure is the unknown id and its text is
  // fixed. The other two fail in decoding: the cut leaves the last field shorter than its length
  // prefix says. An empty expected text means that only the failure counts.
  const std::pair<std::string, std::string> inputs[] = {
      {"", "unknown searchId ''"},
      {"\xff\x01\x02noise", ""},
      {bytes.substr(0, bytes.size() - 3), ""},
  };
  for (const auto& [input, error] : inputs) {
    const Result<std::string> answer = MapSearch(app_.env(), app_.state(), input);
    ASSERT_FALSE(answer) << input.size();
    if (!error.empty()) EXPECT_EQ(answer.error().text(), error);
  }

  // Without a configuration the listing still succeeds with no bytes, while a title that was found
  // before becomes unknown.
  app_.Update([](PlannerState& state) { state.orgConfig = nullptr; });
  ASSERT_OK_AND_ASSIGN(const std::string none, GetMapSearches(app_.env(), app_.state()));
  EXPECT_EQ(none, "");
  EXPECT_THAT(Hits("Eiendom", {}), ElementsAre("unknown searchId 'Eiendom'"));
}

TEST_F(PlannerMapSearchTest, FindsPropertiesByNumberAndOwnersInTheCadastre) {
  EXPECT_THAT(Hits("Eiendom",
                   {Value("Kommune", "301"), Number("Gårdsnummer", 12), Number("Bruksnummer", 5)}),
              ElementsAre("301-12/5|"));
  // A farm number that is not registered gives no hits, not an error.
  EXPECT_THAT(Hits("Eiendom",
                   {Value("Kommune", "301"), Number("Gårdsnummer", 99), Number("Bruksnummer", 1)}),
              IsEmpty());
  // "Li" is only the beginning of the owner's last name "Lie". The subtitle is put together by the
  // cadastre adapter.
  EXPECT_THAT(Hits("Eier", {Value("Kommune", "3001"), Value("Etternavn", "Li")}),
              ElementsAre("Lia|3001-5/12"));
  const auto& asked = app_.sync().server().Requests("POST /matrikkel-query");
  // The two property searches before this one must not have reached the cadastre, or the count
  // would be higher.
  ASSERT_EQ(asked.size(), 1U);
  const auto request = ParseJson(asked[0].body).value();
  EXPECT_EQ(request.Get("gdoaccount"), "ulv");
  // The request built here sets no client id, so this shows that the adapter filled in the state's
  // own.
  EXPECT_EQ(request.Get("clientid"), app_.state()->clientId);
  EXPECT_EQ(request.Get("returnFields"), nullptr);

  // A status other than success is reported with its code and body.
  app_.sync().matrikkel().Fail(http::TextResponse(300, "moved"));
  EXPECT_THAT(Hits("Eier", {Value("Kommune", "3001"), Value("Etternavn", "Li")}),
              ElementsAre("unexpected status code from matrikkel endpoint 300: moved"));
  // A success status without a body must not pass for an empty answer. The wording is left open:
  // there has to be exactly one entry, and it must not look like a hit.
  app_.sync().matrikkel().Fail(http::TextResponse(204, ""));
  EXPECT_THAT(Hits("Eier", {Value("Kommune", "3001"), Value("Etternavn", "Li")}),
              ElementsAre(::testing::Not(::testing::HasSubstr("|"))));
}

TEST_F(PlannerMapSearchTest, ThePropertyOfTheMainHoldingIsOneResultAndAnUnknownOneNone) {
  // Asks for the second holding, so the single ring expected below also shows that its neighbour
  // 12/5 is not mixed in.
  ASSERT_OK_AND_ASSIGN(const std::string found,
                       MapSearchGardskartForGBNR(app_.env(), app_.state(), "301", 12, 6));
  const auto results = wire::Decode<pb::PBMapSearchResults>(found).value();
  ASSERT_EQ(results.geometryresults_size(), 1);
  const pb::PBMapSearchResult& hit = results.geometryresults(0);
  EXPECT_EQ(hit.title(), "301-12/6");
  EXPECT_EQ(hit.subtitle(), "");
  EXPECT_EQ(ParseJson(hit.geometry())->Get("rings").AsList().size(), 1U);
  EXPECT_EQ(ParseJson(hit.symbol())->Get("type"), "CIMLineSymbol");

  // An unknown property succeeds with an empty answer, unlike a failing service.
  ASSERT_OK_AND_ASSIGN(const std::string nothing,
                       MapSearchGardskartForGBNR(app_.env(), app_.state(), "301", 99, 1));
  EXPECT_THAT(wire::Decode<pb::PBMapSearchResults>(nothing)->geometryresults(), IsEmpty());

  // A parcel that the farm map knows without a geometry has nothing to show.
  registers_.server().Inject(
      standin::Fault::WithResponse(http::JsonResponse(200, R"({"responseStatus": "OK",
          "srid": 25833, "jsonMapDoc": "{\"features\": [{\"geometry\": null}]}"})"))
          .On("/backend/gk_ws/search_property_request/{komm}/{gnr}/{bnr}/{fnr}"));
  // Farm number 98 was not asked for earlier in this test, so no answer kept from the call for 99
  // can hide the injected one.
  ASSERT_OK_AND_ASSIGN(const std::string unshaped,
                       MapSearchGardskartForGBNR(app_.env(), app_.state(), "301", 98, 1));
  EXPECT_THAT(wire::Decode<pb::PBMapSearchResults>(unshaped)->geometryresults(), IsEmpty());
}

TEST_F(PlannerMapSearchTest, SuggestsWordsFromTheConfiguredOrAGivenService) {
  ASSERT_OK_AND_ASSIGN(const std::string words,
                       MapSearchAutoComplete(app_.env(), app_.state(), "Skog", "Gra"));
  EXPECT_THAT(wire::Decode<pb::PBStrings>(words)->strings(), ElementsAre("Granskog", "Grasmark"));

  ASSERT_OK_AND_ASSIGN(const std::vector<std::string> given,
                       MapSearchVtFrontSearchWord(app_.env(), app_.state(),
                                                  front_.LayerUrl("Stand"), "kind", "Grans"));
  EXPECT_THAT(given, ElementsAre("Granskog"));

  // A given service is asked for at most 20, the configured one for all.
  for (int i = 0; i < 25; ++i) {
    // Adds "Gran 0" to "Gran 24". The prefix "Gran " with its space leaves out "Granskog", so
    // exactly 25 words match: the given service stops at 20 and the configured one, which sets no
    // maximum, returns them all.
    front_.AddFeature("Stand", {.attributes = {{"kind", Sprintf("Gran %d", i)}}});
  }
  EXPECT_EQ(MapSearchVtFrontSearchWord(app_.env(), app_.state(), front_.LayerUrl("Stand"), "kind",
                                       "Gran ")
                ->size(),
            20U);
  ASSERT_OK_AND_ASSIGN(const std::string all,
                       MapSearchAutoComplete(app_.env(), app_.state(), "Skog", "Gran "));
  EXPECT_EQ(wire::Decode<pb::PBStrings>(all)->strings_size(), 25);
}

TEST(MapSearchWithoutALogin, EachSearchFailsClearly) {
  PlannerEnv env(nullptr);
  // Neither configuration, databases nor proxy is set, so each call has to cope with null members.
  const auto state = std::make_shared<PlannerState>();
  ASSERT_OK_AND_ASSIGN(const std::string none, GetMapSearches(env, state));
  EXPECT_EQ(none, "");
  EXPECT_THAT(MapSearchAutoComplete(env, state, "Eiendom", "gr"),
              FailsWith("unknown searchId 'Eiendom'"));
  EXPECT_THAT(MapSearch(env, state, ""), FailsWith("unknown searchId ''"));
  // Only the failure is checked from here on, not its text.
  EXPECT_FALSE(MapSearchGardskartForGBNR(env, state, "301", 12, 5));
  EXPECT_FALSE(MapSearchVtFrontSearchWord(env, state, "http://127.0.0.1:9", "navn", "gr"));
}

}  // namespace
}  // namespace ovra::planner
