/*
 * Tests the map and its buttons on a fixture app that is given company configurations and job
 * points. The map tests decode the encoded answer and also look at the environment slots that the
 * call fills. The helpers for measures and button texts are tried on small inputs first, and then
 * together through OverviewMapButtonsForFeature.
 */
#include "devadav/jobmap/overview_map.h"

#include <gmock/gmock.h>

#include "base/cache/values.h"
#include "base/language/language.h"
#include "devadav/joblayer/labels.h"
#include "devadav/state/job_lists.h"
#include "schema/wire/wire.h"
#include "testing/app/app.h"
#include "testing/check/check.h"

namespace ovra::jobmap {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the job number text "1 (Planting)" becomes for the company prefix UM.
constexpr char kPlanting[] = "UMPPlantingGeom";

TEST(OverviewMap, ShowsTheJobsOfEveryCompanyOverTheFirstCompanysBackground) {
  fixture::App app({.prefixes = {"UM", "EH"}});
  const std::string first = joblayer::FieldAppPrefixes().front();
  // Besides two backgrounds the configuration has a raster layer, a polygon layer and a section,
  // so that the counts below prove their removal. Topo stands second here, so its first place in
  // the answer must come from the reordering.
  app.servers().PutOrgConfig(first, R"({"map": {
      "background": [{"name": "Flyfoto", "type": "raster", "url": "https://maps.invalid/foto"},
                     {"name": "Topo", "type": "raster", "url": "https://maps.invalid/topo"}],
      "layers": [{"name": "Hogst", "type": "raster", "url": "https://maps.invalid/h"},
                 {"name": "UMStand", "type": "polygon"}],
      "sections": [{"id": 1, "title": "Skog"}]}})");
  // Together the three points span x from 290,000 to 301,000 and y from 6,690,000 to 6,700,500.
  // The westernmost one belongs to the second company, so the expected extent is reached only if
  // both companies count.
  app.Put("UMRAravadaded", "job-1", {}, geometry::Point{300'000, 6'700'000});
  app.Put("UMRAravadaded", "job-2", {}, geometry::Point{301'000, 6'700'500});
  app.Put("EHRAravadaded", "job-3", {}, geometry::Point{290'000, 6'690'000});
  app.Open("EHRAravadaded");

  const results::PBByteResult answer = OverviewMapProto(app);
  ASSERT_EQ(answer.Failure, "");
  ASSERT_OK_AND_ASSIGN(const auto map, wire::Decode<pb::PBMapViewModel>(answer.Bytes));
  TextList layers;
  for (const auto& layer : map.featurelayers()) layers.push_back(layer.alias());
  // The configured "UMStand" would be a third name here if the feature layers had not been cleared
  // before the job layers were added.
  EXPECT_THAT(layers, testing::UnorderedElementsAre("Skogkultur UM", "Skogkultur EH"));
  EXPECT_EQ(map.featurelayers(0).minlevel(), 0);
  // The exact scale comes from the tile scheme, so only its magnitude is checked.
  EXPECT_GT(map.featurelayers(0).minscale(), 1e7);
  EXPECT_EQ(map.rasterlayers_size(), 0);
  EXPECT_EQ(map.sections_size(), 0);
  ASSERT_EQ(map.baselayers_size(), 2);
  EXPECT_EQ(map.baselayers(0).name(), "Topo");
  // 11,000 by 10,500 metres, grown by a fifth of the larger side on every side.
  EXPECT_DOUBLE_EQ(map.extent().xmin(), 290'000 - 2'200);
  EXPECT_DOUBLE_EQ(map.extent().ymax(), 6'700'500 + 2'200);
  EXPECT_EQ(map.extent().wkid(), 25833);
  // The include fields are registered with the feature server and do not show in the map, so they
  // are checked there.
  EXPECT_THAT(app.env().login()->FeatureServer->IncludeFieldsOf("UMRAravadaded"),
              testing::Not(IsEmpty()));

  // Both slots must hold the map with an empty Collection, which is how the map searches know that
  // no job is open.
  for (const auto* slot : {&app.env().currentJob, &app.env().overviewMapContext}) {
    const std::optional<appstate::CurrentJob> record = slot->Get();
    ASSERT_TRUE(record && record->PBMap);
    EXPECT_EQ(record->Collection, "");
    EXPECT_EQ(record->PBMap->featurelayers_size(), 2);
  }
}

// The box of one point has no size, so a fifth of it is 0 and the floor of 1,000 applies on each
// side: 300,000 becomes 299,000 to 301,000.
TEST(OverviewMap, OneJobPointGivesASmallExtentAtLeast1000MetresWide) {
  fixture::App app;
  app.servers().PutOrgConfig(joblayer::FieldAppPrefixes().front(), R"({"map": {}})");
  app.Put("UMRAravadaded", "job-1", {}, geometry::Point{300'000, 6'700'000});
  ASSERT_OK_AND_ASSIGN(const auto map,
                       wire::Decode<pb::PBMapViewModel>(OverviewMapProto(app).Bytes));
  EXPECT_DOUBLE_EQ(map.extent().xmin(), 299'000);
  EXPECT_DOUBLE_EQ(map.extent().xmax(), 301'000);
}

TEST(OverviewMap, FailsInTheUsersLanguage) {
  fixture::App app;
  app.servers().PutOrgConfig(joblayer::FieldAppPrefixes().front(), "not json");
  // The localized text comes first and the cause follows, so only the start is compared.
  EXPECT_THAT(OverviewMapProto(app).Failure, testing::StartsWith("Kartmodell feil. "));
  // From here on the very first check in OverviewMapProto fails, and the broken configuration is
  // no longer reached.
  app.env().clearLoggedInRuntimeState();
  EXPECT_EQ(OverviewMapProto(app).Failure, "Ikke initialisert");
  language::SetCurrent(language::kEnglish);
  EXPECT_EQ(OverviewMapProto(app).Failure, "Not initialized");
  // None of the failed calls above may leave a map behind.
  EXPECT_FALSE(app.env().overviewMapContext.Get());
}

TEST(OverviewMap, MeasuresComeFromTheJobNumbersThenTheStatuses) {
  const auto measures = [](std::map<std::string, std::string> attributes) {
    return overviewMapSubCollections("UMRAravadaded", attributes);
  };
  // Both attributes name the same measure, which must come out once.
  EXPECT_THAT(measures({{"_job_nrs", "1 (Planting)"}, {"_UMPPlantingGeom_status", "Tildelt"}}),
              ElementsAre(kPlanting));
  // The measure of the job number comes first, the one known only by its status after it.
  EXPECT_THAT(measures({{"_job_nrs", "1 (Planting)"}, {"_UMPMarkberedningGeom_status", "Ny"}}),
              ElementsAre(kPlanting, "UMPMarkberedningGeom"));
  // Plantesalg is left out although its status is filled in, so a status alone is not enough.
  // Saaing has an empty status, which counts as none.
  EXPECT_THAT(measures({{"_UMPPlantesalgGeom_status", "Ny"}, {"_UMPSaaingGeom_status", ""}}),
              IsEmpty());
  EXPECT_THAT(measures({}), IsEmpty());
  // "U" yields no company prefix, so neither the job numbers nor the statuses can give a
  // collection name.
  EXPECT_THAT(overviewMapSubCollections("U", {{"_job_nrs", "1 (Planting)"}}), IsEmpty());
}

TEST(OverviewMap, ButtonsSayAddOrOpenInTheLanguage) {
  struct Case {
    std::string_view language;
    bool activated;
    std::string_view text;
    pb::OverviewMapButtonKind kind;
  };
  // The last case pairs Norwegian words with straight quotes, since words and quotation marks are
  // chosen separately.
  const Case cases[] = {
      {"nb_NO", false, "Legg til oppdrag «Planting»", pb::OVERVIEW_MAP_BUTTON_ACTIVATE_AND_OPEN},
      {"nb_NO", true, "Åpne oppdrag «Planting»", pb::OVERVIEW_MAP_BUTTON_OPEN},
      {"en", false, "Add new job \"Planting\"", pb::OVERVIEW_MAP_BUTTON_ACTIVATE_AND_OPEN},
      {"en", true, "Open job \"Planting\"", pb::OVERVIEW_MAP_BUTTON_OPEN},
      {"nn", false, "Legg til oppdrag \"Planting\"", pb::OVERVIEW_MAP_BUTTON_ACTIVATE_AND_OPEN},
  };
  for (const Case& c : cases) {
    language::SetCurrent(c.language);
    const auto [kind, text] = overviewMapButton(c.activated, "Planting");
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST(OverviewMap, AJobPointGetsAButtonForEachMeasureThatTheFieldAppLists) {
  fixture::App app;
  // The list says "tildelt" and the attributes "Tildelt", so the buttons expected below also show
  // that case does not matter.
  app.servers().PutOrgConfig("UM", R"({"customConfigObjects":
      {"configCustomSkogkulturGeomStatusToIncludeInVozuVaroraJobsList": ["tildelt"]}})");
  // Markberedning has a status outside the list and must disappear. Saaing has no job number and
  // is found by its status alone. The number and the null value take the attribute conversion
  // through its other two branches.
  const ValueMap attributes = {{"_job_nrs", "1 (Planting)"},
                               {"_UMPPlantingGeom_status", "Tildelt"},
                               {"_UMPMarkberedningGeom_status", "Ferdig"},
                               {"_UMPSaaingGeom_status", "Tildelt"},
                               {"count", int64_t{3}},
                               {"none", Value()}};
  // Asks anew on each call, so the same lambda shows the buttons before and after the activation.
  const auto buttons = [&] {
    TextList texts;
    for (const pb::PBOverviewMapButton& button :
         OverviewMapButtonsForFeature(app, "UMRAravadaded", "job-1", attributes)) {
      EXPECT_EQ(button.collection(), "UMRAravadaded");
      EXPECT_EQ(button.globalid(), "job-1");
      texts.push_back(Sprintf("%v %v", button.subcollection(), button.buttontext()));
    }
    return texts;
  };
  EXPECT_THAT(buttons(), ElementsAre("UMPPlantingGeom Legg til oppdrag «Planting»",
                                     "UMPSaaingGeom Legg til oppdrag «Såing»"));

  // Only Planting is activated, for this very job; its button changes from adding to opening.
  ASSERT_OK(app.env().jobLists.addCacheAction(
      app.store(), appstate::kActivatedJobs,
      {.Collection = "UMRAravadaded", .SubCollection = kPlanting, .GlobalID = "job-1"}));
  EXPECT_THAT(buttons()[0], "UMPPlantingGeom Åpne oppdrag «Planting»");
  // First the same attributes in a collection that does not hold jobs, then a job point with no
  // attributes and so no measures.
  EXPECT_THAT(OverviewMapButtonsForFeature(app, "UMStand", "job-1", attributes), IsEmpty());
  EXPECT_THAT(OverviewMapButtonsForFeature(app, "UMRAravadaded", "job-1", {}), IsEmpty());
}

TEST(OverviewMap, WithoutItsConfigurationAJobPointGetsAButtonForEveryMeasure) {
  fixture::App app;
  app.servers().PutOrgConfig("UM", "not json");
  const auto buttons = OverviewMapButtonsForFeature(
      app, "UMRAravadaded", "job-1",
      {{"_job_nrs", "1 (Planting)"}, {"_UMPMarkberedningGeom_status", "Ferdig"}});
  // "Ferdig" was filtered out in the test above. Here there is no configuration to filter by, so
  // its measure stays.
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[1].subcollection(), "UMPMarkberedningGeom");
}

TEST(OverviewMap, AnUnreadableActivationListActivatesNothing) {
  fixture::App app;
  // Stored under the key that the reader uses, so the list exists but cannot be parsed.
  ASSERT_OK(cache::BytesToCache(app.store(), appstate::kActivatedJobs, "{not a list"));
  EXPECT_THAT(overviewActivatedJobsBySubCollection(&app.store(), "UMRAravadaded", "job-1"),
              IsEmpty());
  EXPECT_THAT(overviewActivatedJobsBySubCollection(nullptr, "UMRAravadaded", "job-1"), IsEmpty());
}

}  // namespace
}  // namespace ovra::jobmap
