#include "planner/skdocuments/contract.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "base/oqtime/device_location.h"
#include "base/oqtime/layout.h"
#include "base/oqtime/zone.h"
#include "planner/skdocuments/documents.h"
#include "planner/skdocuments/skdocuments_test.h"
#include "planner/skdocuments/stored_documents.h"
#include "planner/skdocuments/template_data.h"
#include "schema/wire/wire.h"
#include "sync/attachments/local.h"
#include "testing/check/check.h"
#include "testing/pdf_generator/pdf_tools.h"

namespace ovra::planner {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class ContractTest : public SkDocumentsTest {};

// Passes an empty measure collection, so the map covers the whole job. The next test passes a
// collection and gets a narrower map from the same job.
TEST_F(ContractTest, TheDataMapJoinsTheJobItsMeasuresAndItsCutouts) {
  AddPlantingJob();
  const pb::PBFeature job = Job();
  const ValueMap map = skFeatureDataMap(env(), state(), kJobId, kJobs, "", "UTKAST", "", &job);
  EXPECT_EQ(map.at("forestOwnerName"), Value("Kari Nordmann"));
  EXPECT_EQ(map.at("plants_total_title"),
            Value("Antall planter som skal plantes/suppleres med totalt"));
  // Two kinds with a count give four rows: one for each kind, their sum because there are at least
  // two (200 + 2000 = 2200), and the area. With one kind the sum row would be left out and the
  // area would move up, so these positions depend on the job having two kinds.
  const ValueList& totals = map.at("plants_total_table").AsList();
  ASSERT_EQ(totals.size(), 4u);
  EXPECT_EQ(totals[0].Get("PlantType"), Value("Estimert antall Furu P90"));
  EXPECT_EQ(totals[0].Get("Count"), Value(int64_t{200}));
  EXPECT_EQ(totals[1].Get("PlantType"), Value("Estimert antall Gran P60"));
  EXPECT_EQ(totals[1].Get("Count"), Value(int64_t{2000}));
  EXPECT_EQ(totals[2].Get("Count"), Value(int64_t{2200}));
  EXPECT_EQ(totals[3].Get("PlantType"), Value("Totalt areal (daa)"));
  EXPECT_EQ(totals[3].Get("Count"), Value(int64_t{20}));
  EXPECT_EQ(map.at("language_is_"), Value("Ja"));  // Readied for the template.
  EXPECT_EQ(map.at("area"), Value("32.50"));
  EXPECT_EQ(map.at("watermark"), Value("UTKAST"));
  EXPECT_EQ(map.at("_job_nr"), Value("20260002"));  // The last measure's.
  EXPECT_EQ(map.at("_plants_total"), Value(int64_t{2200}));
  EXPECT_EQ(map.at("now"), Value(oqtime::Format(app_.app().clock().Now(), "02/01-2006",
                                                oqtime::DeviceLocation())));
  EXPECT_EQ(map.at("_job_nrs"), Value(TextList{"20260001 (Planting)", "20260002 (Planting)"}));
  // The key is present only when a measure collection is given, so a template can use it to tell
  // the two kinds of document apart.
  EXPECT_FALSE(map.contains("_type"));

  // Measures by collection and type.
  const ValueList& plantings = map.at("UMPPlantingGeomStandard").AsList();
  ASSERT_EQ(plantings.size(), 2u);
  // In the finished map a boolean has become a word. The same key is still a plain false when
  // addGeomValuesSetByCodeGeneratedStuff is called alone, as the test of several kinds does.
  EXPECT_EQ(plantings[0].Get("is_supplementary_planting"), Value("Nei"));
  const ValueList& rows = plantings[0].Get("plantingTable").Get("rows").AsList();
  ASSERT_FALSE(rows.empty());
  // A row's cells are one list of label and value, which prints as both texts within one pair of
  // brackets.
  EXPECT_EQ(rows[0].Get("cells").String(), "[Planter per daa 200]");
  EXPECT_EQ(plantings[0].Get("_estimated_total_price"), Value("kr 2000.00"));
  const ValueList& clearing = map.at("UMPMarkberedningGeomStandard").AsList();
  ASSERT_EQ(clearing.size(), 1u);
  EXPECT_EQ(clearing[0].Get("_estimated_total_price"), Value("kr 5000.00"));
  // The planting table belongs to planting measures; a measure of another collection has no such
  // key at all, not an empty table.
  EXPECT_FALSE(clearing[0].AsMap().contains("plantingTable"));

  // Without a measure collection every cut-out has only its caption.
  const ValueList& cutouts = map.at("geojpgs").AsList();
  ASSERT_EQ(cutouts.size(), 3u);
  EXPECT_EQ(cutouts[0].Get("comment"), Value("Nord"));
  EXPECT_EQ(cutouts[2].Get("comment"), Value("Utsnitt 3"));
  EXPECT_EQ(cutouts[0].Get("b64"), Value("/9hqcGVn"));
}

TEST_F(ContractTest, OneCollectionKeepsItsOwnCutoutsAndParkingPlaces) {
  AddPlantingJob();
  const pb::PBFeature job = Job();
  const ValueMap map = skFeatureDataMap(env(), state(), kJobId, kJobs, kStands, "", "en", &job);
  EXPECT_EQ(map.at("_type"), Value(kStands));
  EXPECT_TRUE(map.contains("language_is_en"));
  EXPECT_FALSE(map.contains("UMPMarkberedningGeomStandard"));
  // Only the measures of the chosen collection count here: 20.00 of the 32.50 that the whole job
  // gives in the test above.
  EXPECT_EQ(map.at("area"), Value("20.00"));
  const ValueList& cutouts = map.at("geojpgs").AsList();
  // The second is tagged for another collection.
  ASSERT_EQ(cutouts.size(), 2u);
  // The first covers both parking places of the planting (one on its border), in point order.
  EXPECT_EQ(cutouts[0].Get("comment"), Value("Nord"));
  const ValueList& links = cutouts[0].Get("links").AsList();
  // Both places must be linked, so a position exactly on the border of the cut-out counts as
  // inside it.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Get("comment"), Value("Ved bommen"));
  // Six decimals are printed and the last must be 0, so the position carries at most five. The
  // pattern leaves the digits before it open, because the test fixes only the form and the whole
  // degrees.
  EXPECT_THAT(links[0].Get("lat").AsText(), ::testing::MatchesRegex(R"(60\.[0-9]{4}[0-9]0)"));
  EXPECT_EQ(links[1].Get("comment"), Value("På kanten"));
  // The third has none inside it: one link to its own position under its caption.
  EXPECT_FALSE(cutouts[1].AsMap().contains("comment"));
  const ValueList& own = cutouts[1].Get("links").AsList();
  ASSERT_EQ(own.size(), 1u);
  // The caption still says 3 although this is the second entry in the list: leaving out a cut-out
  // must not renumber those that follow.
  EXPECT_EQ(own[0].Get("comment"), Value("Utsnitt 3"));
  EXPECT_EQ(own[0].Get("lat"), Value("61.000000"));
}

// Runs renderEstimatedTotalPrice over a table of collections and stored values, without a job or a
// template, so a new price model can be covered by one more row.
TEST_F(ContractTest, PricesByCollectionAndPriceModel) {
  struct Case {
    std::string collection;
    ValueMap values;
    std::string price;
  };
  // The unit decides the sum. Per decare, 12.5 × 400 gives 5000. Per plant, 1000 × (3.5 + 2.25)
  // gives 5750. With an hourly price only the plants are multiplied, 1000 × 3.5 = 3500, and the
  // work stays a rate beside it. Prices that cannot be read as numbers count as 0 and still give
  // an amount, whereas a missing price model gives the reference to the job details.
  const Case cases[] = {
      {"UMPForhandsryddingGeom",
       {{"area", 12.5}, {"price", 400}, {"price_model", "Per dekar"}},
       "kr 5000.00"},
      {"UMPForhandsryddingGeom",
       {{"area", 12.5}, {"price", 400}, {"price_model", "Timespris"}},
       "kr 400.00 pr time"},
      {"UMPForhandsryddingGeom", {{"area", 12.5}, {"price", 400}}, "Se oppdragsdetaljer"},
      {"UMPForhandsryddingGeom",
       {{"price", 400}, {"price_model", "per dekar"}},
       "Se oppdragsdetaljer"},
      {"UMPGrofterenskGeom", {{"price", 30}, {"price_model", "Per meter"}}, "kr 30.00 pr meter"},
      {"UMPPlantingGeom",
       {{"_plants_total", 1000},
        {"plant_price_Decimal2", "3.5"},
        {"work_price_Decimal2", "2.25"},
        {"price_model", "Per plante"}},
       "kr 5750.00"},
      {"UMPPlantingGeom",
       {{"_plants_total", 1000},
        {"plant_price_Decimal2", "3.5"},
        {"work_price_Decimal2", "2.25"},
        {"price_model", "Timespris"}},
       "kr 3500.00 pluss 2.25 pr time"},
      // The field forms may store a decimal comma.
      {"UMPPlantingGeom",
       {{"_plants_total", 1000},
        {"plant_price_Decimal2", "3,5"},
        {"work_price_Decimal2", "2,25"},
        {"price_model", "Per plante"}},
       "kr 5750.00"},
      {"UMPPlantingGeom",
       {{"_plants_total", 1000},
        {"plant_price_Decimal2", "3,5"},
        {"work_price_Decimal2", "2,25"},
        {"price_model", "Timespris"}},
       "kr 3500.00 pluss 2.25 pr time"},
      {"UMPPlantingGeom",
       {{"_plants_total", 1000},
        {"plant_price_Decimal2", "3,5 kr"},
        {"work_price_Decimal2", "nan"},
        {"price_model", "Per plante"}},
       "kr 0.00"},
      {"UMPPlantingGeom", {{"price_model", "Per dekar"}}, "Se oppdragsdetaljer"},
      {"UMPSaaingGeom", {{"price", 1}, {"price_model", "Per dekar"}}, "Se oppdragsdetaljer"},
  };
  // The checks do not stop the loop, so one run shows each row that differs, and the message names
  // its collection and values.
  for (const Case& c : cases) {
    const auto col = Col(c.collection);
    EXPECT_EQ(renderEstimatedTotalPrice(*col, app_.Values(c.collection, c.values)), c.price)
        << c.collection << " " << Value(c.values).String();
  }
}

// Two slots share one planting of 250 plants per decare on 10 decares, 2500 in all. Slot one has
// 60 percent, so 150 per decare and 1500 plants; slot two has 40 percent, so 100 and 1000.
TEST_F(ContractTest, APlantingOfSeveralKindsHasRowsPerSlot) {
  const auto col = Col(kStands);
  pb::PBSlimFeature geometry;
  *geometry.mutable_values() = app_.Values(kStands, {{"area", 10.0},
                                                     {"plants_per_da", 250},
                                                     {"tree_kind", "Gran"},
                                                     {"plant_type", "P60"},
                                                     {"plant_type_1_percent", 60},
                                                     {"tree_kind_2", "Furu"},
                                                     {"plant_type_2", "P90"},
                                                     {"plant_type_2_percent", 40},
                                                     {"job_type", "Planting"}});
  ValueMap map;
  addGeomValuesSetByCodeGeneratedStuff(*col, geometry, map);
  // Collected by label, so the test does not depend on the order of the rows.
  std::map<std::string, Value> cells;
  for (const Value& row : map.at("plantingTable").Get("rows").AsList()) {
    const Value& pair = row.Get("cells");
    // Stops the test at a row of another shape, before the pair is read by position below.
    ASSERT_EQ(pair.kind(), Value::Kind::kList) << pair.TypeName();
    cells[pair.AsList()[0].AsText()] = pair.AsList()[1];
  }
  EXPECT_EQ(cells["Planter per daa 1"], Value("150"));
  EXPECT_EQ(cells["Antall planter 1"], Value("1500"));
  EXPECT_EQ(cells["Planter per daa 2"], Value("100"));
  EXPECT_EQ(cells["Antall planter 2"], Value("1000"));
  EXPECT_EQ(cells["Andel plantetype 2 (prosent)"], Value("40"));
  EXPECT_EQ(cells["Oppdragstype"], Value("Planting"));
  // Asked with contains, since the index operator would insert an empty value for a label that is
  // absent. No third kind and no price model were stored, so neither may leave a row.
  EXPECT_FALSE(cells.contains("Plantetype 3"));
  EXPECT_FALSE(cells.contains("Prismodell"));
  EXPECT_EQ(map.at("is_supplementary_planting"), Value(false));
}

// Follows one contract through its life: HTML that is not stored, a PDF that is, the stored one
// handed back, and a new one in its place. The order matters, as each step checks what the one
// before left on the job.
TEST_F(ContractTest, TheContractIsBuiltStoredAndThenReturnedAsStored) {
  AddPlantingJob();
  ServeTemplate(kJobs,
                "<h1>Skogeierkontrakt</h1><p>{{forestOwnerName}} &amp; {{area}} daa</p>"
                "{{#plants_total_table}}<p>{{PlantType}}: {{Count}}</p>{{/plants_total_table}}");
  // The empty collection and the job collection mean the same document and share one key; a
  // measure collection gets a work order with its own name.
  EXPECT_EQ(AttachmentKeyForCollection(state(), ""), "skogeierkontrakt.pdf");
  EXPECT_EQ(AttachmentKeyForCollection(state(), kJobs), "skogeierkontrakt.pdf");
  EXPECT_EQ(AttachmentKeyForCollection(state(), kStands), "arbeidsinstruks-UMPPlantingGeom.pdf");

  // Both flags are set on purpose: HTML wins over storing, which the empty answer from
  // OpenSkPdfForFeature below confirms.
  const ByteResult html = CreateSkContractPdf(env(), state(), kJobId, "", true, true);
  EXPECT_EQ(html.Failure, "");
  EXPECT_THAT(html.Bytes, HasSubstr("<p>Kari Nordmann &amp; 32.50 daa</p>"));
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kJobs).Bytes, "");  // Nothing stored.

  const ByteResult made = CreateSkContractPdf(env(), state(), kJobId, "", false, true);
  // Stops here on failure, because the PDF tools below need real bytes to read.
  ASSERT_EQ(made.Failure, "");
  ASSERT_OK(standin::QpdfCheck(made.Bytes));
  const std::string text = standin::PdfToText(made.Bytes).value();
  EXPECT_THAT(text, HasSubstr("Skogeierkontrakt"));
  EXPECT_THAT(text, HasSubstr("Estimert antall Gran P60: 2000"));
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kJobs).Bytes, made.Bytes);
  // A file whose name begins like it is another document.
  Attach("skogeierkontrakt.pdf.old", "%PDF old");

  // Changed since, the stored one still comes back while neither flag is set.
  ServeTemplate(kJobs, "<p>Ny mal</p>");
  // Taken before the call, so that an unchanged count proves that the stored file was returned
  // without asking the generator for a new one.
  const size_t rendered = pdf_.server().Requests().size();
  EXPECT_EQ(CreateSkContractPdf(env(), state(), kJobId, "", false, false).Bytes, made.Bytes);
  EXPECT_EQ(pdf_.server().Requests().size(), rendered);
  // Asking for storage builds anew even though a contract is stored, and the result takes its
  // place under the same name.
  const ByteResult replaced = CreateSkContractPdf(env(), state(), kJobId, "", false, true);
  EXPECT_THAT(standin::PdfToText(replaced.Bytes).value(), HasSubstr("Ny mal"));
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kJobs).Bytes, replaced.Bytes);
}

