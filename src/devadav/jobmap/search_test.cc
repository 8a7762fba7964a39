/*
 * Runs the searches from configuration to hits against fake registers, a fake token service and a
 * fake vector-tile front. The fixture sets up one company with five searches, a current job, and
 * data for each kind of search. Most tests go through Hits or the public functions and compare
 * short texts. The failure tests change one thing at a time, such as the current job, a
 * configuration, a setting or a server, and check which error comes out.
 */
#include "devadav/jobmap/search.h"

#include <gmock/gmock.h>

#include "base/task/for_each.h"
#include "base/text/strings.h"
#include "base/value/json.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"
#include "testing/check/log_capture.h"
#include "testing/map_services/token_service.h"
#include "testing/map_services/vector_front.h"
#include "testing/registers/registers.h"

namespace ovra::jobmap {
namespace {

using fixture::kJobs;
using standin::Registers;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Searches of every kind; the second "Eier" is never used.
constexpr char kSearches[] = R"({"search": [
    {"title": "Eier", "type": "matrikkel"},
    {"title": "Eier", "type": "syncdb"},
    {"title": "Gård", "type": "gardskart"},
    {"title": "Bestand", "type": "syncdb", "collection": "UMPPlantingGeom",
     "autocompleteField": "bestand_str", "fields": [{"title": "bestand_str"}],
     "resultTitleTemplate": "Bestand {{bestand_str}}"},
    {"title": "Vei", "type": "vtfront", "url": "$FRONT", "autocompleteField": "ovraNavn",
     "fields": [{"title": "ovraNavn"}], "resultTitleTemplate": "{{ovraNavn}}"}]})";

// `value` is inserted as raw JSON, so the caller chooses the kind as well, as in {"int": 3411} or
// {"text": "li"}. Title and type are quoted here.
pb::PBMapSearchFieldValue Value(std::string_view title, std::string_view type,
                                std::string_view value) {
  return ParseJson<pb::PBMapSearchFieldValue>(
             Sprintf(R"({"field": {"title": %q, "type": %q}, "value": %s})", title, type, value))
      .value();
}

class MapSearchTest : public ::testing::Test {
 protected:
  MapSearchTest() {
    tokens_.SetToken("konto", Registers::kToken);
    tokens_.SetToken("ovragis", Registers::kToken);
    // The address of the fake front is known only at run time, so the placeholder in the
    // configuration is filled in here.
    app_.servers().PutOrgConfig("UM",
                                text::ReplaceAll(kSearches, "$FRONT", front_.LayerUrl("Veier")));
    app_.AddJob();
    store::Database& stands = app_.dbs().GetSyncDb(fixture::kStands).value()->db();
    EXPECT_OK(stands.CreateAttributeIndexForFieldName("bestand_str"));
    front_.AddFeature("Veier", {.attributes = {{"ovraNavn", "Skogsvei 1"}}});
    // Both parcels are property 12/3 in municipality 3411. This one has no owner and is marked
    // with hovedteig; the next one has an owner's name and a bruksnr of 3.7, so that the owner
    // search shows how decimals are treated.
    registers_.AddParcel({.attributes = ParseJson<ValueMap>(R"({"kommunenr": "3411",
        "gardsnr": 12, "bruksnr": 3, "hovedteig": 1})")
                                            .value(),
                          .x = 310'000,
                          .y = 6'700'000});
    registers_.AddParcel({.attributes = ParseJson<ValueMap>(R"({"kommunenr": "3411",
        "kommunenavn": "Ringsaker", "gardsnr": 12.0, "bruksnr": 3.7, "eierfornavn": "Kari",
        "eieretternavn": "Li", "eiernavn": "Kari Li"})")
                                            .value(),
                          .x = 300'000,
                          .y = 6'700'000});
  }

  // "TITLE|SUBTITLE" of each hit, or the error.
  TextList Hits(std::string_view id, const std::vector<pb::PBMapSearchFieldValue>& values) {
    // An error becomes the only element, so a failed search shows its message in the comparison.
    // An empty list means that the search worked and found nothing.
    const Result<pb::PBMapSearchResults> results = DoMapSearch(app_, id, values);
    if (!results) return {results.error().text()};
    TextList hits;
    for (const auto& hit : results->geometryresults()) {
      hits.push_back(Sprintf("%s|%s", hit.title(), hit.subtitle()));
    }
    return hits;
  }

  // Members are constructed in this order and destroyed in reverse. The settings use the
  // registers, and the app's configuration takes the address of the token service, so those must
  // be declared before them. The log capture comes first and outlives the rest.
  const fixture::LogCapture log_;
  Registers registers_;
  standin::MapTokenService tokens_;
  standin::VectorFront front_;
  const ScopedSettings settings_{[this](Settings& s) {
    registers_.Configure(s);
    // Must be an account that the token service knows; the constructor gives "konto" its token.
    s.Registers.CadastreAccount = "konto";
  }};
  fixture::App app_{
      {.config = [this](appdoc::Config& config) { config.ArcGisTokens = tokens_.url(); }}};
};