// Goes through the failures in the order in which they would be met: template, job, rendering,
// generator, and last the app feature itself. Each step repairs the cause before it, so that the
// next one is what gets reported.
TEST_F(ContractTest, FailuresSayWhatWasMissing) {
  // No template configured, then one that is not there, then no job.
  const ByteResult none = CreateSkContractPdf(env(), state(), kJobId, "", false, false);
  // The failure names the collection whose template is missing, and AddPlantingJob has not been
  // called at this point.
  EXPECT_EQ(none.Failure, "Klarte ikke skape pdf. Mangler rapportgrunnlag for UMRAravadaded");
  EXPECT_EQ(none.Bytes, "");
  ConfigureTemplate(kJobs, config_url() + "/rapporter/borte.html");
  EXPECT_EQ(CreateSkContractPdf(env(), state(), kJobId, "", true, false).Failure,
            Sprintf("Klarte ikke skape pdf. klarte ikke laste rapportgrunnlag fra %s, fikk 404",
                    config_url() + "/rapporter/borte.html"));
  ServeTemplate(kJobs, "<p>{{forestOwnerName}}</p>");
  EXPECT_EQ(CreateSkContractPdf(env(), state(), "job-404", "", false, true).Failure,
            "Klarte ikke skape pdf. Could not find Skogkultur");
  // The section is opened and never closed, so the template cannot be rendered. Only the start of
  // the message is checked, as the rest is the renderer's own wording.
  ServeTemplate(kJobs, "<p>{{#open}}</p>");
  AddPlantingJob();
  EXPECT_THAT(CreateSkContractPdf(env(), state(), kJobId, "", false, true).Failure,
              ::testing::StartsWith("Klarte ikke skape pdf. "));
  ServeTemplate(kJobs, "<p>{{forestOwnerName}}</p>");
  pdf_.Inject(standin::PdfFailure::kServerError);
  EXPECT_THAT(CreateSkContractPdf(env(), state(), kJobId, "", false, true).Failure,
              ::testing::StartsWith("Klarte ikke skape pdf. PDF-generator svarte"));
  // The failed attempts above asked for storage, and none may leave a file behind.
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kJobs).Bytes, "");

  // An empty configuration has no skogkultur feature. Opening and creating then fail with
  // different texts, and only creating adds its own prefix.
  Update([](PlannerState& s) { s.orgConfig = std::make_shared<const pb::Config>(); });
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, "").Failure, "Feature skogkultur not enabled");
  EXPECT_EQ(CreateSkContractPdf(env(), state(), kJobId, "", false, false).Failure,
            "Klarte ikke skape pdf. app feature skogkultur not set");
  // Without the feature nothing marks this collection as the job collection, so its key falls back
  // to the work order form.
  EXPECT_EQ(AttachmentKeyForCollection(state(), kJobs), "arbeidsinstruks-UMRAravadaded.pdf");
}