TEST_F(MapSearchTest, ListsTheSearchesOfTheCurrentJobsCompany) {
  ASSERT_OK_AND_ASSIGN(const pb::PBMapSearchTypes types, GetMapSearches(app_));
  EXPECT_EQ(types.searchtypes_size(), 5);
  ASSERT_OK_AND_ASSIGN(const std::string bytes, GetMapSearches_PBMapSearchTypes(app_));
  // The last of the five searches is read back, to show that the whole list survives the encoding.
  EXPECT_EQ(wire::Decode<pb::PBMapSearchTypes>(bytes)->searchtypes(4).title(), "Vei");

  // Two searches have this title, and the type tells them apart: the first is the cadastre search,
  // the second a "syncdb" one.
  ASSERT_OK_AND_ASSIGN(const pb::ConfigSearch first, getSearchConfigForId(app_, "Eier"));
  EXPECT_EQ(first.type(), "matrikkel");
  // Titles are compared with case. An empty title gets no special treatment and is reported as
  // unknown like the rest.
  EXPECT_THAT(getSearchConfigForId(app_, "eier"), FailsWith("unknown searchId 'eier'"));
  EXPECT_THAT(DoMapSearch(app_, "", {}), FailsWith("unknown searchId ''"));

  // The overview map has no job.
  app_.env().currentJob.Set({});
  // The message differs from the next two because GetMapSearches makes its own check for a job,
  // while searching and autocomplete both go through getSearchConfigForId.
  EXPECT_THAT(GetMapSearches(app_), FailsWith("map search autocomplete current is nil"));
  EXPECT_THAT(DoMapSearch(app_, "Eier", {}), FailsWith("map search collection is nil"));
  EXPECT_THAT(MapSearchAutoComplete(app_, "Vei", "S"), FailsWith("map search collection is nil"));
  // An empty slot must give the same answer as a record without a collection.
  app_.env().currentJob.Clear();
  EXPECT_THAT(GetMapSearches(app_), FailsWith("map search autocomplete current is nil"));
}

TEST_F(MapSearchTest, ACompanyWithoutSearchesOrConfigurationSaysSo) {
  // The company is found from the collection name alone, so a record with nothing else in it is
  // enough.
  app_.env().currentJob.Set({.Collection = "EHRAravadaded"});
  // This configuration loads but lists no searches. The QQ company further down has no
  // configuration to load, so its error comes from the step before and carries the cause after the
  // collection name.
  app_.servers().PutOrgConfig("EH", "{}");
  EXPECT_THAT(DoMapSearch(app_, "Eier", {}),
              FailsWith("no search configuration found for collection EHRAravadaded"));
  app_.env().currentJob.Set({.Collection = "QQRAravadaded"});
  EXPECT_THAT(DoMapSearch(app_, "Eier", {}),
              FailsWith("unable to get config for collection QQRAravadaded: unable to find"));
}

TEST_F(MapSearchTest, TheCadastreIsAskedAsThisInstallation) {
  // The register has "Li" and the query "li", and the hit is still found. The subtitle ends in 3
  // because the bruksnr of 3.7 is cut.
  EXPECT_THAT(Hits("Eier", {Value("Kommune", "muni", R"({"int": 3411})"),
                            Value("Etternavn", "", R"({"text": "li"})")}),
              ElementsAre("Kari Li|3411-12/3"));

  // What the caller puts in the request does not count.
  ASSERT_OK_AND_ASSIGN(const auto hits, QueryMatrikkel(app_, {.ClientId = "someone",
                                                              .Email = "a@b.invalid",
                                                              .GdoAccount = "other",
                                                              .X = 1,
                                                              .Y = 2,
                                                              .Test = false,
                                                              .KomNr = "3411",
                                                              .LastName = "Li"}));
  ASSERT_EQ(hits.size(), 1U);
  EXPECT_THAT(hits[0].Symbol, HasSubstr("CIMLineSymbol"));
  EXPECT_EQ(hits[0].SubTitle, "3411-12/3");
  // Looks at the last request that the register received. X and Y were 1 and 2 in the request
  // above; had they been passed on, the address would contain a geometry.
  const std::string asked = registers_.server().Requests("/arcgis/{rest...}").back().url;
  EXPECT_THAT(asked, Not(HasSubstr("geometry")));
  EXPECT_THAT(asked, HasSubstr("token=register-t0ken"));
  // The token belongs in the address that is sent, as checked above, but must not turn up in the
  // log.
  EXPECT_THAT(log_.Text(), Not(HasSubstr(Registers::kToken)));

  // A register that does not answer must give an error and not an empty list, which would read as
  // no owner found.
  registers_.server().SetDown(true);
  EXPECT_FALSE(QueryMatrikkel(app_, {.KomNr = "3411", .LastName = "Li"}));
}

TEST_F(MapSearchTest, TheCadastreNeedsItsAccountSetting) {
  // Applied on top of the fixture's settings, which have set the account. The error is expected to
  // name the setting, so that the user of the message knows what is lacking.
  const ScopedSettings unset([](Settings& s) { s.Registers.CadastreAccount = ""; });
  EXPECT_THAT(QueryMatrikkel(app_, {.KomNr = "3411", .LastName = "Li"}),
              FailsWith("registers.cadastreAccount"));
}

TEST_F(MapSearchTest, ConcurrentFirstSearchesShareOneCadastreClient) {
  // Six calls on six workers, so that several can ask for the client before it exists. An error in
  // one of them is handed back and fails the assertion.
  ASSERT_OK(task::ForEachIndex(
      {}, 6,
      [&](const Context&, size_t) -> Status {
        const auto hits = QueryMatrikkel(app_, {.KomNr = "3411", .LastName = "Li"});
        if (!hits) return hits.error();
        return {};
      },
      task::WithMaxWorkers(6)));
  // The client must still be in the environment when the searches are done, ready for the next
  // one.
  EXPECT_TRUE(app_.env().cadastreClient.Load());
}

TEST_F(MapSearchTest, FindsInTheFarmMapLocallyAndAtTheVectorFront) {
  // A farm map hit has the property number as its title and no subtitle, while an owner hit has
  // the name as title and the number below.
  EXPECT_THAT(Hits("Gård", {Value("Kommune", "muni", R"({"int": 3411})"),
                            Value("Gårdsnummer", "int", R"({"int": 12})"),
                            Value("Bruksnummer", "int", R"({"int": 3})")}),
              ElementsAre("3411-12/3|"));
  // The title comes from the configured template: "Bestand {{bestand_str}}" with the value 12
  // gives "Bestand 12".
  EXPECT_THAT(Hits("Bestand", {Value("bestand_str", "", R"({"text": "12"})")}),
              ElementsAre("Bestand 12|"));
  EXPECT_THAT(Hits("Vei", {Value("ovraNavn", "", R"({"text": "Skogsvei 1"})")}),
              ElementsAre("Skogsvei 1|"));

  // The prefix is matched against the autocomplete field, and the whole value comes back.
  ASSERT_OK_AND_ASSIGN(const pb::PBStrings words, MapSearchAutoComplete(app_, "Vei", "Skog"));
  EXPECT_THAT(words.strings(), ElementsAre("Skogsvei 1"));
  // Autocomplete has no registers.
  EXPECT_THAT(MapSearchAutoComplete_PBStrings(app_, "Nope", "a"), FailsWith("unknown searchId"));
}

TEST_F(MapSearchTest, BadRequestsFailAndWriteNothing) {
  // MapSearch must answer each of these malformed messages with an error.
  for (std::string bytes : {std::string("\xff\xff\xff"),
                            std::string("\x0a\x05"
                                        "ab"),
                            std::string("\x0a\x02\xc3\x28")}) {
    EXPECT_FALSE(MapSearch(app_, bytes)) << bytes;
  }
  // An id is only compared with the configured titles, so each of these ends as an unknown search
  // before the values or the prefix are used.
  for (const char* id : {"", "\xc3\x28", "Eier' OR '1'='1"}) {
    EXPECT_FALSE(DoMapSearch(app_, id, {Value("x", "", R"({"text": "'; DROP"})")})) << id;
    EXPECT_FALSE(MapSearchAutoComplete(app_, id, "\xff")) << id;
  }
  // This search exists, so the text does reach the stand database, where it must be treated as a
  // plain value: it matches no stand, and the stored "12" checked below is unchanged.
  EXPECT_THAT(Hits("Bestand", {Value("bestand_str", "", R"({"text": "'; DROP TABLE x; --"})")}),
              testing::IsEmpty());
  EXPECT_EQ(app_.Stored(fixture::kStands, fixture::kStandId, "bestand_str"), "12");
}

}  // namespace
}  // namespace ovra::jobmap