TEST_F(ContractTest, ATemplateComesFromItsFirstEntryAndFromTheLocalServerFirst) {
  standin::HttpServer remote;
  remote.Route("GET /maler/avtale.html", http::TextResponse(200, "<p>Fjern</p>"));
  remote.Route("GET /maler/annen.html", http::TextResponse(200, "<p>Annen</p>"));
  // The configuration is shared and constant, so a changed copy is put in its place. Both entries
  // name the same collection, and "avtale" is added first.
  Update([&](PlannerState& s) {
    pb::Config config = *s.orgConfig;
    for (const char* page : {"avtale", "annen"}) {
      pb::ConfigReport& report = *config.add_reports();
      report.set_collection(kJobs);
      report.set_template_(Sprintf("%s/maler/%s.html", remote.url(), page));
    }
    s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
  });
  EXPECT_EQ(reportTemplate(env(), state(), kJobs).value(), "<p>Fjern</p>");
  // One request shows that the second entry's template was not fetched either.
  EXPECT_EQ(remote.RequestCount(), 1u);

  // A developer's configuration server that holds the file among its report templates.
  app_.app().servers().config().Put("rapporter/avtale.html", "<p>Lokal</p>");
  setenv("LOCAL_CONFIG_SERVER", config_url().c_str(), 1);
  EXPECT_EQ(reportTemplate(env(), state(), kJobs).value(), "<p>Lokal</p>");
  // The variable holds for the whole process and would otherwise steer the template lookups of
  // later tests.
  unsetenv("LOCAL_CONFIG_SERVER");
  // Still the one request from before: a local hit must not reach the remote server at all.
  EXPECT_EQ(remote.RequestCount(), 1u);
}

// An app feature that the organisation does not configure has no collection, and its documents
// have no template, nor its languages, even beside an entry that names no collection.
TEST_F(ContractTest, AnUnconfiguredCollectionHasNoTemplate) {
  // The entry sets no collection, so its name reads as empty and would equal the empty name asked
  // for below.
  Update([&](PlannerState& s) {
    pb::Config config = *s.orgConfig;
    pb::ConfigReport& report = *config.add_reports();
    report.set_template_(config_url() + "/rapporter/avtale.html");
    report.add_languages("engelsk");
    s.orgConfig = std::make_shared<const pb::Config>(std::move(config));
  });
  // The file exists, so a wrong match would return this page and not merely fail with a 404.
  app_.app().servers().config().Put("rapporter/avtale.html", "<p>Annen mal</p>");
  const Result<std::string> none = reportTemplate(env(), state(), "");
  ASSERT_FALSE(none) << *none;
  // The message ends in a blank because the collection name after it is empty.
  EXPECT_EQ(none.error().text(), "Mangler rapportgrunnlag for ");
  // Only the default remains; "engelsk" from the nameless entry must not appear.
  EXPECT_THAT(SkWorkOrderPdfLanguages(state(), "").Values, ElementsAre("norsk"));
}

TEST_F(ContractTest, RandomBytesFromOutsideAreAnsweredWithoutHarm) {
  AddPlantingJob();
  const std::string noise = Noise(7);
  // As a stored cut-out: that one is left out, the others stay.
  Attach("kart0", noise);
  const pb::PBFeature job = Job();
  const ValueMap map = skFeatureDataMap(env(), state(), kJobId, kJobs, "", "", "", &job);
  // Three is also the count without the noise, as the first test shows.
  EXPECT_EQ(map.at("geojpgs").AsList().size(), 3u);
  // As the template: the renderer's error, or a page; nothing is stored either way.
  ServeTemplate(kJobs, noise);
  // With HTML asked for, the noise passes the template renderer but no PDF is stored, whichever
  // way the rendering ends.
  const ByteResult answer = CreateSkContractPdf(env(), state(), kJobId, "", true, true);
  EXPECT_TRUE(answer.Failure.starts_with("Klarte ikke skape pdf. ") || !answer.Bytes.empty());
  EXPECT_EQ(OpenSkPdfForFeature(state(), kJobId, kJobs).Bytes, "");
  // As a stored contract: handed back as it is.
  Attach("skogeierkontrakt.pdf", noise);
  EXPECT_EQ(CreateSkContractPdf(env(), state(), kJobId, "", false, false).Bytes, noise);
}

// Covers the three forms of the owner's name: words with stray blanks, no name, and blanks alone.
TEST_F(ContractTest, TheContractFileNameCarriesTheOwnerAndTheDay) {
  const std::string day =
      oqtime::Format(app_.app().clock().Now(), "20060102", oqtime::DeviceLocation());
  const auto col = Col(kJobs);
  // Outer blanks go, and the two blanks between the words become a single "_".
  EXPECT_EQ(
      silviCultureContractFilename(env(), state(), *col,
                                   app_.Values(kJobs, {{"forestOwnerName", " kari  nordmann "}})),
      "AVTALE_SK__KARI_NORDMANN__" + day + ".pdf");
  EXPECT_EQ(silviCultureContractFilename(env(), state(), *col, app_.Values(kJobs, {})),
            "AVTALE_SK__" + day + ".pdf");
  // The name is not empty, so its piece is added with nothing after its "__". Together with the
  // "__" before the day this gives four in a row.
  EXPECT_EQ(silviCultureContractFilename(env(), state(), *col,
                                         app_.Values(kJobs, {{"forestOwnerName", "   "}})),
            "AVTALE_SK____" + day + ".pdf");
}

}  // namespace
}  // namespace ovra::planner
